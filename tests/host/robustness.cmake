# Host regression tests for damaged payloads: the kernel-size limit of the decoding step and
# the boot's report for it, over the board and UART fakes.
add_executable(robustness_test ${CMAKE_CURRENT_LIST_DIR}/robustness_test.cpp)
target_link_libraries(robustness_test PRIVATE zarvoth_fakes lzma_alone GTest::gtest_main)
gtest_discover_tests(robustness_test)
