# The long straight-line block of slice_irq: root counter 2 restarts at the
# mode store, two instructions (a branch and its delay slot) lead into the
# block, and the block is 200 one-cycle additions, then a branch to its
# end. With the target k + 2 the counter fires k cycles into the block:
# during the cycle of instruction k - 1, so a check before each instruction
# takes it at instruction k; translated code takes it at the block's end.
    .set noreorder
    .set noat

#define TIMER2 0x1F801120   /* root counter 2: count +0, mode +4, target +8 */

# uint32_t slice_probe(uint32_t mode, uint32_t target): the counter's target
# and mode set, then the block; answers the block's sum (200).
    .section .text.slice_probe, "ax"
    .globl slice_probe
    .type slice_probe, @function
slice_probe:
    lui     $t9, %hi(TIMER2)
    sw      $a1, %lo(TIMER2) + 8($t9)
    move    $v0, $zero
    sw      $a0, %lo(TIMER2) + 4($t9)   # the count restarts at 0 here
    b       slice_block
    nop
    .globl slice_block
slice_block:
    .rept 200
    addiu   $v0, $v0, 1
    .endr
    b       slice_block_end
    nop
    .globl slice_block_end
slice_block_end:
    jr      $ra
    nop
    .size slice_probe, . - slice_probe
