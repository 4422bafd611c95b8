# C0h:1Fh, a number the kit BIOS has no function for.
    .set noreorder
    .section .text.bios_c0_unused, "ax"
    .globl bios_c0_unused
bios_c0_unused:
    li      $t2, 0xC0
    jr      $t2
    li      $t1, 0x1F
