// Stand-in main sequence until the boot steps land: records the kernel address and halts.
#include <cstdint>

#include "boot_record.h"
#include "hw.h"
#include "platform.h"

extern "C" [[noreturn]] void boot_main(uint32_t, uint32_t, uint32_t, uint32_t) {
    boot_record.kernel_address = platform_kernel_area();
    hw_halt();
}
