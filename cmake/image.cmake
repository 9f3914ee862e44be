# The board build (cross-compiled in its own tree) and the image linked from it.
include(ExternalProject)

set(ZARVOTH_BOARD_DIR ${CMAKE_BINARY_DIR}/board)
set(ZARVOTH_LOADER_LIB ${ZARVOTH_BOARD_DIR}/libloader.a)
set(ZARVOTH_LOADER_LDS ${ZARVOTH_BOARD_DIR}/loader.ld)
set(ZARVOTH_TEST_KERNEL ${ZARVOTH_BOARD_DIR}/test_kernel/test_kernel.bin)

ExternalProject_Add(board
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/target
  BINARY_DIR ${ZARVOTH_BOARD_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mips32r2-be.cmake
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${ZARVOTH_LOADER_LIB} ${ZARVOTH_LOADER_LDS} ${ZARVOTH_TEST_KERNEL})

# The payload: a ready stream, a kernel compressed here, or the demo kernel (the test
# kernel, which reports what it received, followed by real MIPS code as bulk).
if(ZARVOTH_PAYLOAD)
  set(payload ${ZARVOTH_PAYLOAD})
  set(payload_deps ${ZARVOTH_PAYLOAD})
else()
  set(payload ${CMAKE_BINARY_DIR}/payload.lzma)
  if(ZARVOTH_KERNEL)
    set(kernel ${ZARVOTH_KERNEL})
    set(kernel_deps ${ZARVOTH_KERNEL})
  else()
    set(kernel ${CMAKE_BINARY_DIR}/demo-kernel.bin)
    set(kernel_deps ${kernel})
    add_custom_command(OUTPUT ${kernel}
      COMMAND ${CMAKE_SOURCE_DIR}/tools/make-kernel --head ${ZARVOTH_TEST_KERNEL} ${kernel} 262144
      DEPENDS board ${CMAKE_SOURCE_DIR}/tools/make-kernel
      COMMENT "Demo kernel: the test kernel, then MIPS code, 256 KiB in all")
  endif()
  add_custom_command(OUTPUT ${payload}
    COMMAND lzma-pack --lc ${ZARVOTH_LC} --lp ${ZARVOTH_LP} --pb ${ZARVOTH_PB} ${kernel} ${payload}
    DEPENDS lzma-pack ${kernel_deps}
    COMMENT "Compressing the kernel into an LZMA-alone payload")
  set(payload_deps ${payload})
endif()

set(image_outputs ${CMAKE_BINARY_DIR}/loader.bin ${CMAKE_BINARY_DIR}/loader.elf
                  ${CMAKE_BINARY_DIR}/loader-linked.elf ${CMAKE_BINARY_DIR}/loader.map)
add_custom_command(OUTPUT ${image_outputs}
  COMMAND mkimage --lib ${ZARVOTH_LOADER_LIB} --script ${ZARVOTH_LOADER_LDS}
          --payload ${payload} --out-dir ${CMAKE_BINARY_DIR}
  DEPENDS mkimage board ${ZARVOTH_LOADER_LIB} ${ZARVOTH_LOADER_LDS} ${payload_deps}
  COMMENT "Linking the image")
add_custom_target(image ALL DEPENDS ${image_outputs})
