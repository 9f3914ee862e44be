# The rig's own tests, on tiny programs cross-assembled here and linked at the link address.
find_program(ZARVOTH_MIPS_GCC mips-linux-gnu-gcc REQUIRED)
include(${CMAKE_SOURCE_DIR}/cmake/memory_map.cmake)
zarvoth_memory_map(LINK_ADDRESS link_address)
set(rig_programs_src ${CMAKE_CURRENT_SOURCE_DIR}/rig_programs.S)
set(rig_programs_elf ${CMAKE_CURRENT_BINARY_DIR}/rig_programs.elf)
add_custom_command(OUTPUT ${rig_programs_elf}
  COMMAND ${ZARVOTH_MIPS_GCC} -march=mips32r2 -EB -mno-abicalls -fno-pic -G 0 -nostdlib -static -no-pie
          -I${CMAKE_SOURCE_DIR}/boot -Wl,-Ttext=${link_address} -Wl,-e,image -Wl,--build-id=none
          -o ${rig_programs_elf} ${rig_programs_src}
  DEPENDS ${rig_programs_src} ${CMAKE_SOURCE_DIR}/boot/memory_map.h
  COMMENT "Assembling the rig's test programs")
add_custom_target(rig_programs DEPENDS ${rig_programs_elf})

add_executable(rig_test ${CMAKE_CURRENT_SOURCE_DIR}/rig_test.cpp)
add_dependencies(rig_test rig_programs)
target_compile_definitions(rig_test PRIVATE RIG_PROGRAMS="${rig_programs_elf}")
target_link_libraries(rig_test PRIVATE zarvoth_rig zarvoth_test_show GTest::gtest_main)
gtest_discover_tests(rig_test PROPERTIES LABELS emu)

# boot-sim as a program, on the build's image and on images linked here.
add_executable(rig_boot_sim_test ${CMAKE_CURRENT_SOURCE_DIR}/rig_boot_sim_test.cpp)
add_dependencies(rig_boot_sim_test boot-sim image)
target_compile_definitions(rig_boot_sim_test PRIVATE ${ZARVOTH_TEST_DEFS} BOOT_SIM="$<TARGET_FILE:boot-sim>")
target_link_libraries(rig_boot_sim_test PRIVATE zarvoth_rig zarvoth_image_build zarvoth_console_rows GTest::gtest_main)
gtest_discover_tests(rig_boot_sim_test PROPERTIES LABELS emu)
