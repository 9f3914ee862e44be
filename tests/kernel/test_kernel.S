// Test kernel: placed first in a payload and entered at 0x80060000. At its first instruction
// it records what it received in the report block at KERNEL_REPORT (a magic word, a0..a3, sp,
// CP0 Status, Config and Cause), then stops in a branch to itself.
#include "memory_map.h"

#define KERNEL_REPORT_OFFSET 0x100           // report block, inside the kernel's own bytes
#define KERNEL_REPORT_MAGIC  0x5a4b5250      // "ZKRP": written last, so a report is whole

        .set    noreorder
        .set    noat
        .section .text, "ax", @progbits
        .globl  _start
_start:
        lui     $t0, %hi(KERNEL_ADDRESS + KERNEL_REPORT_OFFSET)
        addiu   $t0, $t0, %lo(KERNEL_ADDRESS + KERNEL_REPORT_OFFSET)
        sw      $a0, 4($t0)
        sw      $a1, 8($t0)
        sw      $a2, 12($t0)
        sw      $a3, 16($t0)
        sw      $sp, 20($t0)
        mfc0    $t1, $12                    // Status
        sw      $t1, 24($t0)
        mfc0    $t1, $16                    // Config
        sw      $t1, 28($t0)
        mfc0    $t1, $13                    // Cause
        sw      $t1, 32($t0)
        lui     $t1, %hi(KERNEL_REPORT_MAGIC)
        ori     $t1, $t1, %lo(KERNEL_REPORT_MAGIC)
        sw      $t1, 0($t0)
stop:
        b       stop
        nop

        .org    KERNEL_REPORT_OFFSET
report:
        .space  36
