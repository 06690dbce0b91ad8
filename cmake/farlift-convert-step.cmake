# One build step of farlift_convert(): copies SOURCE to COPY and converts the copy with
# `farlift --fresh --merge`, keeping farlift's list of the moved literals in LOG rather than in
# the build log. farlift's warnings reach the build log; when it fails, so does its list with
# the messages that say why, and LOG is removed.
#   cmake -DFARLIFT=... -DSOURCE=... -DCOPY=... -DLOG=... -P farlift-convert-step.cmake
configure_file("${SOURCE}" "${COPY}" COPYONLY)
execute_process(COMMAND "${FARLIFT}" --fresh --merge "${COPY}" OUTPUT_FILE "${LOG}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(READ "${LOG}" list)
  file(REMOVE "${LOG}") # so that the next build runs the step again
  message(FATAL_ERROR "farlift could not convert ${SOURCE} (status ${status}):\n${list}")
endif()
