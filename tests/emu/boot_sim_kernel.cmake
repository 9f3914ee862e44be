# boot-sim once the kernel runs, with a kernel that touches what the simulator does not model
# (cross-assembled here and linked at the kernel address, as the test kernel is).
find_program(ZARVOTH_MIPS_GCC mips-linux-gnu-gcc REQUIRED)
find_program(ZARVOTH_MIPS_OBJCOPY mips-linux-gnu-objcopy REQUIRED)
include(${CMAKE_SOURCE_DIR}/cmake/memory_map.cmake)
zarvoth_memory_map(KERNEL_ADDRESS kernel_address)
set(unmodelled_src ${CMAKE_CURRENT_SOURCE_DIR}/unmodelled_kernel.S)
set(unmodelled_elf ${CMAKE_CURRENT_BINARY_DIR}/unmodelled_kernel.elf)
set(unmodelled_bin ${CMAKE_CURRENT_BINARY_DIR}/unmodelled_kernel.bin)
add_custom_command(OUTPUT ${unmodelled_elf} ${unmodelled_bin}
  COMMAND ${ZARVOTH_MIPS_GCC} -march=mips32r2 -EB -mno-abicalls -fno-pic -G 0 -nostdlib -static -no-pie
          -Wl,-Ttext=${kernel_address} -Wl,-e,_start -Wl,--build-id=none -o ${unmodelled_elf} ${unmodelled_src}
  COMMAND ${ZARVOTH_MIPS_OBJCOPY} -O binary -j .text ${unmodelled_elf} ${unmodelled_bin}
  DEPENDS ${unmodelled_src}
  COMMENT "Assembling the kernel that touches an unmodelled address")
add_custom_target(unmodelled_kernel DEPENDS ${unmodelled_elf} ${unmodelled_bin})

add_executable(boot_sim_kernel_test ${CMAKE_CURRENT_SOURCE_DIR}/boot_sim_kernel_test.cpp)
add_dependencies(boot_sim_kernel_test boot-sim unmodelled_kernel)
target_compile_definitions(boot_sim_kernel_test PRIVATE ${ZARVOTH_TEST_DEFS} BOOT_SIM="$<TARGET_FILE:boot-sim>"
  UNMODELLED_KERNEL_ELF="${unmodelled_elf}" UNMODELLED_KERNEL_BIN="${unmodelled_bin}")
target_link_libraries(boot_sim_kernel_test PRIVATE zarvoth_rig zarvoth_image_build zarvoth_console_rows lzma_alone GTest::gtest_main)
gtest_discover_tests(boot_sim_kernel_test PROPERTIES LABELS emu)
