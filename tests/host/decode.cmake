# Host tests of the payload header and the decoding step, over buffers through the board
# fake, with streams from the SDK encoder (lzma_alone) and crafted by the symbol writer.
add_executable(decode_test
  ${CMAKE_CURRENT_LIST_DIR}/decode_harness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decode_header_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decode_sdk_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decode_symbols_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decode_crafted_test.cpp)
target_link_libraries(decode_test PRIVATE zarvoth_fakes zarvoth_test_show lzma_alone lzma_symbols GTest::gtest_main)
gtest_discover_tests(decode_test)

# The payload encoder: its library's options and header, and the lzma-pack tool run as a
# program. Its output is decoded with the loader's own steps (decode_harness).
add_executable(lzma_pack_test ${CMAKE_CURRENT_LIST_DIR}/lzma_pack_test.cpp ${CMAKE_CURRENT_LIST_DIR}/decode_harness.cpp)
target_link_libraries(lzma_pack_test PRIVATE zarvoth_fakes zarvoth_test_show zarvoth_run_program lzma_alone
  GTest::gtest_main)
target_compile_definitions(lzma_pack_test PRIVATE LZMA_PACK="$<TARGET_FILE:lzma-pack>")
add_dependencies(lzma_pack_test lzma-pack)
gtest_discover_tests(lzma_pack_test)
