# How tests show words and bytes in their failure messages.
add_library(zarvoth_test_show STATIC ${CMAKE_CURRENT_LIST_DIR}/show.cpp)
target_include_directories(zarvoth_test_show PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zarvoth_test_show PUBLIC GTest::gtest)
