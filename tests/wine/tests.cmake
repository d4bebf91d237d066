# The shell's Wine test build and the end-to-end suites that run it under
# Wine. Never shipped: it lives in test-bin/, apart from the programs.
if(WIN32 AND TAMRI_BUILD_GUI)
  # Where the test build's window writes the requests it carries out, below
  # the user's local application data folder (each test has a Wine prefix,
  # and so a folder, of its own).
  set(TAMRI_WINE_RECORD_FILE "tamri-wine-tests/window-requests.txt" CACHE STRING
      "File of the Wine test build's window requests, relative to the local application data folder")

  enable_language(RC)
  set(TAMRI_WINE_ICON ${PROJECT_SOURCE_DIR}/src/ui/icons/icon.ico)
  set(TAMRI_WINE_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/test_program.manifest)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/test_program.rc.in ${CMAKE_BINARY_DIR}/wine-tests/test_program.rc @ONLY)

  # The real shell, with a plain window instead of the web view's.
  add_executable(tamri-desktop-wine WIN32 ${PROJECT_SOURCE_DIR}/src/app/main.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/recording_window_win.cpp ${CMAKE_BINARY_DIR}/wine-tests/test_program.rc)
  target_link_libraries(tamri-desktop-wine PRIVATE tamri_settings tamri_gui)
  target_compile_definitions(tamri-desktop-wine PRIVATE TAMRI_WINE_RECORD_FILE="${TAMRI_WINE_RECORD_FILE}")
  set_target_properties(tamri-desktop-wine PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin)

  # The engine, where the shell looks for it: engine\ next to the program.
  add_executable(tamri-wine-engine ${CMAKE_CURRENT_LIST_DIR}/engine_standin.cpp)
  target_link_libraries(tamri-wine-engine PRIVATE ws2_32 Threads::Threads)
  set_target_properties(tamri-wine-engine PROPERTIES OUTPUT_NAME tamri-engine
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin/engine)
  add_dependencies(tamri-desktop-wine tamri-wine-engine tamri-process-probe)

  add_executable(tamri-process-probe ${CMAKE_CURRENT_LIST_DIR}/process_probe.cpp)
  target_link_options(tamri-process-probe PRIVATE -municode)
  set_target_properties(tamri-process-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin)

  # The update download's progress window alone, as the flow drives it.
  add_executable(tamri-progress-probe ${CMAKE_CURRENT_LIST_DIR}/progress_probe.cpp
                 ${CMAKE_BINARY_DIR}/wine-tests/test_program.rc)
  target_link_libraries(tamri-progress-probe PRIVATE tamri_gui)
  set_target_properties(tamri-progress-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin)
  add_dependencies(tamri-desktop-wine tamri-progress-probe)

  # A stand-in for the web view runtime, which Wine lacks: a WebView2Loader.dll
  # of our own that the web view suites put beside a copy of the shipping
  # program. Test tree only, never beside the programs in bin/.
  add_library(tamri-webview-standin SHARED
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/standin.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/drops.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/accelerator_keys.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/context_menu.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/cookie_jar.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/cookie_manager.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/event_args.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/full_screen.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/http_fetch.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/opener_watch.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/permission_requests.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/screen_capture.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/program_imports.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/title_bar_watch.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/webview.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/environment_later_versions.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/webview_later_versions.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/notifications.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/tray_watch.cpp
              ${CMAKE_CURRENT_LIST_DIR}/webview_runtime/WebView2Loader.def)
  target_link_libraries(tamri-webview-standin PRIVATE tamri_webview2_sdk winhttp ole32 user32 shell32)
  # The shell's own UTF-8/UTF-16 conversions.
  target_include_directories(tamri-webview-standin PRIVATE ${PROJECT_SOURCE_DIR}/src)
  set_target_properties(tamri-webview-standin PROPERTIES PREFIX "" OUTPUT_NAME WebView2Loader
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin/webview-standin)
  add_executable(tamri-webview-standin-probe ${CMAKE_CURRENT_LIST_DIR}/webview_standin_probe.cpp)
  target_link_libraries(tamri-webview-standin-probe PRIVATE tamri_webview2_sdk ole32)
  target_link_options(tamri-webview-standin-probe PRIVATE -municode)
  set_target_properties(tamri-webview-standin-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin)
  add_dependencies(tamri-desktop-wine tamri-webview-standin tamri-webview-standin-probe)

  file(GLOB wine_suites CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_*.py)
  foreach(suite ${wine_suites})
    get_filename_component(name ${suite} NAME_WE)
    # Each test has its own display and Wine prefix; the engine ports are
    # the one thing shells share. The web view suite, the longest, has a
    # loopback of its own where it can.
    tamri_add_suite(${name} "test_wine_webview")
    set_tests_properties(e2e_${name} PROPERTIES LABELS "windows;e2e" TIMEOUT 1200
      WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}
      ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;TAMRI_WINE_SHELL=$<TARGET_FILE:tamri-desktop-wine>;TAMRI_WINE_SHIPPING_SHELL=$<TARGET_FILE:tamri-desktop>;TAMRI_WINE_PROBE=$<TARGET_FILE:tamri-process-probe>;TAMRI_WINE_PROGRESS_PROBE=$<TARGET_FILE:tamri-progress-probe>;TAMRI_WINE_ENGINE=$<TARGET_FILE:tamri-wine-engine>;TAMRI_WINE_WEBVIEW_STANDIN=$<TARGET_FILE:tamri-webview-standin>;TAMRI_WINE_WEBVIEW_STANDIN_PROBE=$<TARGET_FILE:tamri-webview-standin-probe>;TAMRI_WINE_TEMPLATE=${CMAKE_BINARY_DIR}/wine-e2e-prefix;TAMRI_WINE_RECORD_FILE=${TAMRI_WINE_RECORD_FILE}")
  endforeach()
  # The update chain makes its two releases with scripts/release first (their
  # packages below wine-releases/; the build folders are kept, so a later run
  # builds only what changed). Alone: a build beside the screen-reading suites
  # would starve them.
  set_property(TEST e2e_test_wine_updates APPEND PROPERTY ENVIRONMENT
               "TAMRI_WINE_RELEASES=${CMAKE_BINARY_DIR}/wine-releases")
  set_tests_properties(e2e_test_wine_updates PROPERTIES TIMEOUT 1800 RUN_SERIAL TRUE)
endif()
