# Builds test images through the image linker (needs the board library and the script).
add_library(zarvoth_image_build STATIC ${CMAKE_CURRENT_LIST_DIR}/image_build.cpp)
target_include_directories(zarvoth_image_build PUBLIC ${CMAKE_CURRENT_LIST_DIR} PRIVATE ${CMAKE_SOURCE_DIR}/boot)
target_compile_definitions(zarvoth_image_build PRIVATE ${ZARVOTH_TEST_DEFS})
# Public: the tests that link images also run the tools as programs.
target_link_libraries(zarvoth_image_build PUBLIC zarvoth_run_program PRIVATE zarvoth_tool_common)
add_dependencies(zarvoth_image_build mkimage board)
