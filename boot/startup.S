// Entry code, at the image's first byte. Runs without a stack at whatever address the boot
// monitor put the image (normally 0x80060000): sets the control registers, copies the image
// to its link address, makes the copy visible to instruction fetch, clears the boot record,
// sets the boot stack and jumps to boot_main at its link address.
//
// Registers: a0..a3 carry the boot arguments through untouched; only temporaries (t0..t6),
// ra (once, by the bal) and sp (once) are written. No global pointer is used. Until the
// final jump every transfer is PC-relative; link addresses are used only as data.
#include "memory_map.h"

// Coprocessor 0 registers, select 0.
#define CP0_COUNT    $9
#define CP0_COMPARE  $11
#define CP0_STATUS   $12
#define CP0_CAUSE    $13
#define CP0_CONFIG   $16
#define CP0_WATCHLO  $18
#define CP0_WATCHHI  $19

#define STATUS_SET   0x1000001f  // CU0, and bits 4..0 so that the xor below clears them
#define STATUS_CLEAR 0x0000001f  // KSU, ERL, EXL, IE: kernel mode, interrupts off
#define CONFIG_K0_CACHEABLE 3    // KSEG0 cacheable, non-coherent, write-back

#define HIT_WRITEBACK_INV_D 0x15
#define HIT_INVALIDATE_I    0x10

// Exact instruction sequences matter here (barriers, delay slots, register use).
        .set    noreorder
        .set    noat

        .section .entry, "ax", @progbits
        .globl  startup
        .type   startup, @function
        .ent    startup
startup:
        // Control registers, in this order.
        mtc0    $zero, CP0_WATCHLO
        mtc0    $zero, CP0_WATCHHI
        mtc0    $zero, CP0_CAUSE
        mfc0    $t0, CP0_STATUS
        lui     $t1, %hi(STATUS_SET)
        ori     $t1, $t1, %lo(STATUS_SET)
        or      $t0, $t0, $t1
        xori    $t0, $t0, STATUS_CLEAR
        mtc0    $t0, CP0_STATUS
        ehb                             // Status write must take effect before we go on
        mfc0    $t0, CP0_CONFIG
        addiu   $t1, $zero, -8          // keep every Config bit but K0
        and     $t0, $t0, $t1
        ori     $t0, $t0, CONFIG_K0_CACHEABLE
        mtc0    $t0, CP0_CONFIG
        nop
        mtc0    $zero, CP0_COUNT
        mtc0    $zero, CP0_COMPARE
        ehb                             // clears the hazards of the writes above

        // Run-address test: ra = where the anchor runs, t0 = where it is linked.
        lui     $t0, %hi(anchor)
        addiu   $t0, $t0, %lo(anchor)
        bal     anchor
        nop                             // delay slot
anchor:
        subu    $t1, $ra, $t0           // displacement: run address - link address
        beq     $t1, $zero, clear_bss   // already at the link address: no copy
        nop                             // delay slot

        // Relocation copy, ascending, word by word, up to _bss_start (a multiple of 32), so
        // that the write-back below covers whole lines.
        lui     $t2, %hi(LINK_ADDRESS)  // destination
        addiu   $t2, $t2, %lo(LINK_ADDRESS)
        addu    $t3, $t2, $t1           // source: the image's first byte where it runs
        lui     $t4, %hi(_bss_start)    // end
        addiu   $t4, $t4, %lo(_bss_start)
copy:
        lw      $t5, 0($t3)
        sw      $t5, 0($t2)
        addiu   $t2, $t2, 4
        slt     $t6, $t2, $t4           // signed: the whole range lies above 0x80000000
        bne     $t6, $zero, copy
        addiu   $t3, $t3, 4             // delay slot: next source word

        // Relocation write-back: push each copied line out of the D-cache and drop any stale
        // I-cache line, so that instruction fetch sees the copy.
        lui     $t2, %hi(LINK_ADDRESS)
        addiu   $t2, $t2, %lo(LINK_ADDRESS)
        addiu   $t5, $zero, -CACHE_LINE_SIZE
        and     $t2, $t2, $t5           // first line
        and     $t4, $t4, $t5           // end line (not included)
writeback:
        beq     $t2, $t4, writeback_done
        nop                             // delay slot
        cache   HIT_WRITEBACK_INV_D, 0($t2)
        cache   HIT_INVALIDATE_I, 0($t2)
        b       writeback
        addiu   $t2, $t2, CACHE_LINE_SIZE  // delay slot: next line
writeback_done:
        sync                            // the write-backs complete before we run the copy

        // Clear the boot record, on every entry.
clear_bss:
        lui     $t2, %hi(_bss_start)
        addiu   $t2, $t2, %lo(_bss_start)
        lui     $t4, %hi(_bss_end)
        addiu   $t4, $t4, %lo(_bss_end)
bss:
        beq     $t2, $t4, bss_done
        nop                             // delay slot
        sw      $zero, 0($t2)
        b       bss
        addiu   $t2, $t2, 4             // delay slot
bss_done:

        // Boot stack: sp written once, 16 bytes below the top.
        lui     $t0, %hi(_stack_top - STACK_TOP_GAP)
        addiu   $sp, $t0, %lo(_stack_top - STACK_TOP_GAP)

        // Enter boot_main at its link address: the first absolute transfer.
        lui     $t0, %hi(boot_main)
        addiu   $t0, $t0, %lo(boot_main)
        jr      $t0
        nop                             // delay slot
        .end    startup
        .size   startup, . - startup
