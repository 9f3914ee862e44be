// Tiny programs for the rig's own tests, linked as one image at the link address. The first
// instruction jumps through t9, so a test picks the program by setting t9 (at the run
// address it boots at) and leaves the rest to the program.
#include "memory_map.h"

#define LSR 0x14
#define THRE 0x20

        .set    noreorder
        .set    noat
        .text
        .globl  image
image:
        jr      $t9
        nop

// Prints "ok\n" polling LSR before each store; s0 counts the LSR loads. Ends in `halt`.
        .globl  uart_polled
uart_polled:
        lui     $t0, %hi(UART_BASE)
        lui     $t1, %hi(text)
        addiu   $t1, $t1, %lo(text)
        move    $s0, $zero
next_char:
        lbu     $t2, 0($t1)
        beq     $t2, $zero, halt
        nop
poll:
        lw      $t3, LSR($t0)
        addiu   $s0, $s0, 1
        andi    $t3, $t3, THRE
        beq     $t3, $zero, poll
        nop
        sw      $t2, 0($t0)
        b       next_char
        addiu   $t1, $t1, 1             // delay slot

        .globl  halt
halt:
        b       halt
        nop

// Two THR stores without polling, then accesses that a driver must never make.
        .globl  uart_unpolled
uart_unpolled:
        lui     $t0, %hi(UART_BASE)
        addiu   $t2, $zero, 'A'
        sw      $t2, 0($t0)
        sw      $t2, 0($t0)
        lbu     $t3, LSR + 3($t0)       // the LSR's low byte, but not a word load
        lw      $t3, 0($t0)             // a load of THR
        sh      $t2, 0($t0)             // a halfword store to THR
        sw      $t2, 8($t0)             // a register the loader has no business with
        b       halt
        nop

// Other loops that never leave, and one that only looks like them.
        .globl  halt_jump
halt_jump:
        j       halt_jump
        nop
        .globl  halt_padded
halt_padded:
        nop
        ehb
        b       halt_padded
        nop
        .globl  spin
spin:
        b       spin
        addiu   $t0, $t0, 1             // delay slot: the loop has an effect, so it is no halt

// Stops before `stop_here` runs: v0 is 2 there, 102 after it.
        .globl  count
count:
        addiu   $v0, $zero, 1
        addiu   $v0, $v0, 1
        .globl  stop_here
stop_here:
        addiu   $v0, $v0, 100
        b       halt
        nop

// Faults: a fetch from unmapped memory, and an exception.
        .globl  fetch_unmapped
fetch_unmapped:
        lui     $t0, 0x9f00
        jr      $t0
        nop
        .globl  breakpoint
breakpoint:
        break
        nop

// Config reads: s0 = Config as first read, s1 after writing K0 = 3.
        .globl  config_read
config_read:
        mfc0    $t0, $16
        move    $s0, $t0
        addiu   $t1, $zero, -8
        and     $t0, $t0, $t1
        ori     $t0, $t0, 3
        mtc0    $t0, $16
        nop
        mfc0    $s1, $16
        nop
        b       halt
        nop

// Records at the run address, then at the link address, then a jump to the kernel address
// (where the first copy's `image` sends it round again through t9).
        .globl  records
records:
        lui     $t1, 0x8123
        ori     $t1, $t1, 0x4560
        cache   0x15, 0x20($t1)
        cache   0x10, -4($t1)
        sync
        mtc0    $t1, $14                // EPC: a harmless register to write
        mtc0    $zero, $16, 2
        lui     $t0, %hi(records_link)
        addiu   $t0, $t0, %lo(records_link)
        jr      $t0
        nop
records_link:
        cache   0x15, 0($t1)
        sync
        mtc0    $zero, $14
        lui     $t0, %hi(KERNEL_ADDRESS)
        jr      $t0
        nop

// Stores around a watched word range: one byte, one word inside; one word on either side.
        .globl  stores
stores:
        lui     $t0, 0x8010
        sw      $t0, 0xfc($t0)
        sb      $t0, 0x103($t0)
        sw      $t0, 0x104($t0)
        sw      $t0, 0x108($t0)
        b       halt
        nop

// Functions for calls: v0 = a0 + a1 + a2 + a3, and the sum of a1 words at a0.
        .globl  add4
add4:
        addu    $v0, $a0, $a1
        addu    $v0, $v0, $a2
        jr      $ra
        addu    $v0, $v0, $a3           // delay slot
        .globl  sum_words
sum_words:
        addiu   $sp, $sp, -8            // a frame, to show that the stack works
        sw      $a1, 4($sp)
        move    $v0, $zero
sum_next:
        beq     $a1, $zero, sum_done
        nop
sum_add:
        lw      $t0, 0($a0)
        addu    $v0, $v0, $t0
        addiu   $a0, $a0, 4
        b       sum_next
        addiu   $a1, $a1, -1            // delay slot
sum_done:
        lw      $a1, 4($sp)
        jr      $ra
        addiu   $sp, $sp, 8             // delay slot

        .align  2
text:
        .asciz  "ok\n"
