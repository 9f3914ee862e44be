# Cross toolchain for the board: big-endian MIPS32r2, bare metal, no libc.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_C_COMPILER mips-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mips-linux-gnu-g++)
set(CMAKE_ASM_COMPILER mips-linux-gnu-gcc)
set(CMAKE_AR mips-linux-gnu-ar)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(ZARVOTH_MIPS_FLAGS "-march=mips32r2 -EB -mno-abicalls -fno-pic -G 0 -msoft-float -ffreestanding -nostdlib -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${ZARVOTH_MIPS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ZARVOTH_MIPS_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit")
set(CMAKE_ASM_FLAGS_INIT "-march=mips32r2 -EB -mno-abicalls -fno-pic -G 0 -msoft-float")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
