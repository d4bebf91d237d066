# One update install through the real HTTPS client, timed and weighed, for
# Linux and for Windows under Wine. Not part of the default build: the driver
# bench/update_download.py builds it.
if(WIN32)
  set(download_bench_memory ${CMAKE_CURRENT_LIST_DIR}/memory_use_win.cpp)
else()
  set(download_bench_memory ${CMAKE_CURRENT_LIST_DIR}/memory_use_linux.cpp)
endif()
add_executable(download-bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/download_bench.cpp
                                               ${download_bench_memory})
target_link_libraries(download-bench PRIVATE tamri_platform)
if(WIN32)
  target_link_libraries(download-bench PRIVATE psapi)
endif()
set_target_properties(download-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
