# uint32_t idle_countdown_wait(uint32_t passes, const volatile uint32_t
# *stop): counts passes down to 0 reading *stop on each pass; answers the
# last word read. One block: the load, the count and the branch back.
    .set noreorder
    .section .text.idle_countdown_wait, "ax"
    .globl idle_countdown_wait
    .type idle_countdown_wait, @function
idle_countdown_wait:
1:  lw      $t0, 0($a1)
    addiu   $a0, $a0, -1
    bnez    $a0, 1b
    nop
    jr      $ra
    move    $v0, $t0
    .size idle_countdown_wait, . - idle_countdown_wait
