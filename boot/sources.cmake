# The boot sequence's sources, shared by the host build and the board build.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/lzma_sdk.cmake)
set(BOOT_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/boot_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boot_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/payload_header.cpp
)
# The decoding step and the LZMA SDK decoder it drives.
set(BOOT_DECODE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/decompress.cpp
  ${LZMA_SDK_DIR}/LzmaDec.c
)
set(BOOT_BOARD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/startup.S
  ${CMAKE_CURRENT_LIST_DIR}/hw_board.cpp
  ${CMAKE_CURRENT_LIST_DIR}/freestanding.cpp
)
