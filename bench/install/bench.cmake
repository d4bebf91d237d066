# Package verification throughput and the peak memory of preparing a package.
# Linux only: it measures through the Linux command-line tool and /proc.
if(NOT WIN32)
  find_package(benchmark REQUIRED)
  add_executable(install-bench ${CMAKE_CURRENT_LIST_DIR}/install_bench.cpp)
  target_link_libraries(install-bench PRIVATE tamri_fakes tamri_platform benchmark::benchmark)
  target_include_directories(install-bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(install-bench PRIVATE TAMRI_UPDATE_CLI="$<TARGET_FILE:tamri-update>")
  add_dependencies(install-bench tamri-update)
  set_target_properties(install-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
