# Guest start-up (the program's entry, placed first at 0x80010000):
# set gp, put the stack under the result mailbox, open the mailbox, clear
# .bss, call main(0, 0), then report main's result and halt (mailbox.h).
    .set noreorder

#define MAILBOX_ADDR  0x801FFF00
#define MAILBOX_SIZE  0x100
#define MAILBOX_MAGIC 0x58424D47
#define STACK_TOP     0x801FFEF0   /* 16 bytes of argument space below the mailbox */

    .section .text.start, "ax"
    .globl _start
    .type _start, @function
_start:
    la      $gp, _gp
    li      $sp, STACK_TOP
    move    $fp, $sp

    # Mailbox: zero it, then magic, halt address and status "running".
    li      $t0, MAILBOX_ADDR
    addiu   $t1, $t0, MAILBOX_SIZE
1:  sw      $zero, 0($t0)
    addiu   $t0, $t0, 4
    bne     $t0, $t1, 1b
    nop
    li      $t0, MAILBOX_ADDR
    li      $t1, MAILBOX_MAGIC
    sw      $t1, 0($t0)
    la      $t1, _psx_halt
    sw      $t1, 12($t0)
    li      $t1, 1
    sw      $t1, 4($t0)

    # .bss is word-aligned at both ends (exe.ld).
    la      $t0, __bss_start
    la      $t1, __bss_end
2:  beq     $t0, $t1, 3f
    nop
    sw      $zero, 0($t0)
    b       2b
    addiu   $t0, $t0, 4

3:  move    $a0, $zero
    jal     main
    move    $a1, $zero
    j       psx_exit
    move    $a0, $v0
    .size _start, . - _start

# psx_exit(code): status "exited"; psx_fail(code): status "failed".
    .section .text.psx_exit, "ax"
    .globl psx_exit
    .type psx_exit, @function
psx_exit:
    b       4f
    li      $t1, 2
    .size psx_exit, . - psx_exit

    .globl psx_fail
    .type psx_fail, @function
psx_fail:
    li      $t1, 3
4:  li      $t0, MAILBOX_ADDR
    sw      $a0, 8($t0)
    sw      $t1, 4($t0)
    # The BIOS's exit (A0h:06h) with the code in a0; it does not return.
    li      $t2, 0xA0
    jr      $t2
    li      $t1, 0x06

# The halt loop, for a BIOS whose exit returns: a branch to itself with a
# NOP in its delay slot.
    .globl _psx_halt
_psx_halt:
    b       _psx_halt
    nop
    .size psx_fail, . - psx_fail

# psx_end_run(code): status "exited", then a jump to address 0, which ends
# the top-level dispatch of the runtime's run loop; the registers (sp among
# them) stay as the caller left them.
    .section .text.psx_end_run, "ax"
    .globl psx_end_run
    .type psx_end_run, @function
psx_end_run:
    li      $t0, MAILBOX_ADDR
    sw      $a0, 8($t0)
    li      $t1, 2
    sw      $t1, 4($t0)
    jr      $zero
    nop
    .size psx_end_run, . - psx_end_run
