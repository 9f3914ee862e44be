# The console's test rows (console_rows.h, shared by the host and the emulator tests) and the
# loader's messages as the line carries them (console_lines.h): headers only.
add_library(zarvoth_console_rows INTERFACE)
target_include_directories(zarvoth_console_rows INTERFACE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zarvoth_console_rows INTERFACE zarvoth_test_show)
