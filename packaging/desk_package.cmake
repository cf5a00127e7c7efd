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

# Notepad on older Windows shows nothing but CR LF as a line end.
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${CMAKE_BINARY_DIR}/packaging/README.txt
               @ONLY NEWLINE_STYLE CRLF)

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
include(CPack)
