# The boot sequence's sources, shared by the host build and the board build.
set(LZMA_SDK_DIR /usr/include/lzma)  # the LZMA SDK's C sources, from Debian's lzma-dev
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
