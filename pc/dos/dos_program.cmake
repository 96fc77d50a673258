# dos_program(NAME <file name> SOURCES <files...> [LINKER_SCRIPT <file>])
# Builds a real-mode .COM from C++ and GNU-as sources with clang and ld.lld:
# ${CMAKE_CURRENT_BINARY_DIR}/<file name>, with its ELF and link map beside
# it. Each source is compiled once per directory, whichever programs share it.
find_program(VTHOST_DOS_CXX NAMES clang++-14 clang++ REQUIRED)
find_program(VTHOST_DOS_LD NAMES ld.lld-14 ld.lld REQUIRED)
find_program(VTHOST_DOS_OBJCOPY NAMES llvm-objcopy-14 llvm-objcopy REQUIRED)
# -Os with link-time optimisation: smaller than -Oz without it, and as fast
# as the fastest (bench/dos/run_bench.py; the figures are in bench/README.md).
set(VTHOST_DOS_OPTIMIZE -Os CACHE STRING "Optimisation flag of the DOS programs (-Os or -Oz)")
option(VTHOST_DOS_LTO "Link-time optimisation of the DOS programs" ON)
if(VTHOST_DOS_LTO)
  set(VTHOST_DOS_LTO_FLAG -flto)
endif()

set(VTHOST_DOS_TARGET_FLAGS --target=i386-unknown-none -m16 -march=i386)
set(VTHOST_DOS_CXX_FLAGS ${VTHOST_DOS_TARGET_FLAGS} -ffreestanding -fno-exceptions -fno-rtti
    -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-stack-protector -fno-pic
    -fno-strict-aliasing -ffunction-sections -fdata-sections -fomit-frame-pointer -std=c++17 ${VTHOST_DOS_OPTIMIZE}
    ${VTHOST_DOS_LTO_FLAG}
    -Wall -Werror -nostdinc++ -nostdlibinc
    -I${CMAKE_SOURCE_DIR} -I${CMAKE_SOURCE_DIR}/pc/dos -isystem ${CMAKE_SOURCE_DIR}/pc/dos/include)
set(VTHOST_DOS_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/com.ld)
# Code that runs once or rarely, compiled with -Oz whatever the flag above:
# start-up and exit, the heap (start-up and shutdown alone), the environment,
# the formatter (banners, messages, the status row's readout on an idle pass),
# main with the main program's start-up and shutdown (the poll loop is a
# function of its own), the command line, the banners and the shell escape.
# The hot paths (the console, the poll loop, the keyboard, the tty calls) keep
# their flag. -Oz gives each function the minimum-size attribute, which
# link-time optimisation keeps, also for code inlined into it.
set(VTHOST_DOS_SIZE_SOURCES pc/dos/startup.cpp pc/dos/heap.cpp pc/dos/new_delete.cpp pc/dos/environment.cpp
    pc/dos/format.cpp pc/dos/stdio.cpp pc/dos/vthost_main.cpp
    host/command_line.cpp host/keymap_option.cpp host/banner.cpp host/dos_shell.cpp)

# What pc.h promises, on the real PC.
set(VTHOST_DOS_MACHINE ports.cpp far_memory.cpp time.cpp processor.cpp bios_video.cpp dos_services.cpp dos_execute.S
    tty_service.cpp tty_service_check.cpp interrupt_entries.cpp interrupt_entries.S interrupt_calls.S)
# The C++ run time under every program of this build (the product's silent
# usage report included; the measuring build links the other one).
set(VTHOST_DOS_RUNTIME start.S startup.cpp break_handlers.S heap.cpp new_delete.cpp string.cpp
    int64_helpers.cpp wide_arithmetic.cpp format.cpp stdio.cpp rand.cpp environment.cpp)
list(TRANSFORM VTHOST_DOS_MACHINE PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM VTHOST_DOS_RUNTIME PREPEND ${CMAKE_CURRENT_LIST_DIR}/)

function(dos_object source result)
  get_filename_component(source ${source} ABSOLUTE)
  file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
  set(object ${CMAKE_CURRENT_BINARY_DIR}/objects/${name}.o)
  get_property(known DIRECTORY PROPERTY dos_objects)
  if(NOT object IN_LIST known)
    set_property(DIRECTORY APPEND PROPERTY dos_objects ${object})
    get_filename_component(directory ${object} DIRECTORY)
    file(MAKE_DIRECTORY ${directory})
    if(source MATCHES "\\.S$")
      set(command ${VTHOST_DOS_CXX} ${VTHOST_DOS_TARGET_FLAGS} -I${CMAKE_SOURCE_DIR} -MD -MF ${object}.d -c ${source} -o ${object})
    elseif(name IN_LIST VTHOST_DOS_SIZE_SOURCES)
      set(flags ${VTHOST_DOS_CXX_FLAGS})
      list(TRANSFORM flags REPLACE "^${VTHOST_DOS_OPTIMIZE}$" -Oz)
      set(command ${VTHOST_DOS_CXX} ${flags} -MD -MF ${object}.d -c ${source} -o ${object})
    else()
      set(command ${VTHOST_DOS_CXX} ${VTHOST_DOS_CXX_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object})
    endif()
    add_custom_command(OUTPUT ${object} COMMAND ${command} DEPENDS ${source} DEPFILE ${object}.d
                       COMMENT "DOS: ${name}" VERBATIM)
  endif()
  set(${result} ${object} PARENT_SCOPE)
endfunction()

function(dos_program target)
  cmake_parse_arguments(PROGRAM "" "NAME;LINKER_SCRIPT" "SOURCES" ${ARGN})
  if(NOT PROGRAM_LINKER_SCRIPT)
    set(PROGRAM_LINKER_SCRIPT ${VTHOST_DOS_LINKER_SCRIPT})
  endif()
  set(objects "")
  foreach(source ${PROGRAM_SOURCES})
    dos_object(${source} object)
    list(APPEND objects ${object})
  endforeach()
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${PROGRAM_NAME})
  add_custom_command(OUTPUT ${base} ${base}.elf
    COMMAND ${VTHOST_DOS_LD} -T ${PROGRAM_LINKER_SCRIPT} --gc-sections -Map ${base}.map -o ${base}.elf ${objects}
    COMMAND ${VTHOST_DOS_OBJCOPY} -O binary ${base}.elf ${base}
    DEPENDS ${objects} ${PROGRAM_LINKER_SCRIPT}
    COMMENT "DOS: linking ${PROGRAM_NAME}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${base})
  set_target_properties(${target} PROPERTIES DOS_FILE ${base} DOS_ELF ${base}.elf)
endfunction()
