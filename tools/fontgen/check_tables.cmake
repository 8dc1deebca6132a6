# Regenerates the font tables into OUT_DIR and fails when any differs from the committed one in
# REF_DIR. To accept a change: run fontgen with REF_DIR as its output folder and commit the result.
file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})
execute_process(COMMAND ${FONTGEN} ${FONT_DIR} ${OUT_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fontgen failed (${rc})")
endif()
set(stale "")
foreach(name font8 font12 font16 font20 font24 font40 font8_latin1 font12_latin1 font16_latin1
             font20_latin1 font24_latin1 font40_latin1)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
    ${OUT_DIR}/${name}.cpp ${REF_DIR}/${name}.cpp RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    list(APPEND stale ${name}.cpp)
  endif()
endforeach()
if(stale)
  message(FATAL_ERROR "regenerating changes ${stale}: compare ${OUT_DIR} with ${REF_DIR}")
endif()
