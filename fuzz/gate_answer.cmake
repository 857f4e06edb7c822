launcher_add_fuzzer(gate_answer ${CMAKE_CURRENT_SOURCE_DIR}/gate_answer_fuzzer.cc launcher_flow)
launcher_add_fuzzer(documents ${CMAKE_CURRENT_SOURCE_DIR}/documents_fuzzer.cc launcher_model)
