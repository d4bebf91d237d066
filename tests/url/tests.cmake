# URL parser against the web-platform-tests URL data.
find_package(nlohmann_json 3 REQUIRED)
add_executable(url_conformance ${CMAKE_CURRENT_LIST_DIR}/url_conformance.cpp)
target_link_libraries(url_conformance PRIVATE tamri_core nlohmann_json::nlohmann_json)
target_compile_definitions(url_conformance PRIVATE
  TAMRI_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/../shared/testdata"
  TAMRI_URL_EXPECTED_FAILURES="${CMAKE_CURRENT_LIST_DIR}/expected_failures.txt")
add_test(NAME url_conformance COMMAND url_conformance)
# Also labelled unit: it is quick and self-contained, so the sanitizer run covers it.
set_tests_properties(url_conformance PROPERTIES LABELS "unit;conformance")
