# Run by CPack on the staged installation before it packs the .deb
# (CPACK_PRE_BUILD_SCRIPTS, cmake/Packaging.cmake): every folder 0755. The
# installation gives each file its mode, but makes folders through mkdir,
# which the umask of whoever packs would narrow (under umask 077 to 0700:
# lintian's non-standard-dir-perm, and folders under /usr only root can
# read).
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    file(CHMOD "${folder}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
