# The boot sequence's sources, shared by the host build and the board build.
set(BOOT_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/boot_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boot_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/payload_header.cpp
)
# The decoding step and the LZMA SDK decoder it drives.
set(BOOT_DECODE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/decompress.cpp
  /usr/include/lzma/LzmaDec.c
)
set(BOOT_BOARD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/startup.S
  ${CMAKE_CURRENT_LIST_DIR}/hw_board.cpp
  ${CMAKE_CURRENT_LIST_DIR}/freestanding.cpp
)
set(LZMA_SDK_DIR /usr/include/lzma)
