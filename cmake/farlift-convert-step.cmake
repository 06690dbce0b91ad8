# One build step of farlift_convert(): converts SOURCE where it stands into FOLDER with
# `farlift --fresh --merge --line-directives`, the options OPTIONS (separated by |) and the
# depfile DEPFILE, keeping farlift's list of the moved literals in LOG rather than in the build
# log. farlift's warnings reach the build log; when it fails, so does its list with the
# messages that say why, and LOG is removed.
#   cmake -DFARLIFT=... -DSOURCE=... -DFOLDER=... -DDEPFILE=... -DLOG=... [-DOPTIONS=...] -P farlift-convert-step.cmake
file(MAKE_DIRECTORY "${FOLDER}")
string(REPLACE "|" ";" options "${OPTIONS}")
execute_process(COMMAND "${FARLIFT}" --fresh --merge --line-directives --output-dir "${FOLDER}" --depfile "${DEPFILE}"
                        ${options} -- "${SOURCE}"
                OUTPUT_FILE "${LOG}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(READ "${LOG}" list)
  file(REMOVE "${LOG}") # so that the next build runs the step again
  message(FATAL_ERROR "farlift could not convert ${SOURCE} (status ${status}):\n${list}")
endif()
