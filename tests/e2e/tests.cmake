# End-to-end suites: the real shell and engine on a virtual display. They run
# one at a time because every shell prefers the same engine ports; the update
# suite, which mostly waits for its release host's timing, runs beside them
# with a loopback of its own where it can have one.
if(TAMRI_BUILD_GUI AND NOT WIN32)
  file(GLOB e2e_suites CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_*.py)
  foreach(suite ${e2e_suites})
    get_filename_component(name ${suite} NAME_WE)
    tamri_add_suite(${name} "test_updates")
    set_tests_properties(e2e_${name} PROPERTIES LABELS e2e TIMEOUT 900
                         WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}
                         ENVIRONMENT "TAMRI_BIN=${CMAKE_BINARY_DIR}/bin;PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endif()

# The shell once more, built with the settings of a private release host on
# 127.0.0.1: its own development key (the secret half stays in this build
# folder) and a CA file the update suite writes at test time. Release
# engineers make such builds with these same settings; the shipped shell
# knows nothing of it.
function(tamri_add_e2e_update_shell)
  set(dir ${CMAKE_BINARY_DIR}/e2e-updates)
  file(MAKE_DIRECTORY ${dir})
  if(NOT EXISTS ${dir}/release.key OR NOT EXISTS ${dir}/release.pub)
    execute_process(COMMAND minisign -G -f -W -p ${dir}/release.pub -s ${dir}/release.key
                    RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "minisign could not make the end-to-end update key (scripts/setup installs it)")
    endif()
  endif()
  # The public key setting is the base64 of the key file.
  execute_process(COMMAND base64 -w0 ${dir}/release.pub OUTPUT_VARIABLE TAMRI_UPDATE_PUBKEY)

  set(port 47871)
  set(TAMRI_UPDATE_ENDPOINTS "https://127.0.0.1:${port}/latest.json")
  set(TAMRI_UPDATE_CA_FILE ${dir}/ca.pem)
  tamri_settings_for_source()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/build_settings.h.in
                 ${CMAKE_BINARY_DIR}/e2e-generated/config/build_settings.h @ONLY)

  add_library(tamri_settings_e2e STATIC ${PROJECT_SOURCE_DIR}/src/config/this_build_updater_settings.cpp)
  target_include_directories(tamri_settings_e2e BEFORE PRIVATE ${CMAKE_BINARY_DIR}/e2e-generated)
  target_link_libraries(tamri_settings_e2e PUBLIC tamri_core)

  add_executable(tamri-desktop-e2e ${PROJECT_SOURCE_DIR}/src/app/main.cpp)
  target_link_libraries(tamri-desktop-e2e PRIVATE tamri_settings_e2e tamri_gui)
  set_target_properties(tamri-desktop-e2e PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-bin)

  set_property(TEST e2e_test_updates APPEND PROPERTY ENVIRONMENT
               "TAMRI_E2E_UPDATE_SHELL=$<TARGET_FILE:tamri-desktop-e2e>"
               "TAMRI_E2E_UPDATE_DIR=${dir}" "TAMRI_E2E_UPDATE_PORT=${port}")
endfunction()
if(TAMRI_BUILD_GUI AND NOT WIN32)
  tamri_add_e2e_update_shell()
endif()
