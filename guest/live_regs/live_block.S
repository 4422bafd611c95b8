# live_probe: one function that holds values in nineteen registers across
# each kind of call that leaves translated code: loads and stores of I/O
# registers (the bus's callbacks), two system calls (exceptions), and a long
# block that root counter 2 interrupts (translated code takes it at the
# block's end; under precise slices inside the block, which the handler's
# return leaves by a long jump). The registers are seeded from a0 and
# folded into the answer at the end.
    .set noreorder
    .set noat

#define IO 0x1F80   /* upper half of the I/O registers */

# uint32_t live_probe(uint32_t seed, uint32_t mode, uint32_t target):
# root counter 2's target and mode set (the count restarts at the mode
# store) right before the long block.
    .section .text.live_probe, "ax"
    .globl live_probe
    .type live_probe, @function
live_probe:
    addiu   $sp, $sp, -48
    sw      $s0, 0($sp)
    sw      $s1, 4($sp)
    sw      $s2, 8($sp)
    sw      $s3, 12($sp)
    sw      $s4, 16($sp)
    sw      $s5, 20($sp)
    sw      $s6, 24($sp)
    sw      $s7, 28($sp)
    sw      $fp, 32($sp)
    sw      $ra, 36($sp)
    move    $s7, $a1
    move    $fp, $a2
    addiu   $t0, $a0, 1
    sll     $t1, $t0, 3
    xor     $t1, $t1, $a0
    addiu   $t2, $t1, 0x123
    sll     $t3, $t2, 5
    xor     $t3, $t3, $t0
    addiu   $t4, $t3, -77
    sll     $t5, $t4, 2
    xor     $t5, $t5, $t1
    addiu   $t6, $t5, 0x3141
    sll     $t7, $t6, 7
    xor     $t7, $t7, $t2
    addiu   $t8, $t7, 0x59
    sll     $t9, $t8, 1
    xor     $t9, $t9, $t3
    addiu   $s0, $t9, 0x265
    xor     $s1, $s0, $t4
    addiu   $s2, $s1, 0x358
    xor     $s3, $s2, $t5
    addiu   $s4, $s3, 0x979
    xor     $s5, $s4, $t6
    addiu   $s6, $s5, 0x323
    xor     $v1, $s6, $t7
    addiu   $a3, $v1, 0x846

    # The bus: I_MASK read and written back unchanged, a store to root
    # counter 1's target (no interrupt of its own is enabled).
    lui     $at, IO
    lw      $v0, 0x1074($at)
    nop
    sw      $v0, 0x1074($at)
    sw      $t5, 0x1118($at)
    addu    $t0, $t0, $v0
    xor     $s0, $s0, $t0

    # Exceptions: a system call each way (interrupts off, then on again).
    li      $a0, 1
    syscall
    addiu   $t1, $t1, 5
    li      $a0, 2
    syscall
    xor     $s1, $s1, $t1

    # The interrupt: due inside the long block.
    lui     $at, IO
    sw      $fp, 0x1128($at)
    sw      $s7, 0x1124($at)
    b       live_block
    nop
    .globl live_block
live_block:
    .rept 100
    addu    $t0, $t0, $t1
    xor     $t2, $t2, $t0
    .endr
    b       live_block_end
    nop
    .globl live_block_end
live_block_end:
    addu    $v0, $t0, $t1
    xor     $v0, $v0, $t2
    addu    $v0, $v0, $t3
    xor     $v0, $v0, $t4
    addu    $v0, $v0, $t5
    xor     $v0, $v0, $t6
    addu    $v0, $v0, $t7
    xor     $v0, $v0, $t8
    addu    $v0, $v0, $t9
    xor     $v0, $v0, $s0
    addu    $v0, $v0, $s1
    xor     $v0, $v0, $s2
    addu    $v0, $v0, $s3
    xor     $v0, $v0, $s4
    addu    $v0, $v0, $s5
    xor     $v0, $v0, $s6
    addu    $v0, $v0, $v1
    xor     $v0, $v0, $a3
    lw      $s0, 0($sp)
    lw      $s1, 4($sp)
    lw      $s2, 8($sp)
    lw      $s3, 12($sp)
    lw      $s4, 16($sp)
    lw      $s5, 20($sp)
    lw      $s6, 24($sp)
    lw      $s7, 28($sp)
    lw      $fp, 32($sp)
    lw      $ra, 36($sp)
    jr      $ra
    addiu   $sp, $sp, 48
    .size live_probe, . - live_probe
