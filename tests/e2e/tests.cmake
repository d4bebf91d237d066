# End-to-end suites: the real shell and engine on a virtual display. They run
# one at a time because every shell prefers the same engine ports.
if(TAMRI_BUILD_GUI)
  file(GLOB e2e_suites CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_*.py)
  foreach(suite ${e2e_suites})
    get_filename_component(name ${suite} NAME_WE)
    add_test(NAME e2e_${name} COMMAND /usr/bin/python3 -m unittest -v ${name}
             WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
    set_tests_properties(e2e_${name} PROPERTIES LABELS e2e RESOURCE_LOCK engine_ports TIMEOUT 900
                         ENVIRONMENT "TAMRI_BIN=${CMAKE_BINARY_DIR}/bin;PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endif()
