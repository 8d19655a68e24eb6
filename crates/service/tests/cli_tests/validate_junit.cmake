# Writes EXECUTABLE's JUnit report to REPORT and validates it with xmllint
# against SCHEMA_DIR/junit-10.xsd. Prints "SKIPPED: ..." (which the CTest
# test counts as skipped) when xmllint or the schema is missing.
#   cmake -DEXECUTABLE=... -DXMLLINT=... -DSCHEMA_DIR=... -DREPORT=... -P validate_junit.cmake

if(NOT XMLLINT)
  message("SKIPPED: xmllint was not found (Debian package libxml2-utils)")
  return()
endif()
set(schema "${SCHEMA_DIR}/junit-10.xsd")
if(NOT EXISTS "${schema}")
  message("SKIPPED: no schema at '${schema}' (set the CMake cache variable SERVICE_SCHEMA_DIR)")
  return()
endif()
execute_process(
  COMMAND "${EXECUTABLE}" --format junit -Z unstable-options --test-threads 1
  OUTPUT_FILE "${REPORT}" ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status MATCHES "^(0|101)$")
  message(FATAL_ERROR "exit status ${status}:\n${errors}")
endif()
execute_process(
  COMMAND "${XMLLINT}" --noout --schema "${schema}" "${REPORT}"
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE valid)
if(NOT valid EQUAL 0)
  message(FATAL_ERROR "${REPORT} does not validate against ${schema}:\n${output}${errors}")
endif()
message("${REPORT} validates against ${schema}")
