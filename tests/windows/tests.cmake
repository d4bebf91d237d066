# The Windows program files as built, the shell's reading of its command
# line, and the development engine, under Wine.
if(WIN32 AND TAMRI_BUILD_GUI)
  add_executable(print_arguments ${CMAKE_CURRENT_LIST_DIR}/print_arguments.cpp)
  target_link_libraries(print_arguments PRIVATE tamri_platform)
  set_target_properties(print_arguments PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin)

  foreach(suite program_files dev_engine)
    add_test(NAME ${suite} COMMAND /usr/bin/python3 -m unittest -v ${suite}_test
             WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
    set_tests_properties(${suite} PROPERTIES LABELS windows TIMEOUT 900 ENVIRONMENT
      "PYTHONDONTWRITEBYTECODE=1;TAMRI_WINE_RUN=${CMAKE_BINARY_DIR}/wine-run;TAMRI_WIN_BIN=${CMAKE_BINARY_DIR}/bin;TAMRI_PRINT_ARGUMENTS=$<TARGET_FILE:print_arguments>;TAMRI_EXPECTED_COMPANY=${TAMRI_COMPANY}")
  endforeach()
endif()
