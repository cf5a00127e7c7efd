# The ZIP for the desks of one Windows build: dbupgrade.exe and the desk's
# README.txt, side by side at the top, and nothing else that the build
# installs. `cpack` in the build folder makes dbupgrade-<version>-win64.zip
# or -win32.zip.
if(NOT WIN32)
  return()
endif()

# The desk text names the other build too, for a client of the other bitness.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(DBUPGRADE_PACKAGE_BITS 64)
  set(DBUPGRADE_OTHER_BITS 32)
else()
  set(DBUPGRADE_PACKAGE_BITS 32)
  set(DBUPGRADE_OTHER_BITS 64)
endif()

# The desk text states the tool's own facts, the files, versions, library and
# exit statuses, read from the constants that name them for the tool, so that
# the two never disagree; a change to one of those files configures again.
function(read_tool_constant variable file name)
  set(source ${PROJECT_SOURCE_DIR}/${file})
  file(STRINGS ${source} definitions REGEX "[ *]${name}(\\[\\])? = ")
  list(LENGTH definitions count)
  if(NOT count EQUAL 1 OR NOT definitions MATCHES "= \"?([^\";\\]+)")
    message(FATAL_ERROR "${file} should define ${name} once, as a number or a string")
  endif()
  set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
read_tool_constant(DBUPGRADE_MAIN_DATABASE run/connections.h kMainDatabaseFile)
read_tool_constant(DBUPGRADE_ARBITRAGE_DATABASE run/connections.h kArbitrageDatabaseFile)
read_tool_constant(DBUPGRADE_MAIN_TARGET_VERSION maindb/main_upgrade.h kMainTargetVersion)
read_tool_constant(DBUPGRADE_ARBITRAGE_TARGET_VERSION arbdb/arbitrage_upgrade.h
                   kArbitrageTargetVersion)
read_tool_constant(DBUPGRADE_LIBRARY dblib/library_loader_win32.cpp kDatabaseLibraryName)
read_tool_constant(DBUPGRADE_RECORD files/file_layer.h kRecordName)
read_tool_constant(DBUPGRADE_LOCK_FILE guard/folder_guard.h kLockFileName)
read_tool_constant(DBUPGRADE_DATA_FOLDER files/file_layer.h kDataFolderName)
read_tool_constant(DBUPGRADE_EXIT_DONE run/exit_status.h kExitDone)
read_tool_constant(DBUPGRADE_EXIT_NO_LIBRARY run/exit_status.h kExitNoLibrary)
read_tool_constant(DBUPGRADE_EXIT_REFUSED run/exit_status.h kExitRefused)
read_tool_constant(DBUPGRADE_EXIT_BAD_COMMAND_LINE run/exit_status.h kExitBadCommandLine)
read_tool_constant(DBUPGRADE_EXIT_RUN_WOULD_CHANGE run/exit_status.h kExitRunWouldChange)
read_tool_constant(DBUPGRADE_EXIT_PUT_BACK run/exit_status.h kExitPutBack)
read_tool_constant(DBUPGRADE_EXIT_CUT_RUN run/exit_status.h kExitCutRunAwaitsChoice)
read_tool_constant(DBUPGRADE_EXIT_HALF_UPGRADE run/exit_status.h kExitHalfUpgradeLeft)
read_tool_constant(DBUPGRADE_EXIT_NEEDS_A_PERSON run/exit_status.h kExitNeedsAPerson)

# The desk text: Chinese first, then English, in UTF-8 with a byte-order
# mark, which Notepad on every supported Windows reads as UTF-8; Notepad on
# older Windows shows nothing but CR LF as a line end. Its title names the
# package that holds it: this build's ZIP, or the one package of both builds
# (scripts/package.sh), whose text the 64-bit build makes, with its examples.
function(configure_desk_text output package_file title_zh title)
  set(DBUPGRADE_PACKAGE_FILE ${package_file})
  set(DBUPGRADE_TITLE_ZH "${title_zh}")
  set(DBUPGRADE_TITLE "${title}")
  string(LENGTH "${DBUPGRADE_TITLE}" title_length)
  string(REPEAT "=" ${title_length} DBUPGRADE_TITLE_RULE)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/README.txt.in ${output} @ONLY
                 NEWLINE_STYLE CRLF)
endfunction()
configure_desk_text(${CMAKE_BINARY_DIR}/packaging/README.txt
                    dbupgrade-${PROJECT_VERSION}-win${DBUPGRADE_PACKAGE_BITS}.zip
                    "dbupgrade ${PROJECT_VERSION} 数据库升级工具，${DBUPGRADE_PACKAGE_BITS} 位 Windows 版"
                    "dbupgrade ${PROJECT_VERSION}, ${DBUPGRADE_PACKAGE_BITS}-bit build for Windows")
if(DBUPGRADE_PACKAGE_BITS EQUAL 64)
  configure_desk_text(${CMAKE_BINARY_DIR}/packaging/README-windows.txt
                      dbupgrade-${PROJECT_VERSION}-windows.zip
                      "dbupgrade ${PROJECT_VERSION} 数据库升级工具，Windows 版（32 位和 64 位）"
                      "dbupgrade ${PROJECT_VERSION} for Windows, 32-bit and 64-bit builds")
endif()

# How the package checks run this build's tool under Wine: the emulator of
# its tests, one argument a line, but in a prefix of the checks' own, so that
# they can run while the build's tests do.
list(TRANSFORM DBUPGRADE_WINE_ENVIRONMENT REPLACE "^WINEPREFIX=.*"
     "WINEPREFIX=${CMAKE_BINARY_DIR}/package-wineprefix" OUTPUT_VARIABLE package_wine_environment)
string(REPLACE ";" "\n" emulator_lines
       "${DBUPGRADE_WINE_FIXED_LAYOUT};/usr/bin/env;${package_wine_environment};${DBUPGRADE_WINE_LOADER}")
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
