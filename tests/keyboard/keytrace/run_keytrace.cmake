# Runs keytrace once and compares what it did with what a case expects.
#   KEYTRACE   the binary
#   INPUT      the scancode file
#   MODE       "file" (INPUT as the argument) or "stdin"
#   OPTIONS    extra arguments, ';'-separated (may be empty)
#   EXPECTED   file with the exact standard output, or empty for none
#   EXIT       the expected exit code
#   ERROR      a regular expression that standard error must match, or empty
separate_arguments(options UNIX_COMMAND "${OPTIONS}")
if(MODE STREQUAL "stdin")
  execute_process(COMMAND ${KEYTRACE} ${options} INPUT_FILE ${INPUT}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
else()
  execute_process(COMMAND ${KEYTRACE} ${options} ${INPUT}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
endif()

if(NOT code STREQUAL "${EXIT}")
  message(FATAL_ERROR "exit code ${code}, expected ${EXIT}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(EXPECTED)
  file(READ ${EXPECTED} expected)
else()
  set(expected "")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "stdout differs\n--- got:\n${out}--- expected:\n${expected}")
endif()
if(ERROR)
  if(NOT err MATCHES "${ERROR}")
    message(FATAL_ERROR "stderr does not match '${ERROR}':\n${err}")
  endif()
  string(REGEX MATCHALL "\n" lines "${err}")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "stderr should be one line:\n${err}")
  endif()
elseif(NOT err STREQUAL "")
  message(FATAL_ERROR "unexpected stderr:\n${err}")
endif()
