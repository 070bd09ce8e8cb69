# The program file carries its version record where tools can read it: every one of FIELDS
# ("FileVersion=...;ProductVersion=...;...", as the build configures them) is in it.
execute_process(COMMAND readelf -p .foto_version "${PROGRAM}" OUTPUT_VARIABLE dump
                RESULT_VARIABLE result)
if(NOT FIELDS)
  message(FATAL_ERROR "no version fields to look for")
endif()
foreach(field ${FIELDS})
  string(FIND "${dump}" "${field}" at)
  if(NOT result EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "the program file lacks ${field} in its version record:\n${dump}")
  endif()
endforeach()
