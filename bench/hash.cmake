add_executable(hash_bench ${CMAKE_CURRENT_SOURCE_DIR}/hash_bench.cc)
target_link_libraries(hash_bench PRIVATE launcher_flow)
