# 64-bit Windows build with Debian's MinGW-w64 (posix threads), run under wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DBUPGRADE_TRIPLE x86_64-w64-mingw32)
set(DBUPGRADE_OTHER_TRIPLE i686-w64-mingw32)
set(DBUPGRADE_WINE_LOADER /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
