# The spin loops of spin_wait: each polls a word of RAM that only the root
# counter's interrupt handler changes, until it differs from the value the
# caller saw, and answers the new value. Every pass loads the same word and
# sets its registers from it alone, stores nothing and calls nothing.
    .set noreorder
    .set noat

# uint32_t spin_one_block(const volatile uint32_t *word, uint32_t seen):
# one block that branches back to itself.
    .section .text.spin_one_block, "ax"
    .globl spin_one_block
    .type spin_one_block, @function
spin_one_block:
1:  lw      $v0, 0($a0)
    nop
    beq     $v0, $a1, 1b
    nop
    jr      $ra
    nop
    .size spin_one_block, . - spin_one_block

# uint32_t spin_two_blocks(const volatile uint32_t *word, uint32_t seen):
# two blocks, the load's register tested in both and its bits in another
# register, the way out in each.
    .section .text.spin_two_blocks, "ax"
    .globl spin_two_blocks
    .type spin_two_blocks, @function
spin_two_blocks:
    b       2f
    nop
1:  andi    $t1, $v0, 0xFF
    bne     $v0, $a1, 3f
    addiu   $t2, $t1, 1
2:  lw      $v0, 0($a0)
    nop
    beq     $v0, $a1, 1b
    nop
3:  jr      $ra
    nop
    .size spin_two_blocks, . - spin_two_blocks
