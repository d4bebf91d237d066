# The page environment script, run by node in a stand-in page (the host's
# node: nothing of it differs between the platforms' builds).
if(NOT WIN32)
  find_program(TAMRI_NODE node REQUIRED)
  add_test(NAME page_environment_js
           COMMAND ${TAMRI_NODE} ${CMAKE_CURRENT_LIST_DIR}/page_environment_test.js
                   ${CMAKE_SOURCE_DIR}/src/ui/page_environment.js)
  set_tests_properties(page_environment_js PROPERTIES LABELS unit TIMEOUT 60)
endif()
