# Validates JUnit reports with xmllint against SCHEMA_DIR/junit-10.xsd: the
# report EXECUTABLE writes, kept as REPORT, or without EXECUTABLE every file
# that REPORT (a glob) matches, at least one. Prints "SKIPPED: ..." (which
# the CTest test counts as skipped) when xmllint or the schema is missing.
#   cmake [-DEXECUTABLE=...] -DXMLLINT=... -DSCHEMA_DIR=... -DREPORT=... -P validate_junit.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../check_run.cmake")

if(NOT XMLLINT)
  message("SKIPPED: xmllint was not found (Debian package libxml2-utils)")
  return()
endif()
set(schema "${SCHEMA_DIR}/junit-10.xsd")
if(NOT EXISTS "${schema}")
  message("SKIPPED: no schema at '${schema}' (set the CMake cache variable SERVICE_SCHEMA_DIR)")
  return()
endif()
if(EXECUTABLE)
  check_run("a run with a JUnit report" STATUS 0 101 OUTPUT_FILE "${REPORT}"
    COMMAND "${EXECUTABLE}" --format junit -Z unstable-options --test-threads 1)
  set(reports "${REPORT}")
else()
  file(GLOB reports "${REPORT}")
  if(NOT reports)
    message(FATAL_ERROR "no report matches '${REPORT}'")
  endif()
endif()
foreach(report IN LISTS reports)
  check_run("validating ${report} against ${schema}" STATUS 0
    COMMAND "${XMLLINT}" --noout --schema "${schema}" "${report}")
  message("${report} validates against ${schema}")
endforeach()
