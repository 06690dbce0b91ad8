# Renders the man page MAN as plain text with DOS line ends into TEXT, for the Windows zip.
find_program(GROFF groff)
if(NOT GROFF)
  message(FATAL_ERROR "the plain-text manual needs groff (Debian package groff-base)")
endif()
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${MAN}
                OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not render ${MAN}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
