# 32-bit Windows build with Debian's MinGW-w64 (posix threads), run under wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(DBUPGRADE_TRIPLE i686-w64-mingw32)
set(DBUPGRADE_OTHER_TRIPLE x86_64-w64-mingw32)
set(DBUPGRADE_WINE_LOADER /usr/bin/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
