# Fails when a .COM passes its budget: the file larger than MAXIMUM_FILE
# bytes, or less than MINIMUM_FREE bytes of its 64 KiB segment left above
# the program's stack top (image, .bss with the heap arena, main stack).
#   cmake -DPROGRAM=<.COM> -DELF=<its ELF> -DMAXIMUM_FILE=<bytes> -DMINIMUM_FREE=<bytes> -P check_budget.cmake
file(SIZE ${PROGRAM} size)
find_program(NM NAMES llvm-nm-14 llvm-nm nm REQUIRED)
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot read the symbols of ${ELF}")
endif()
string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] __stack_top\n" found "${symbols}")
if(NOT found)
  message(FATAL_ERROR "${ELF} has no __stack_top")
endif()
math(EXPR top "0x${CMAKE_MATCH_1}")
math(EXPR free "65536 - ${top}")
message(STATUS "${PROGRAM}: ${size} bytes (at most ${MAXIMUM_FILE}); ${free} bytes of the segment free (at least ${MINIMUM_FREE})")
if(size GREATER MAXIMUM_FILE)
  message(FATAL_ERROR "the file is ${size} bytes, over its budget of ${MAXIMUM_FILE}")
endif()
if(free LESS MINIMUM_FREE)
  message(FATAL_ERROR "only ${free} bytes of the segment are free, under the budget of ${MINIMUM_FREE}")
endif()
