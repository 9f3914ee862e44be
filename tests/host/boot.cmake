# Host tests of the main boot sequence over the fakes.
add_executable(boot_host_tests ${CMAKE_CURRENT_LIST_DIR}/boot_main_test.cpp)
target_link_libraries(boot_host_tests PRIVATE zarvoth_fakes zarvoth_console_rows zarvoth_test_show lzma_alone GTest::gtest_main)
gtest_discover_tests(boot_host_tests)
