# Whole boots of real images in the emulator: the test kernel as payload, every outcome.
add_executable(boot_emu_test ${CMAKE_CURRENT_SOURCE_DIR}/boot_emu_test.cpp)
target_compile_definitions(boot_emu_test PRIVATE ${ZARVOTH_TEST_DEFS})
target_link_libraries(boot_emu_test PRIVATE zarvoth_rig zarvoth_image_build zarvoth_console_rows zarvoth_test_show lzma_alone GTest::gtest_main)
gtest_discover_tests(boot_emu_test PROPERTIES LABELS emu)
