# The console's sources, shared by the host build and the board build.
set(CONSOLE_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/uart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format_number.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lp_print.cpp
)
set(CONSOLE_BOARD_SOURCES ${CMAKE_CURRENT_LIST_DIR}/uart_board.cpp)
