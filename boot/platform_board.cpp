// The board's fixed addresses: symbols of the linker script, taken by address only.
#include "platform.h"

extern "C" const uint8_t _payload_start[];
extern "C" const uint8_t _payload_end[];
extern "C" uint8_t _kernel_area[];
extern "C" uint32_t _stack_top[];

const uint8_t* platform_payload_start() { return _payload_start; }
const uint8_t* platform_payload_end() { return _payload_end; }
uint8_t* platform_kernel_area() { return _kernel_area; }
uint32_t* platform_workspace() { return _stack_top; }
