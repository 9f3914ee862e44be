# Runs the tools as programs for tests (no shell; exit status, stdout and stderr).
add_library(zarvoth_run_program STATIC ${CMAKE_CURRENT_LIST_DIR}/run_program.cpp)
target_include_directories(zarvoth_run_program PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(zarvoth_run_program PRIVATE -Wall -Wextra)
