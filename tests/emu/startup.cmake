# The entry code and the container, on the real image (the build's own and images linked here).
add_executable(startup_test ${CMAKE_CURRENT_SOURCE_DIR}/startup_test.cpp)
add_dependencies(startup_test image)
target_compile_definitions(startup_test PRIVATE ${ZARVOTH_TEST_DEFS})
target_link_libraries(startup_test PRIVATE zarvoth_rig zarvoth_image_build zarvoth_test_show GTest::gtest_main)
gtest_discover_tests(startup_test PROPERTIES LABELS emu)
