# Update client against a real HTTPS server on 127.0.0.1 (certificates made
# with the openssl tool at test time), and the release-engineering CLI.
if(WIN32)
  # The client runs under Wine, its servers on the host: tls_bench.py makes
  # the certificates, starts the test program and serves what it asks for.
  add_library(tamri_tls_test_server STATIC ${CMAKE_CURRENT_LIST_DIR}/tls_server_win.cpp)
  target_link_libraries(tamri_tls_test_server PUBLIC tamri_win_json ws2_32 Threads::Threads)
  add_executable(update_https_test ${CMAKE_CURRENT_LIST_DIR}/update_https_test.cpp)
  target_link_libraries(update_https_test PRIVATE tamri_tls_test_server tamri_platform GTest::gtest
                                                  tamri_gtest_main)
  add_test(NAME update_https_test
           COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/tls_bench.py ${CMAKE_CROSSCOMPILING_EMULATOR}
                   $<TARGET_FILE:update_https_test>)
  set_tests_properties(update_https_test PROPERTIES LABELS "unit;windows" TIMEOUT 300
                                                     ENVIRONMENT TAMRI_WINE_TIME_LIMIT=270)
  return()
endif()
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

add_library(tamri_tls_test_server STATIC ${CMAKE_CURRENT_LIST_DIR}/tls_server.cpp)
target_link_libraries(tamri_tls_test_server PUBLIC PkgConfig::HTTPLIB Threads::Threads)

add_executable(update_https_test ${CMAKE_CURRENT_LIST_DIR}/update_https_test.cpp)
target_link_libraries(update_https_test PRIVATE tamri_tls_test_server tamri_platform GTest::gtest tamri_gtest_main)
add_test(NAME update_https_test COMMAND update_https_test)
set_tests_properties(update_https_test PROPERTIES LABELS unit TIMEOUT 180)

# A program of its own: the process's proxy resolver is chosen once, from the
# desktop it finds at its first request.
add_executable(http_proxy_test ${CMAKE_CURRENT_LIST_DIR}/http_proxy_test.cpp)
target_link_libraries(http_proxy_test PRIVATE tamri_tls_test_server tamri_platform GTest::gtest tamri_gtest_main)
add_test(NAME http_proxy_test COMMAND http_proxy_test)
# GCC 12's LeakSanitizer crashes reading the dynamic TLS of the threads that
# GIO's GNOME proxy and settings modules leave behind; memory errors are still
# caught, and the client's own leaks by update_https_test.
set_tests_properties(http_proxy_test PROPERTIES LABELS unit TIMEOUT 180 ENVIRONMENT ASAN_OPTIONS=detect_leaks=0)

# The CLI is built with the tools.
if(TAMRI_BUILD_GUI)
  add_executable(update_cli_test ${CMAKE_CURRENT_LIST_DIR}/update_cli_test.cpp)
  target_link_libraries(update_cli_test PRIVATE tamri_tls_test_server GTest::gtest tamri_gtest_main)
  target_compile_definitions(update_cli_test PRIVATE TAMRI_UPDATE_CLI="$<TARGET_FILE:tamri-update>")
  add_dependencies(update_cli_test tamri-update)
  add_test(NAME update_cli_test COMMAND update_cli_test)
  set_tests_properties(update_cli_test PROPERTIES LABELS integration TIMEOUT 300)
endif()
