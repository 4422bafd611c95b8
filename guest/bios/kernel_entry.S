# The kernel's assembly: the jump stubs it installs at the exception vector
# and the call trampolines, exception entry and exit, the A0h/B0h/C0h call
# tables' dispatchers, and the calls that must control registers exactly
# (ChangeThread, ReturnFromException, the event handler call, putchar from
# inside the kernel).
#include "kit_bios.h"

    .set noreorder
    .set noat

# The stubs kernel_init copies to 0x80000080 (the exception vector, through
# k0) and to the trampolines 0xA0, 0xB0 and 0xC0 (through t0): the forms the
# runtime decodes and follows.
    .section .text.kernel_vector_stubs, "ax"
    .globl kernel_vector_stubs
kernel_vector_stubs:
    lui     $k0, %hi(kernel_exception_entry)
    addiu   $k0, $k0, %lo(kernel_exception_entry)
    jr      $k0
    nop
    lui     $t0, %hi(kernel_a0_entry)
    addiu   $t0, $t0, %lo(kernel_a0_entry)
    jr      $t0
    nop
    lui     $t0, %hi(kernel_b0_entry)
    addiu   $t0, $t0, %lo(kernel_b0_entry)
    jr      $t0
    nop
    lui     $t0, %hi(kernel_c0_entry)
    addiu   $t0, $t0, %lo(kernel_c0_entry)
    jr      $t0
    nop

# Exception entry (the vector at 0x80000080 jumps here with k0 free):
# save the interrupted registers, run kernel_exception(cause, epc) on the
# kernel's stack, resume where it answers.
    .section .text.kernel_exception_entry, "ax"
    .globl kernel_exception_entry
kernel_exception_entry:
    lui     $k0, %hi(KIT_EXC_SAVE)
    addiu   $k0, $k0, %lo(KIT_EXC_SAVE)
    sw      $at, 4($k0)
    sw      $v0, 8($k0)
    sw      $v1, 12($k0)
    sw      $a0, 16($k0)
    sw      $a1, 20($k0)
    sw      $a2, 24($k0)
    sw      $a3, 28($k0)
    sw      $t0, 32($k0)
    sw      $t1, 36($k0)
    sw      $t2, 40($k0)
    sw      $t3, 44($k0)
    sw      $t4, 48($k0)
    sw      $t5, 52($k0)
    sw      $t6, 56($k0)
    sw      $t7, 60($k0)
    sw      $s0, 64($k0)
    sw      $s1, 68($k0)
    sw      $s2, 72($k0)
    sw      $s3, 76($k0)
    sw      $s4, 80($k0)
    sw      $s5, 84($k0)
    sw      $s6, 88($k0)
    sw      $s7, 92($k0)
    sw      $t8, 96($k0)
    sw      $t9, 100($k0)
    sw      $gp, 112($k0)
    sw      $sp, 116($k0)
    sw      $fp, 120($k0)
    sw      $ra, 124($k0)
    mfhi    $t0
    mflo    $t1
    sw      $t0, KIT_SAVE_HI($k0)
    sw      $t1, KIT_SAVE_LO($k0)
    lui     $sp, %hi(KIT_EXC_STACK_TOP)
    addiu   $sp, $sp, %lo(KIT_EXC_STACK_TOP)
    mfc0    $a0, $13                    # Cause
    mfc0    $a1, $14                    # EPC
    jal     kernel_exception
    nop
    lui     $k0, %hi(KIT_EXC_SAVE)
    addiu   $k0, $k0, %lo(KIT_EXC_SAVE)
    sw      $v0, KIT_SAVE_RESUME($k0)

# Exception exit: registers back from the save area, then RFE in the delay
# slot of the jump to the resume address. ReturnFromException comes here too.
    .globl kernel_exception_exit
kernel_exception_exit:
    lui     $k0, %hi(KIT_EXC_SAVE)
    addiu   $k0, $k0, %lo(KIT_EXC_SAVE)
    lw      $t0, KIT_SAVE_HI($k0)
    lw      $t1, KIT_SAVE_LO($k0)
    mthi    $t0
    mtlo    $t1
    lw      $at, 4($k0)
    lw      $v0, 8($k0)
    lw      $v1, 12($k0)
    lw      $a0, 16($k0)
    lw      $a1, 20($k0)
    lw      $a2, 24($k0)
    lw      $a3, 28($k0)
    lw      $t0, 32($k0)
    lw      $t1, 36($k0)
    lw      $t2, 40($k0)
    lw      $t3, 44($k0)
    lw      $t4, 48($k0)
    lw      $t5, 52($k0)
    lw      $t6, 56($k0)
    lw      $t7, 60($k0)
    lw      $s0, 64($k0)
    lw      $s1, 68($k0)
    lw      $s2, 72($k0)
    lw      $s3, 76($k0)
    lw      $s4, 80($k0)
    lw      $s5, 84($k0)
    lw      $s6, 88($k0)
    lw      $s7, 92($k0)
    lw      $t8, 96($k0)
    lw      $t9, 100($k0)
    lw      $gp, 112($k0)
    lw      $sp, 116($k0)
    lw      $fp, 120($k0)
    lw      $ra, 124($k0)
    lw      $k1, KIT_SAVE_RESUME($k0)
    nop
    jr      $k1
    rfe

# The call tables. A call arrives with the function number in t1, the
# arguments in a0-a3 and the caller's return address in ra; the function
# returns straight to the caller. Numbers without a function answer 0.
#define CALL_TABLE(entry, table, count)      \
    .section .text.entry, "ax";              \
    .globl entry;                            \
entry:                                       \
    sltiu   $t2, $t1, count;                 \
    beq     $t2, $zero, 1f;                  \
    sll     $t2, $t1, 2;                     \
    lui     $t0, %hi(table);                 \
    addu    $t0, $t0, $t2;                   \
    lw      $t0, %lo(table)($t0);            \
    nop;                                     \
    beq     $t0, $zero, 1f;                  \
    nop;                                     \
    jr      $t0;                             \
    nop;                                     \
1:  jr      $ra;                             \
    move    $v0, $zero

CALL_TABLE(kernel_a0_entry, kernel_a0_table, 0xC0)
CALL_TABLE(kernel_b0_entry, kernel_b0_table, 0x60)
CALL_TABLE(kernel_c0_entry, kernel_c0_table, 0x20)

# B0h:10h ChangeThread(handle): the switch itself is SYSCALL 3 with the
# thread's control block in a1, which the runtime carries out. Answers 1.
    .section .text.kernel_change_thread, "ax"
    .globl kernel_change_thread
kernel_change_thread:
    andi    $a0, $a0, 0xFFFF
    sll     $t0, $a0, 6                 # index * 192 = index * 64 * 3
    sll     $t1, $a0, 7
    addu    $t0, $t0, $t1
    lui     $a1, %hi(KIT_TCBS)
    addiu   $a1, $a1, %lo(KIT_TCBS)
    addu    $a1, $a1, $t0
    li      $a0, 3
    syscall
    jr      $ra
    li      $v0, 1

# B0h:17h ReturnFromException: leave the running exception handler, resuming
# the interrupted code at its EPC.
    .section .text.kernel_return_from_exception, "ax"
    .globl kernel_return_from_exception
kernel_return_from_exception:
    mfc0    $t0, $14
    lui     $k0, %hi(KIT_EXC_SAVE)
    addiu   $k0, $k0, %lo(KIT_EXC_SAVE)
    j       kernel_exception_exit
    sw      $t0, KIT_SAVE_RESUME($k0)

# kernel_call_handler(fn): runs an event handler; kernel_event_return is
# the address it returns to (the image record names it).
    .section .text.kernel_call_handler, "ax"
    .globl kernel_call_handler
    .globl kernel_event_return
kernel_call_handler:
    addiu   $sp, $sp, -24
    sw      $ra, 20($sp)
    jalr    $a0
    nop
kernel_event_return:
    lw      $ra, 20($sp)
    nop
    jr      $ra
    addiu   $sp, $sp, 24

# kernel_putchar(c): the kernel's own text goes through A0h:3Ch like a
# program's, so a host watching the calls sees it too.
    .section .text.kernel_putchar, "ax"
    .globl kernel_putchar
kernel_putchar:
    li      $t2, 0xA0
    jr      $t2
    li      $t1, 0x3C

# kernel_exec(entry, gp, sp): into a booted program with its global pointer
# and its stack (fp = sp); a program that returns comes back to a halt.
    .section .text.kernel_exec, "ax"
    .globl kernel_exec
kernel_exec:
    move    $gp, $a1
    move    $sp, $a2
    move    $fp, $a2
    lui     $ra, %hi(kernel_halt)
    jr      $a0
    addiu   $ra, $ra, %lo(kernel_halt)

# kernel_halt(): the machine idles here for good (interrupts are still taken).
    .section .text.kernel_halt, "ax"
    .globl kernel_halt
kernel_halt:
    b       kernel_halt
    nop
