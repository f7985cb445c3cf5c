# Cross-building for 64-bit Windows on Debian with MinGW-w64 (the -posix
# variant, whose runtime gives std::thread). Test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MIVO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MIVO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIVO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MIVO_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW sysroot and from the prefix that
# holds the cross-built dependencies (MIVO_WINDOWS_DEPS, when given);
# programs (wxrc, wx-config) from the build machine. CMake reads this file
# again for every try_compile, where only the environment carries the prefix.
if(NOT MIVO_WINDOWS_DEPS AND DEFINED ENV{MIVO_WINDOWS_DEPS})
  set(MIVO_WINDOWS_DEPS $ENV{MIVO_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${MIVO_MINGW_TRIPLET} ${MIVO_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine in the project's test prefix (fonts, locale).
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/lib/wine-env.sh)

# One self-contained executable: no MinGW runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
