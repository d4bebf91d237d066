# The installed layout and the Linux package.
if(TAMRI_BUILD_GUI AND NOT WIN32)
  add_test(NAME install_layout
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/validate_install.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install_layout PROPERTIES LABELS integration TIMEOUT 600)
endif()

# The .deb installed on this system, run, and purged. Root only (it skips
# otherwise); it starts the shell, so not beside the other end-to-end suites.
if(TAMRI_BUILD_GUI AND NOT WIN32)
  add_test(NAME e2e_package_deb COMMAND /usr/bin/python3 -m unittest -v test_deb
           WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(e2e_package_deb PROPERTIES LABELS e2e RESOURCE_LOCK engine_ports TIMEOUT 900
                       ENVIRONMENT "TAMRI_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1")
endif()
