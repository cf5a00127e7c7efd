# SQLite for the Windows builds, which Debian ships for Linux only: its
# amalgamation made from Debian's source package of the installed
# libsqlite3-dev (scripts/sqlite_source.sh), compiled with the flags Debian's
# own build uses. Both Windows builds of a tree share the one source folder;
# each compiles it once. Gives SQLite::SQLite3, as find_package does on Linux.
enable_language(C)

execute_process(COMMAND dpkg-query -W -f=\${source:Version} libsqlite3-dev
                OUTPUT_VARIABLE debian_sqlite_version RESULT_VARIABLE found ERROR_QUIET)
if(NOT found EQUAL 0 OR debian_sqlite_version STREQUAL "")
  message(FATAL_ERROR "The Windows builds compile Debian's SQLite source of the installed "
                      "libsqlite3-dev, which is not installed: run scripts/setup.sh base windows")
endif()
set(DBUPGRADE_SQLITE_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/build/debian-sqlite3 CACHE PATH
    "Where the Windows builds keep SQLite's amalgamation made from Debian's source package")
set(sqlite_source ${DBUPGRADE_SQLITE_SOURCE_ROOT}/${debian_sqlite_version})

add_custom_command(
  OUTPUT ${sqlite_source}/sqlite3.c ${sqlite_source}/sqlite3.h ${sqlite_source}/compile_flags.txt
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/sqlite_source.sh ${DBUPGRADE_SQLITE_SOURCE_ROOT}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/sqlite_source.sh
  COMMENT "Making SQLite's amalgamation from Debian's source package ${debian_sqlite_version}"
  VERBATIM)

# The engine's own code keeps the project's warnings out: it is Debian's, as is.
add_library(debian_sqlite3 STATIC ${sqlite_source}/sqlite3.c ${sqlite_source}/sqlite3.h)
target_include_directories(debian_sqlite3 SYSTEM PUBLIC ${sqlite_source})
target_compile_options(debian_sqlite3 PRIVATE @${sqlite_source}/compile_flags.txt)
set_source_files_properties(${sqlite_source}/sqlite3.c PROPERTIES
                            OBJECT_DEPENDS ${sqlite_source}/compile_flags.txt)
add_library(SQLite::SQLite3 ALIAS debian_sqlite3)
