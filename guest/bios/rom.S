# The ROM side of the guest kit's BIOS: the reset code, the exception vector
# used while SR.BEV is set, the shell stub the kernel copies to the
# console's shell entry, and the kernel window's two fixed entries.
#include "kit_bios.h"

    .set noreorder
    .set noat

# Reset (0xBFC00000): mask every interrupt, set the kernel's stack, copy
# the kernel image into its RAM window, turn the boot exception vectors
# off, enter the kernel.
    .section .reset, "ax"
    .globl kit_reset
kit_reset:
    lui     $t0, 0x1F80
    sw      $zero, 0x1074($t0)          # I_MASK = 0
    lui     $sp, %hi(KIT_KERNEL_STACK_TOP)
    addiu   $sp, $sp, %lo(KIT_KERNEL_STACK_TOP)
    move    $fp, $sp
    lui     $a0, %hi(KIT_ROM_KERNEL)
    lui     $a1, %hi(KIT_KERNEL_LO)
    ori     $a1, $a1, %lo(KIT_KERNEL_LO)
    ori     $a2, $zero, KIT_KERNEL_BYTES
1:  lw      $t1, 0($a0)
    addiu   $a0, $a0, 4
    addiu   $a2, $a2, -4
    sw      $t1, 0($a1)
    bne     $a2, $zero, 1b
    addiu   $a1, $a1, 4
    mtc0    $zero, $12                  # SR = 0: BEV off, interrupts off
    lui     $t0, %hi(KIT_KERNEL_INIT)
    addiu   $t0, $t0, %lo(KIT_KERNEL_INIT)
    jr      $t0
    nop

# Exceptions while BEV is set (0xBFC00180) go to the RAM vector.
    .section .bev, "ax"
    .globl kit_bev_vector
kit_bev_vector:
    lui     $k0, 0x8000
    addiu   $k0, $k0, 0x0080
    jr      $k0
    nop

# The shell stub, copied to 0x80030000 by the kernel: enter the kernel's
# shell. A host that side-loads an executable takes over when execution
# first reaches this address.
    .section .shell, "ax"
    .globl kit_shell_stub
kit_shell_stub:
    j       KIT_KERNEL_SHELL
    nop
    nop
    nop

# The kernel window's fixed entries (0x80000500 and 0x80000508).
    .section .kernel.entry, "ax"
    .globl kit_kernel_entries
    .globl kit_kernel_shell_entry
kit_kernel_entries:
    j       kernel_init
    nop
kit_kernel_shell_entry:                 # its own label, so that it is translated too
    j       kernel_shell
    nop
