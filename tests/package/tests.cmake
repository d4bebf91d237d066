# The installed layout and the Linux package.
if(TAMRI_BUILD_GUI AND NOT WIN32)
  add_test(NAME install_layout
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/validate_install.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install_layout PROPERTIES LABELS integration)
endif()
