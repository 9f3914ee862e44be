# Host tests of the serial console.
#
# console_line_test: the console as built (zarvoth_console) over the UART fake: register
# accesses, the bytes on the line, the fatal stop.
# console_engine_test: lp_Print and format_number without uart.cpp, so that the test's own
# console_write sees every piece; built with AddressSanitizer where the compiler has it, so
# that any byte stored or read outside the format buffer or a field fails the test.
include(CheckCXXSourceCompiles)
include(${CMAKE_SOURCE_DIR}/console/sources.cmake)

add_executable(console_line_test console_line_test.cpp)
target_link_libraries(console_line_test PRIVATE zarvoth_fakes zarvoth_console_rows GTest::gtest_main)
gtest_discover_tests(console_line_test)

set(CMAKE_REQUIRED_FLAGS "-fsanitize=address,undefined")
set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=address,undefined")
check_cxx_source_compiles("int main() { return 0; }" ZARVOTH_HAVE_SANITIZERS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

add_library(zarvoth_console_engine STATIC ${CONSOLE_ENGINE_SOURCES})
target_include_directories(zarvoth_console_engine PUBLIC ${CMAKE_SOURCE_DIR}/console ${CMAKE_SOURCE_DIR}/boot)

add_executable(console_engine_test console_engine_test.cpp ${CMAKE_SOURCE_DIR}/tests/fakes/console_printf_host.cpp)
target_link_libraries(console_engine_test PRIVATE zarvoth_console_engine zarvoth_console_rows GTest::gtest_main)
if(ZARVOTH_HAVE_SANITIZERS)
  set(sanitize -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(zarvoth_console_engine PRIVATE ${sanitize})
  target_compile_options(console_engine_test PRIVATE ${sanitize})
  target_link_options(console_engine_test PRIVATE ${sanitize})
  target_compile_definitions(console_engine_test PRIVATE ZARVOTH_SANITIZED=1)
endif()
gtest_discover_tests(console_engine_test)
