# The image decoding the 16 MB benchmark payload, checked byte for byte against xz.
find_program(ZARVOTH_XZ xz REQUIRED)
add_executable(decode_large_test ${CMAKE_CURRENT_SOURCE_DIR}/decode_large_test.cpp)
add_dependencies(decode_large_test bench_payload)
target_compile_definitions(decode_large_test PRIVATE
  BENCH_PAYLOAD="${ZARVOTH_BENCH_PAYLOAD}" XZ_PROGRAM="${ZARVOTH_XZ}")
target_link_libraries(decode_large_test PRIVATE zarvoth_rig zarvoth_image_build zarvoth_console_rows GTest::gtest_main)
gtest_discover_tests(decode_large_test PROPERTIES LABELS emu TIMEOUT 600)
