# The console's sources, shared by the host build and the board build.
set(CONSOLE_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/uart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format_number.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lp_print.cpp
)
# The board's UART registers, and console_printf, which relies on the board's calling
# convention to find its words laid out in memory (host builds link a stand-in, tests/fakes).
set(CONSOLE_BOARD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/uart_board.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_printf_board.cpp
)
