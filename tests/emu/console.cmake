# The console's MIPS code in the emulator: lp_Print, console_printf and format_number called
# by symbol in the linked image, on the rows that the host tests use.
add_executable(console_emu_test ${CMAKE_CURRENT_SOURCE_DIR}/console_emu_test.cpp)
add_dependencies(console_emu_test image)
target_compile_definitions(console_emu_test PRIVATE
  CONSOLE_IMAGE="${CMAKE_BINARY_DIR}/loader.bin" CONSOLE_LINKED="${CMAKE_BINARY_DIR}/loader-linked.elf")
target_link_libraries(console_emu_test PRIVATE zarvoth_rig zarvoth_console_rows GTest::gtest_main)
gtest_discover_tests(console_emu_test PROPERTIES LABELS emu)
