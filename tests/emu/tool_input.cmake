# The three host programs on bad input: each refusal is exit 2, one line naming the program
# and the file or option, and nothing written.
add_executable(tool_input_test ${CMAKE_CURRENT_SOURCE_DIR}/tool_input_test.cpp)
add_dependencies(tool_input_test lzma-pack mkimage boot-sim image)
target_compile_definitions(tool_input_test PRIVATE ${ZARVOTH_TEST_DEFS}
  LZMA_PACK="$<TARGET_FILE:lzma-pack>" BOOT_SIM="$<TARGET_FILE:boot-sim>"
  HOST_ARCHIVE="$<TARGET_FILE:zarvoth_tool_common>")
target_link_libraries(tool_input_test PRIVATE zarvoth_image_build zarvoth_tool_common GTest::gtest_main)
gtest_discover_tests(tool_input_test NO_PRETTY_VALUES PROPERTIES LABELS emu)
