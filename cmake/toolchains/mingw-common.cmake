# Shared part of the MinGW-w64 toolchains; the including file sets
# DBUPGRADE_TRIPLE, DBUPGRADE_WINE_LOADER and DBUPGRADE_OTHER_TRIPLE first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${DBUPGRADE_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DBUPGRADE_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DBUPGRADE_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${DBUPGRADE_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go inside each program and DLL, so a desk
# needs nothing beyond the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

# Test programs run under Wine, in a prefix of this build's own. The prefix is
# set up once before the tests (see tests/CMakeLists.txt); the overrides keep
# Wine from offering its .NET and HTML engines there. The package checks run
# the packed programs the same way, in a prefix of their own
# (packaging/desk_package.cmake hands them this command).
set(DBUPGRADE_WINE_ENVIRONMENT
    WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
# Debian's Wine has no preloader to keep its fixed regions free: with the
# address space laid out at random, a start now and then finds the place of
# the shared user data taken ("failed to map the shared user data:
# c0000018") and ends with status 1, having run nothing. Every Wine start of
# the tests lays it out without randomness.
set(DBUPGRADE_WINE_FIXED_LAYOUT /usr/bin/setarch -R)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${DBUPGRADE_WINE_FIXED_LAYOUT} /usr/bin/env ${DBUPGRADE_WINE_ENVIRONMENT} ${DBUPGRADE_WINE_LOADER})

# The compiler of the other bitness, for a DLL that this build's tool must
# refuse cleanly.
set(DBUPGRADE_OTHER_BITNESS_CXX ${DBUPGRADE_OTHER_TRIPLE}-g++-posix)
