# The LZMA symbol writer for crafted decoder tests.
add_library(lzma_symbols STATIC ${CMAKE_CURRENT_LIST_DIR}/lzma_symbols.cpp)
target_include_directories(lzma_symbols PUBLIC ${CMAKE_CURRENT_LIST_DIR})
