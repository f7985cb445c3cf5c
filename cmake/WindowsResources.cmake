# The Windows resources of one executable, from the one template
# res/VersionInfo.rc.in: the version data (from the project version and the
# names below), the application manifest and, when ICON is given, the icon
# Explorer shows (IDR_MAINFRAME, resource 128).
#   mivo_windows_resources(TARGET DESCRIPTION "text" [ICON file.ico])
set(MIVO_COMPANY_NAME "the MivoChord_Volume_Converter authors")
set(MIVO_COPYRIGHT "Copyright (c) 2026 the MivoChord_Volume_Converter authors (MIT License)")
set(MIVO_PRODUCT_NAME "MivoChord_Volume_Converter")

function(mivo_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION;ICON" "")
  set(MIVO_RC_FILE_NAME "${target}.exe")
  set(MIVO_RC_FILE_DESCRIPTION "${arg_DESCRIPTION}")
  set(depends ${MIVO_MANIFEST_FILE})
  if(arg_ICON)
    set(MIVO_RC_ICON "128 ICON \"${arg_ICON}\"")
    list(APPEND depends ${arg_ICON})
  else()
    set(MIVO_RC_ICON "")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/generated/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/res/VersionInfo.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # windres reads these; CMake does not scan a .rc for them.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${depends}")
endfunction()
