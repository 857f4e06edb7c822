launcher_add_fuzzer(patch_container ${CMAKE_CURRENT_SOURCE_DIR}/patch_container_fuzzer.cc
  launcher_version)
launcher_add_fuzzer(patch_apply ${CMAKE_CURRENT_SOURCE_DIR}/patch_apply_fuzzer.cc launcher_version)
