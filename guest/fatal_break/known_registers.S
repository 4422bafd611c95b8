# Loads known values into every register but r0 and ra, then BREAK:
#   r1-r30 except s0: 0xA5000000 | (n << 8) | n   (r1 = 0xA5000101, ...)
#   s0 (r16): 0x80010000, the program's entry, so its peek shows code
#   hi: 0x13579BDF, lo: 0x2468ACE0
# ra keeps the return address of the call, 8 bytes past the JAL.
    .set noreorder
    .set noat

    .macro known n
    li      $\n, (0xA5000000 | (\n << 8) | \n)
    .endm

    .section .text.break_with_known_registers, "ax"
    .globl break_with_known_registers
    .type break_with_known_registers, @function
break_with_known_registers:
    li      $1, 0x13579BDF
    mthi    $1
    li      $1, 0x2468ACE0
    mtlo    $1
    known 1
    known 2
    known 3
    known 4
    known 5
    known 6
    known 7
    known 8
    known 9
    known 10
    known 11
    known 12
    known 13
    known 14
    known 15
    li      $16, 0x80010000
    known 17
    known 18
    known 19
    known 20
    known 21
    known 22
    known 23
    known 24
    known 25
    known 26
    known 27
    known 28
    known 29
    known 30
    break   7
    nop
    .size break_with_known_registers, . - break_with_known_registers
