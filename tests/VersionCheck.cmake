# The program file carries its version record where tools can read it.
execute_process(COMMAND readelf -p .foto_version "${PROGRAM}" OUTPUT_VARIABLE dump
                RESULT_VARIABLE result)
foreach(field "FileVersion=2.0.0.0" "ProductVersion=1.0" "Language=0x0405" "CodePage=1250")
  string(FIND "${dump}" "${field}" at)
  if(NOT result EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "the program file lacks ${field} in its version record:\n${dump}")
  endif()
endforeach()
