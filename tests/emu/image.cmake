# The image linker: refusals of payloads outside the limits, reproducible outputs, memory map.
add_executable(image_test ${CMAKE_CURRENT_SOURCE_DIR}/image_test.cpp)
target_compile_definitions(image_test PRIVATE ${ZARVOTH_TEST_DEFS})
target_link_libraries(image_test PRIVATE zarvoth_rig zarvoth_image_build zarvoth_test_show GTest::gtest_main)
gtest_discover_tests(image_test PROPERTIES LABELS emu)
