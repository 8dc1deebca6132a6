# Regenerates into OUT_DIR and fails when the result differs from the committed COMMITTED.
execute_process(COMMAND ${PICGEN} ${FONT_DIR} ${OUT_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "picgen failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT_DIR}/pictures.cpp ${COMMITTED}
  RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "${COMMITTED} is not what picgen makes now (fresh copy: ${OUT_DIR}/pictures.cpp); "
    "rebuild the picgen_update target and commit the result")
endif()
