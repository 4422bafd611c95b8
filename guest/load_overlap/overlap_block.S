# The load-timing model's cases in straight blocks of code, for the
# differential test: translated code works a block's cycle steps out in
# advance where it starts with no load outstanding, and hands over to the
# steps one by one at an I/O load or store, a fetch that misses, or an
# instruction it does not take. Each probe's result folds what it loaded.
    .set noreorder
    .set noat

#define IO 0x1F80   /* upper half of the I/O registers */

# uint32_t overlap_loads(const uint32_t *buf): loads to one register back to
# back, a load to r0, loaded values used at once, after one, two and five
# instructions, and never; signed and unsigned bytes and halves.
    .section .text.overlap_loads, "ax"
    .globl overlap_loads
    .type overlap_loads, @function
overlap_loads:
    lw      $t0, 0($a0)
    lw      $t0, 4($a0)
    lw      $zero, 8($a0)
    addu    $v0, $t0, $zero
    lw      $t1, 12($a0)
    nop
    nop
    addu    $v0, $v0, $t1
    lw      $t2, 16($a0)
    lw      $t3, 20($a0)
    addu    $v0, $v0, $t3
    addu    $v0, $v0, $t2
    lb      $t4, 24($a0)
    lbu     $t5, 25($a0)
    lh      $t6, 26($a0)
    lhu     $t7, 28($a0)
    sll     $t8, $v0, 1
    xor     $t8, $t8, $a0
    addiu   $t8, $t8, 7
    subu    $t8, $t8, $t5
    addu    $v0, $v0, $t4
    addu    $v0, $v0, $t6
    addu    $v0, $v0, $t7
    lw      $t9, 0($a0)
    beq     $t9, $zero, 1f
    addu    $v0, $v0, $t8
    xori    $v0, $v0, 0x55
1:  lw      $t1, 4($a0)          # still outstanding at the block end
    bne     $t1, $zero, 2f
    nop
    addiu   $v0, $v0, 1
2:  lw      $t2, 8($a0)
    sltu    $t3, $v0, $t2
    jr      $ra
    lw      $v1, 12($a0)         # a load in the return's delay slot
    .size overlap_loads, . - overlap_loads

# uint32_t overlap_io(uint32_t *buf): RAM loads around a read of root counter
# 2 (whose count is the clock's), a store to I_STAT that changes nothing (ones
# acknowledge nothing), RAM and scratchpad stores, a multiply whose result
# is read after loads.
    .section .text.overlap_io, "ax"
    .globl overlap_io
    .type overlap_io, @function
overlap_io:
    lui     $t8, IO
    lw      $t0, 0($a0)
    lw      $t1, 0x1120($t8)     # root counter 2's count
    lw      $t2, 4($a0)
    addu    $v0, $t0, $t1
    addiu   $t9, $zero, -1
    lw      $t3, 8($a0)
    sw      $t9, 0x1070($t8)     # I_STAT
    addu    $v0, $v0, $t3
    sw      $v0, 16($a0)
    lui     $t7, 0x1F80
    sw      $t2, 0x100($t7)      # the scratchpad
    lw      $t4, 0x100($t7)
    mult    $t0, $t2
    lw      $t5, 12($a0)
    lh      $t6, 0x1120($t8)
    addu    $v0, $v0, $t4
    mflo    $t3
    addu    $v0, $v0, $t5
    addu    $v0, $v0, $t6
    sb      $t3, 20($a0)
    jr      $ra
    addu    $v0, $v0, $t3
    .size overlap_io, . - overlap_io

# uint32_t overlap_lines(uint32_t *buf) and overlap_evict(uint32_t x): the
# block at overlap_lines + 0x0C begins in the cache line that the block
# before it fetched and goes on into the next line, which overlap_evict
# (4 KiB further on, the same cache line) takes over: after a call of it
# the block's second fetch misses.
    .section .text.overlap_lines, "ax"
    .align 12
    .globl overlap_lines
    .type overlap_lines, @function
overlap_lines:
    lw      $t0, 0($a0)
    beq     $zero, $zero, 1f
    addiu   $v0, $t0, 1
1:  lw      $t1, 4($a0)
    lw      $t2, 8($a0)
    addu    $v0, $v0, $t1
    addu    $v0, $v0, $t2
    sw      $v0, 24($a0)
    jr      $ra
    nop
    .size overlap_lines, . - overlap_lines
    .space 4096 + 0x10 - (. - overlap_lines)
    .globl overlap_evict
    .type overlap_evict, @function
overlap_evict:
    jr      $ra
    addiu   $v0, $a0, 3
    .size overlap_evict, . - overlap_evict
