# The ZIP for the desks of one Windows build: dbupgrade.exe and the desk's
# README.txt, side by side at the top, and nothing else that the build
# installs. `cpack` in the build folder makes dbupgrade-<version>-win64.zip
# or -win32.zip.
if(NOT WIN32)
  return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(DBUPGRADE_PACKAGE_BITS 64)
else()
  set(DBUPGRADE_PACKAGE_BITS 32)
endif()

# The desk text: Chinese first, then English, in UTF-8 with a byte-order
# mark, which Notepad on every supported Windows reads as UTF-8; Notepad on
# older Windows shows nothing but CR LF as a line end.
set(DBUPGRADE_TITLE_ZH "dbupgrade ${PROJECT_VERSION} 数据库升级工具，${DBUPGRADE_PACKAGE_BITS} 位 Windows 版")
set(DBUPGRADE_TITLE "dbupgrade ${PROJECT_VERSION}, ${DBUPGRADE_PACKAGE_BITS}-bit build for Windows")
string(LENGTH "${DBUPGRADE_TITLE}" title_length)
string(REPEAT "=" ${title_length} DBUPGRADE_TITLE_RULE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${CMAKE_BINARY_DIR}/packaging/README.txt
               @ONLY NEWLINE_STYLE CRLF)

# How the package checks run this build's tool under Wine: the emulator of
# its tests, one argument a line.
string(REPLACE ";" "\n" emulator_lines "${CMAKE_CROSSCOMPILING_EMULATOR}")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/emulator.txt "${emulator_lines}\n")

install(TARGETS dbupgrade RUNTIME DESTINATION . COMPONENT desk)
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION . COMPONENT desk)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME dbupgrade)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME dbupgrade-${PROJECT_VERSION}-win${DBUPGRADE_PACKAGE_BITS})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# Only the desk's component goes in, as one archive under the package's name.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL desk)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# Signs the staged dbupgrade.exe before it is zipped, when given a certificate.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/sign_desk_tool.cmake)
include(CPack)
