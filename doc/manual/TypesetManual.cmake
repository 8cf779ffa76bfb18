# cmake -DGROFF=... -DSOURCE=manual.ms -DOUTPUT=manual.pdf -P TypesetManual.cmake
# Runs groff with the ms macros and its PDF driver (Debian's "groff" package; "groff-base" lacks the driver)
# on A4 paper, with every warning enabled: any warning fails the build, so the source stays clean.
execute_process(
  COMMAND ${GROFF} -ms -k -ww -Tpdf -dpaper=a4 -P-pa4 ${SOURCE}
  OUTPUT_FILE ${OUTPUT}.part
  ERROR_VARIABLE messages
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT messages STREQUAL "")
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "groff failed on ${SOURCE} (is Debian's groff package installed?):\n${messages}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
