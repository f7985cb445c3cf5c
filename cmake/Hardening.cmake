# Debian's hardening flags (what dpkg-buildflags gives with hardening=+all:
# fortified C library calls, the stack protector, read-only relocations bound
# at start), for every Linux build that is not a sanitizer, fuzzing or debug
# build (fortified calls would pass by the sanitizers' own checks), so
# that the .deb of any such build is hardened as Debian's own packages are.
# Optimisation, debug information and path mapping stay the build type's and
# MIVO_RELEASE's.
set(mivo_default_hardening ON)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize" OR MIVO_BUILD_FUZZERS OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(mivo_default_hardening OFF)
endif()
option(MIVO_HARDENING "Compile and link with dpkg-buildflags' hardening flags" ${mivo_default_hardening})

if(MIVO_HARDENING)
  find_program(MIVO_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  function(mivo_hardening_flags variable name)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${MIVO_DPKG_BUILDFLAGS} --get ${name}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^(-g|-O[0-9s]?|-ffile-prefix-map=.*)$")
    set(${variable} ${flags} PARENT_SCOPE)
  endfunction()
  mivo_hardening_flags(preprocessor CPPFLAGS)
  mivo_hardening_flags(compiler CXXFLAGS)
  mivo_hardening_flags(linker LDFLAGS)
  add_compile_options(${preprocessor} ${compiler})
  add_link_options(${linker})
endif()
