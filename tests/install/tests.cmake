# tamri-update verify and prepare, run as separate processes on packages
# signed by the real minisign tool. The CLI is built with the tools.
if(TAMRI_BUILD_GUI AND NOT WIN32)
  add_executable(install_cli_test ${CMAKE_CURRENT_LIST_DIR}/install_cli_test.cpp)
  target_link_libraries(install_cli_test PRIVATE tamri_fakes tamri_platform GTest::gtest tamri_gtest_main)
  target_compile_definitions(install_cli_test PRIVATE TAMRI_UPDATE_CLI="$<TARGET_FILE:tamri-update>")
  add_dependencies(install_cli_test tamri-update)
  add_test(NAME install_cli_test COMMAND install_cli_test)
  set_tests_properties(install_cli_test PROPERTIES LABELS integration TIMEOUT 300)
endif()
