launcher_add_fuzzer(skin_reader ${CMAKE_CURRENT_SOURCE_DIR}/skin_reader_fuzzer.cc launcher_skin)
