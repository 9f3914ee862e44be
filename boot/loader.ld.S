/* The image's link layout: code (startup first), strings, payload; then, taking no bytes in
   the image, the boot record, the boot stack and the decoder workspace. See memory_map.h. */
#include "memory_map.h"

OUTPUT_ARCH(mips)
ENTRY(startup)

SECTIONS
{
    . = LINK_ADDRESS;
    .text : {
        KEEP(*(.entry))                 /* startup: the image's first byte */
        *(.text .text.*)
        _code_end = .;                  /* end of the code, start of the strings */
    }
    .rodata : { *(.rodata .rodata.*) }  /* the read-only strings */
    .payload ALIGN(4) : {
        _payload_start = .;             /* the LZMA-alone header's first byte */
        KEEP(*(.payload))
        _payload_end = .;               /* one past the payload's last byte: the image's end */
    }
    .data : { *(.data .data.* .sdata .sdata.*) }
    .bss ALIGN(CACHE_LINE_SIZE) (NOLOAD) : {
        _bss_start = .;                 /* the boot record */
        *(.bss .bss.* .sbss .sbss.* COMMON)
        _bss_end = .;
    }
    _stack_top = _bss_end + BOOT_STACK_SIZE;   /* boot stack below, decoder counters above */
    _kernel_area = KERNEL_ADDRESS;             /* decoder output, kernel entry */

    /DISCARD/ : {
        *(.MIPS.abiflags) *(.reginfo) *(.gnu.attributes) *(.comment) *(.eh_frame*)
        *(.pdr) *(.note*) *(.mdebug*) *(.gnu_debuglink)
    }
}

ASSERT(_bss_end - _bss_start == BOOT_RECORD_SIZE, "error: the boot record must be eight words")
ASSERT(SIZEOF(.data) == 0, "error: the image holds no writable data")
ASSERT(_bss_start - LINK_ADDRESS <= KERNEL_SIZE_MAX, "error: image too large for the relocation copy from the load address")
