# The loader's messages as the serial line carries them (header only).
add_library(zarvoth_console_lines INTERFACE)
target_include_directories(zarvoth_console_lines INTERFACE ${CMAKE_CURRENT_LIST_DIR})
