# Host tests of the payload header and the decoding step, over buffers through the board
# fake, with streams from the SDK encoder (lzma_alone) and crafted by the symbol writer; and
# the lzma-pack tool itself.
add_executable(decode_test
  ${CMAKE_CURRENT_LIST_DIR}/decode_harness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decode_header_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decode_sdk_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decode_symbols_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decode_crafted_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decode_pack_test.cpp)
target_link_libraries(decode_test PRIVATE zarvoth_fakes zarvoth_test_show lzma_alone lzma_symbols GTest::gtest_main)
target_compile_definitions(decode_test PRIVATE LZMA_PACK="$<TARGET_FILE:lzma-pack>")
target_link_libraries(decode_test PRIVATE zarvoth_run_program)  # lzma-pack run as a program
add_dependencies(decode_test lzma-pack)
gtest_discover_tests(decode_test)
