# Validates JUnit reports with xmllint against SCHEMA_DIR/junit-10.xsd: the
# report EXECUTABLE writes, kept as REPORT, or without EXECUTABLE every file
# that REPORT (a glob) matches, at least one. Prints "SKIPPED: ..." (which
# the CTest test counts as skipped) when xmllint or the schema is missing.
#   cmake [-DEXECUTABLE=...] -DXMLLINT=... -DSCHEMA_DIR=... -DREPORT=... -P validate_junit.cmake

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
  execute_process(
    COMMAND "${EXECUTABLE}" --format junit -Z unstable-options --test-threads 1
    OUTPUT_FILE "${REPORT}" ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status MATCHES "^(0|101)$")
    message(FATAL_ERROR "exit status ${status}:\n${errors}")
  endif()
  set(reports "${REPORT}")
else()
  file(GLOB reports "${REPORT}")
  if(NOT reports)
    message(FATAL_ERROR "no report matches '${REPORT}'")
  endif()
endif()
foreach(report IN LISTS reports)
  execute_process(
    COMMAND "${XMLLINT}" --noout --schema "${schema}" "${report}"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE valid)
  if(NOT valid EQUAL 0)
    message(FATAL_ERROR "${report} does not validate against ${schema}:\n${output}${errors}")
  endif()
  message("${report} validates against ${schema}")
endforeach()
