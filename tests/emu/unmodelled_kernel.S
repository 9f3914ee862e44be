// A kernel for boot-sim's report after the entry: at once it touches an address that the
// simulator does not model, the SoC's reset registers at 0xb8060000 (physical 0x18060000),
// as a real kernel soon touches the board's devices. a0, which the loader passes through from
// boot-sim's --a0, picks the access: 0 a load, 1 a store, anything else a jump (a fetch).
#define UNMODELLED 0xb8060000

        .set    noreorder
        .text
        .globl  _start
_start:
        lui     $t0, %hi(UNMODELLED)
        beq     $a0, $zero, load
        addiu   $t1, $zero, 1           // delay slot
        beq     $a0, $t1, store
        nop                             // delay slot
        jr      $t0                     // fetch
        nop                             // delay slot
load:
        lw      $t2, 0($t0)
        b       .
        nop                             // delay slot
store:
        sw      $zero, 0($t0)
        b       .
        nop                             // delay slot
