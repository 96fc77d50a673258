# Compiles every system source file with the real-mode flags of the DOS
# build, and fails when any of them does not compile. Run with
#   cmake -DCXX=<clang++> -DSOURCE_DIR=<repo> -P compile_check.cmake
if(NOT CXX OR NOT SOURCE_DIR)
  message(FATAL_ERROR "CXX and SOURCE_DIR must be given")
endif()

set(flags --target=i386-unknown-none -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti
    -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-stack-protector -fno-pic
    -fno-strict-aliasing -std=c++17 -O2 -Wall -Werror -nostdinc++ -nostdlibinc
    -I${SOURCE_DIR} -I${SOURCE_DIR}/pc/dos -isystem ${SOURCE_DIR}/pc/dos/include)

file(GLOB sources
  ${SOURCE_DIR}/terminal/*.cpp ${SOURCE_DIR}/keyboard/*.cpp ${SOURCE_DIR}/host/*.cpp
  ${SOURCE_DIR}/pc/*.cpp ${SOURCE_DIR}/pc/dos/*.cpp)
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

list(LENGTH sources total)
if(failed)
  list(LENGTH failed count)
  message(FATAL_ERROR "${count} of ${total} system files do not compile for DOS: ${failed}")
endif()
message(STATUS "all ${total} system files compile for DOS")
