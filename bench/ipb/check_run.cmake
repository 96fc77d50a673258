# Runs ipb once and compares what it printed with the run's expected
# output: the byte count it fed and the bottom row it read.
#   cmake -DIPB=... -DENGINE=... -DWORKLOAD=... -DBYTES=... -DBOTTOM=... -P check_run.cmake
execute_process(COMMAND ${IPB} ${ENGINE} ${WORKLOAD} ${BYTES}
                OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE status)
set(expected "fed ${BYTES} bytes\nbottom row: ${BOTTOM}\n")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ipb ${ENGINE} ${WORKLOAD} ${BYTES} exited with ${status}: ${errors}")
endif()
if(NOT printed STREQUAL expected)
  message(FATAL_ERROR "ipb ${ENGINE} ${WORKLOAD} ${BYTES} printed\n${printed}instead of\n${expected}")
endif()
message(STATUS "ipb ${ENGINE}: ${printed}")
