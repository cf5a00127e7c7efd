# Run by cpack once it has staged the desk's files and before it zips them,
# or by scripts/package.sh with -DDBUPGRADE_SIGN_TOOL=<program> for the one
# package's paired programs: signs the staged dbupgrade.exe with Authenticode
# when scripts/package.sh hands on a certificate, so the build's own program
# stays as linked. osslsigncode reads the password from its file itself: it
# is on no command line and in no log.
if("$ENV{DBUPGRADE_SIGN_PFX}" STREQUAL "")
  return()
endif()
if(DEFINED DBUPGRADE_SIGN_TOOL)
  set(tool ${DBUPGRADE_SIGN_TOOL})
else()
  set(tool ${CPACK_TEMPORARY_DIRECTORY}/desk/dbupgrade.exe)
endif()
set(timestamp "")
if(NOT "$ENV{DBUPGRADE_SIGN_TIMESTAMP_URL}" STREQUAL "")
  set(timestamp -ts "$ENV{DBUPGRADE_SIGN_TIMESTAMP_URL}")
endif()
file(REMOVE ${tool}.signed)
execute_process(
  COMMAND osslsigncode sign -pkcs12 "$ENV{DBUPGRADE_SIGN_PFX}"
          -readpass "$ENV{DBUPGRADE_SIGN_PASSWORD_FILE}" -h sha256 -n dbupgrade ${timestamp}
          -in ${tool} -out ${tool}.signed
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "osslsigncode could not sign ${tool}:\n${output}")
endif()
file(RENAME ${tool}.signed ${tool})
message(STATUS "signed ${tool}")
