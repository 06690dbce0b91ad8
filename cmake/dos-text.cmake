# Writes the text of IN into OUT with DOS line ends, for the Windows zip; a man page (a name
# ending in .1) is rendered as plain text first.
if(IN MATCHES "\\.1$")
  find_program(GROFF groff)
  if(NOT GROFF)
    message(FATAL_ERROR "the plain-text manual needs groff (Debian package groff-base)")
  endif()
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${IN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "groff could not render ${IN}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
