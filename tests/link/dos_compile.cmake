# Compiles every link/ source with the DOS build's real-mode flags (those of
# pc/dos/compile_check.cmake), so that the protocol stays fit for the
# resident service. Run with
#   cmake -DCXX=<clang++> -DSOURCE_DIR=<repo> -P dos_compile.cmake
if(NOT CXX OR NOT SOURCE_DIR)
  message(FATAL_ERROR "CXX and SOURCE_DIR must be given")
endif()
set(flags --target=i386-unknown-none -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti
    -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-stack-protector -fno-pic
    -fno-strict-aliasing -std=c++17 -Os -Wall -Wextra -Werror -nostdinc++ -nostdlibinc
    -I${SOURCE_DIR} -isystem ${SOURCE_DIR}/pc/dos/include)
file(GLOB sources ${SOURCE_DIR}/link/*.cpp)
list(SORT sources)
set(failed "")
foreach(source ${sources})
  execute_process(COMMAND ${CXX} ${flags} -c ${source} -o /dev/null
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
  if(result EQUAL 0)
    message(STATUS "ok      ${name}")
  else()
    message("${output}")
    message(STATUS "FAILED  ${name}")
    list(APPEND failed ${name})
  endif()
endforeach()
if(NOT sources)
  message(FATAL_ERROR "no link sources found")
endif()
if(failed)
  message(FATAL_ERROR "link files that do not compile for DOS: ${failed}")
endif()
list(LENGTH sources total)
message(STATUS "all ${total} link files compile for DOS")
