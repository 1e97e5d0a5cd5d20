# Fails unless the probe module's dynamic symbol table defines exactly its
# two entry points: linking the string library exports nothing.
execute_process(COMMAND nm -D --defined-only ${MODULE} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
foreach(line ${lines})
  if(NOT line MATCHES " (KdProbeSetReporter|KdProbeCheck)$")
    message(FATAL_ERROR "unexpected export: ${line}")
  endif()
endforeach()
message(STATUS "exports: ${symbols}")
