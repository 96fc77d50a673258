# TTYSVC's resident part stands alone: its objects, linked by themselves,
# need no symbol of the transient part (which DOS gets back), and the
# resident end lies below every transient symbol. Prints the resident size.
#   cmake -DNM=<llvm-nm> -DRESIDENT=<resident.o> -DELF=<TTYSVC.COM.elf> -P check_resident.cmake
execute_process(COMMAND ${NM} -u ${RESIDENT} OUTPUT_VARIABLE undefined RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot read ${RESIDENT}")
endif()
string(STRIP "${undefined}" undefined)
# The jump at 0100h into the transient start-up is the one way out, taken
# only before the program stays resident.
string(REGEX REPLACE "[ \t]*U transientStart" "" undefined "${undefined}")
string(STRIP "${undefined}" undefined)
if(undefined)
  message(FATAL_ERROR "the resident part needs symbols of the transient part:\n${undefined}")
endif()

execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __resident_end" match "${symbols}")
if(NOT match)
  message(FATAL_ERROR "no __resident_end in ${ELF}")
endif()
math(EXPR resident_end "0x${CMAKE_MATCH_1}")
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] transientStart" match "${symbols}")
math(EXPR transient_start "0x${CMAKE_MATCH_1}")
if(transient_start LESS resident_end)
  message(FATAL_ERROR "the transient start-up lies inside the resident part")
endif()
message(STATUS "TTYSVC stays resident in ${resident_end} bytes (PSP included)")
