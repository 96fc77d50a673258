# TTYSVC's resident part stands alone: its objects, linked by themselves,
# need no symbol of the transient part (which DOS gets back), and the piece
# that the demonstration mode keeps needs nothing of the serial mode's
# either; the resident ends lie below every transient symbol; and nothing
# resident waits for a constructor, as the resident part's start-up runs
# none (a .init_array entry or a global constructor there would leave its
# object as the image has it on DOS). Prints both resident sizes.
#   cmake -DNM=<llvm-nm> -DREADELF=<llvm-readelf> -DRESIDENT=<resident.o>
#         -DDEMO=<resident-demo.o> -DELF=<TTYSVC.COM.elf> -P check_resident.cmake

# check_stands_alone(OBJECT WHAT): OBJECT needs nothing but the jump at
# 0100h into the transient start-up, the one way out, taken only before the
# program stays resident.
function(check_stands_alone object what)
  execute_process(COMMAND ${NM} -u ${object} OUTPUT_VARIABLE undefined RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot read ${object}")
  endif()
  string(REGEX REPLACE "[ \t]*U transientStart" "" undefined "${undefined}")
  string(STRIP "${undefined}" undefined)
  if(undefined)
    message(FATAL_ERROR "${what} needs symbols from outside it:\n${undefined}")
  endif()
endfunction()
check_stands_alone(${RESIDENT} "the resident part")
check_stands_alone(${DEMO} "the demonstration mode's resident part")

execute_process(COMMAND ${READELF} -S -W ${RESIDENT} OUTPUT_VARIABLE sections RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot read the sections of ${RESIDENT}")
endif()
string(REGEX MATCHALL "[ \t]\\.(init_array|preinit_array|ctors)[^ \t]*" constructor_sections "${sections}")
execute_process(COMMAND ${NM} ${RESIDENT} OUTPUT_VARIABLE resident_symbols)
string(REGEX MATCHALL "_GLOBAL__(sub_)?I_[^\n]*" constructors "${resident_symbols}")
if(constructor_sections OR constructors)
  message(FATAL_ERROR "the resident part has constructors that its start-up never runs "
                      "(make the objects constant-initialised):${constructor_sections} ${constructors}")
endif()

execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
function(symbol_address name result)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${name}\n" match "${symbols}")
  if(NOT match)
    message(FATAL_ERROR "no ${name} in ${ELF}")
  endif()
  math(EXPR address "0x${CMAKE_MATCH_1}")
  set(${result} ${address} PARENT_SCOPE)
endfunction()
symbol_address(__demo_resident_end demo_end)
symbol_address(__resident_end resident_end)
symbol_address(transientStart transient_start)
if(resident_end LESS demo_end OR transient_start LESS resident_end)
  message(FATAL_ERROR "the resident pieces are out of order: ${demo_end}, ${resident_end}, transient at ${transient_start}")
endif()
message(STATUS "TTYSVC stays resident in ${demo_end} bytes with the demonstration ttys, "
               "in ${resident_end} bytes in serial mode (PSP included)")
