# What Linux users get besides the programs, installed by `cmake --install`
# and packed by `cpack -G DEB` into the .deb (under /usr, its dependencies
# found by dpkg-shlibdeps): the manual pages, the AppStream data, the
# licence, the copyright file (debian/copyright, the source package's too)
# and the changelog. MIVO_PACKAGE_MAINTAINER names who answers for the
# package: the project (as in debian/control), unless a distributor sets
# their own.
set(MIVO_PACKAGE_NAME mivochord-volume-converter)
set(MIVO_PACKAGE_MAINTAINER "MivoChord_Volume_Converter <mivochord_volume_converter@example.org>"
    CACHE STRING "The Maintainer of the .deb and its changelog: Name <address>")
set(MIVO_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${MIVO_PACKAGE_NAME})

find_program(MIVO_SCDOC scdoc REQUIRED)
find_program(MIVO_GZIP gzip REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Compressed as Debian installs them (-n: no name or time inside, so the
# bytes depend on the text alone).
function(mivo_gzip_command source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${MIVO_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()

# The manual pages, English and Japanese, from their scdoc texts in res/man/.
# scdoc dates a page by SOURCE_DATE_EPOCH when set.
set(man_outputs "")
foreach(page mivo-convert MivoChord_Volume_Converter)
  foreach(language "" ja)
    set(source ${PROJECT_SOURCE_DIR}/res/man/${language}/${page}.1.scd)
    set(folder ${PROJECT_BINARY_DIR}/man/${language})
    file(MAKE_DIRECTORY ${folder})
    add_custom_command(OUTPUT ${folder}/${page}.1
      COMMAND ${MIVO_SCDOC} < ${source} > ${folder}/${page}.1
      DEPENDS ${source} VERBATIM
      COMMENT "Writing the manual page ${language}/${page}(1)")
    mivo_gzip_command(${folder}/${page}.1 ${folder}/${page}.1.gz)
    install(FILES ${folder}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${language}/man1)
    list(APPEND man_outputs ${folder}/${page}.1.gz)
  endforeach()
endforeach()

# The changelog in Debian's format, from CHANGELOG.md, naming the commit.
set(changelog ${PROJECT_BINARY_DIR}/package/changelog)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/lib/debian-changelog.py
          ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${MIVO_PACKAGE_NAME} ${MIVO_PACKAGE_MAINTAINER} ${MIVO_COMMIT}
          ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/scripts/lib/debian-changelog.py VERBATIM)
mivo_gzip_command(${changelog} ${changelog}.gz)
add_custom_target(mivo_package_documents ALL DEPENDS ${man_outputs} ${changelog}.gz)

install(FILES ${changelog}.gz ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${MIVO_PACKAGE_DOCDIR})
if(MIVO_BUILD_APP)
  install(FILES ${PROJECT_SOURCE_DIR}/res/org.example.mivochord_volume_converter.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

set(CPACK_PACKAGE_NAME ${MIVO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rescales the loudness data of Standard MIDI Files")
# Wrapped as the control file wants it (lines of at most 80 columns).
# CPack puts the summary first and indents every line of this; lines of at
# most 80 columns, as the control file wants them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "MivoChord_Volume_Converter rescales channel volume, expression and note
velocities of Standard MIDI Files (format 0 and 1) by a square law, so that
the largest value of each kind becomes 127, and writes Mivo_<name>.mid beside
each input; the input is never modified.
.
It is a small desktop program (drop files, press the convert button) that
speaks Japanese, and English where the system's language is another;
mivo-convert does the same on the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MIVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Folders 0755 and files 0644 (0755 for programs), whatever the umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# And the folders of what it holds too (cmake/PackageModes.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageModes.cmake)
set(CPACK_STRIP_FILES ON)
include(CPack)
