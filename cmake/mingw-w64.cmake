# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64).
#
#   cmake -S . -B build-win64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DBREVANTO_WITH_QT=OFF
#
# The -posix compilers are the ones whose libstdc++ has std::thread and
# std::mutex (on winpthreads); the -win32 ones have neither. Everything is
# linked statically, so the programs and BrevantoTeradata.dll need no MinGW
# DLL beside them, neither under Wine nor on a user's machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_mingw}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_mingw}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_mingw}-windres)
find_program(CMAKE_AR NAMES ${_mingw}-gcc-ar-posix ${_mingw}-ar)
find_program(CMAKE_RANLIB NAMES ${_mingw}-gcc-ranlib-posix ${_mingw}-ranlib)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes winpthread in as well; libgcc and libstdc++ are named too so
# that a shared library (the companion) gets them statically as well.
set(_mingw_static "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_mingw_static}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_mingw_static}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_mingw_static}")

# CTest starts every test program through Wine. Debian's wine64 package keeps
# its loader in /usr/lib/wine, off the PATH; the `wine` package's launcher
# picks it for 64-bit programs.
#
# The Wine prefix is the build tree's own, so that no test touches ~/.wine;
# winemenubuilder is off, since it writes menu entries into the user's home
# directory, and so are the Mono and Gecko installers, which would ask on a
# display. scripts/test-windows.sh starts a wineserver for this same prefix.
# Every program starts through wine-launch.sh, which keeps Wine's fixed
# addresses free (see there).
find_program(BREVANTO_WINE NAMES wine64 wine NO_CMAKE_FIND_ROOT_PATH)
set(BREVANTO_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "Wine prefix of the tests")
if(BREVANTO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    env "WINEPREFIX=${BREVANTO_WINEPREFIX}" "WINEDEBUG=-all"
        "WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml="
        /bin/sh "${CMAKE_CURRENT_LIST_DIR}/wine-launch.sh" "${BREVANTO_WINE}")
endif()

# List the tests of each program when CTest runs, not after every link: a
# build must not need a running Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
