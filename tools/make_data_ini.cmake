# Converts the UTF-8 text of data.ini to code page 1250 with CR LF line endings.
#   cmake -DINPUT=data.ini.utf8 -DOUTPUT=data.ini -P make_data_ini.cmake

find_program(ICONV iconv REQUIRED)
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
set(crlf ${CMAKE_CURRENT_BINARY_DIR}/data.ini.crlf)
file(WRITE ${crlf} "${text}")
execute_process(COMMAND ${ICONV} -f UTF-8 -t CP1250 ${crlf}
  OUTPUT_FILE ${OUTPUT}
  RESULT_VARIABLE result)
file(REMOVE ${crlf})
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "iconv could not convert ${INPUT} to code page 1250")
endif()
