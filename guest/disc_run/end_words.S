# disc_run_end(bytes, crc): interrupts off, sp = 0x801FFE00, the 16 known
# words from sp up (word i = 0x5AFE0000 + i; word 1 bytes, word 2 crc),
# then psx_end_run(0), which jumps to address 0 with sp as it is.
    .set noreorder

#define END_SP 0x801FFE00
#define WORD   0x5AFE0000

    .section .text.disc_run_end, "ax"
    .globl disc_run_end
    .type disc_run_end, @function
disc_run_end:
    mfc0    $t0, $12
    li      $t1, ~1
    and     $t0, $t0, $t1
    mtc0    $t0, $12
    li      $sp, END_SP
    li      $t0, WORD
    li      $t1, 0
1:  addu    $t2, $sp, $t1
    sw      $t0, 0($t2)
    addiu   $t1, $t1, 4
    li      $t3, 64
    bne     $t1, $t3, 1b
    addiu   $t0, $t0, 1
    sw      $a0, 4($sp)
    sw      $a1, 8($sp)
    j       psx_end_run
    move    $a0, $zero
    .size disc_run_end, . - disc_run_end
