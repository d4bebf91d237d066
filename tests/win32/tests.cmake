# Integration tests of the Win32 services against the real system, run under
# Wine by the Windows build. The small programs beside them stand in for the
# engine, the shell, a second start and another program of the session; all land in bin/ next to the tests,
# where the tests look for them.
if(NOT WIN32)
  return()
endif()

set(tamri_win_helpers engine_standin shell_standin handoff_sender window_meddler)
foreach(helper ${tamri_win_helpers})
  add_executable(${helper} ${CMAKE_CURRENT_LIST_DIR}/${helper}.cpp)
  target_link_libraries(${helper} PRIVATE tamri_settings tamri_platform)
endforeach()

file(GLOB tamri_win_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_win_test.cpp)
foreach(src ${tamri_win_tests})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(${name} PRIVATE tamri_settings tamri_platform GTest::gtest GTest::gmock tamri_gtest_main)
  add_dependencies(${name} ${tamri_win_helpers})
  # Tests of the task dialogs need the common controls the shell's manifest selects.
  if(name STREQUAL "dialogs_win_test")
    enable_language(RC)
    set(manifest ${CMAKE_CURRENT_LIST_DIR}/common_controls.manifest)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/win32-tests/common_controls.rc
         CONTENT "1 24 \"${manifest}\"\n")
    target_sources(${name} PRIVATE ${CMAKE_BINARY_DIR}/win32-tests/common_controls.rc)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "windows;integration" TIMEOUT 300
                                           ENVIRONMENT TAMRI_WINE_TIME_LIMIT=270)
endforeach()
