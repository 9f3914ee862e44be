# The console's sources, shared by the host build and the board build.
# The format engine alone: what the host tests and the fuzz target run with a console_write
# of their own.
set(CONSOLE_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/format_number.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lp_print.cpp
)
set(CONSOLE_LOGIC_SOURCES ${CONSOLE_ENGINE_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/uart.cpp)
# The board's UART registers, and console_printf, which relies on the board's calling
# convention to find its words laid out in memory (host builds link a stand-in, tests/fakes).
set(CONSOLE_BOARD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/uart_board.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_printf_board.cpp
)
