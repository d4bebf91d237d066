# URL parser against the web-platform-tests URL data.
if(WIN32)
  add_library(tamri_url_json INTERFACE)
  target_link_libraries(tamri_url_json INTERFACE tamri_win_json)
  tamri_wine_path(tamri_url_testdata ${CMAKE_CURRENT_LIST_DIR}/../data)
  tamri_wine_path(tamri_url_expected ${CMAKE_CURRENT_LIST_DIR}/expected_failures.txt)
else()
  find_package(nlohmann_json 3 REQUIRED)
  add_library(tamri_url_json INTERFACE)
  target_link_libraries(tamri_url_json INTERFACE nlohmann_json::nlohmann_json)
  set(tamri_url_testdata ${CMAKE_CURRENT_LIST_DIR}/../data)
  set(tamri_url_expected ${CMAKE_CURRENT_LIST_DIR}/expected_failures.txt)
endif()
add_executable(url_conformance ${CMAKE_CURRENT_LIST_DIR}/url_conformance.cpp)
target_link_libraries(url_conformance PRIVATE tamri_core tamri_idna tamri_url_json)
target_compile_definitions(url_conformance PRIVATE
  TAMRI_TESTDATA_DIR="${tamri_url_testdata}"
  TAMRI_URL_EXPECTED_FAILURES="${tamri_url_expected}")
if(WIN32 AND NOT EXISTS ${PROJECT_SOURCE_DIR}/src/platform/windows/idna_win.cpp)
  # Built, but not run while this build has no domain-name support.
  return()
endif()
add_test(NAME url_conformance COMMAND url_conformance)
# Also labelled unit: it is quick and self-contained, so the sanitizer run covers it.
if(WIN32)
  set_tests_properties(url_conformance PROPERTIES LABELS "windows;conformance" TIMEOUT 180
                                                   ENVIRONMENT TAMRI_WINE_TIME_LIMIT=150)
else()
  set_tests_properties(url_conformance PROPERTIES LABELS "unit;conformance" TIMEOUT 120)
endif()
