# Damaged payloads booted in the real image: every boot ends in a report and the halt or in
# the kernel, and writes nothing outside the loader's own regions.
add_executable(damage_test ${CMAKE_CURRENT_SOURCE_DIR}/damage_test.cpp)
target_compile_definitions(damage_test PRIVATE ${ZARVOTH_TEST_DEFS})
target_link_libraries(damage_test PRIVATE zarvoth_rig zarvoth_image_build zarvoth_console_rows zarvoth_test_show lzma_alone GTest::gtest_main)
gtest_discover_tests(damage_test PROPERTIES LABELS emu)
