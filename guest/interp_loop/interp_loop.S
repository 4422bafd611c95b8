# The benchmarks' compute-bound guest loop, an executable of its own (no
# guest library): it never ends. Over a 64-word table (a page of its own, so
# its stores do not touch the code's page): per element a load, integer ALU
# work, a MULT whose product is read back, a data-dependent branch and a
# store; per pass over the table a DIVU whose remainder is read back. About
# one instruction in five is a branch or jump. s3 is the running checksum,
# s4 the passes made.
        .set noreorder
        .set noat
        .section .text.start, "ax"
        .globl _start
_start:
        la      $16, table              # s0: the table
        addiu   $18, $0, 64             # s2: its length
        addiu   $19, $0, 0x1234         # s3: the running checksum
        addiu   $20, $0, 0              # s4: passes
        # The table's words: i * 0x9E3779B1.
        lui     $8, 0x9E37
        ori     $8, $8, 0x79B1
        move    $9, $0
        move    $10, $16
fill:   sw      $9, 0($10)
        addu    $9, $9, $8
        addiu   $10, $10, 4
        bne     $10, $16, 1f
        nop
1:      addiu   $11, $16, 256
        bne     $10, $11, fill
        nop
outer:
        addiu   $17, $0, 0              # s1: index
inner:
        sll     $8, $17, 2
        addu    $9, $16, $8
        lw      $10, 0($9)
        addiu   $11, $17, 3
        mult    $10, $11
        xor     $19, $19, $10
        srl     $12, $19, 7
        or      $13, $12, $17
        mflo    $14
        addu    $10, $14, $19
        andi    $15, $10, 0xFF
        bne     $15, $0, 1f
        sw      $10, 0($9)              # delay slot: the store
        ori     $19, $19, 1
1:      subu    $24, $19, $13
        sra     $25, $24, 3
        addiu   $17, $17, 1
        slt     $1, $17, $18
        bne     $1, $0, inner
        xor     $19, $19, $25           # delay slot
        addiu   $20, $20, 1
        addiu   $2, $19, 7
        divu    $0, $2, $18
        nop
        mfhi    $3
        addu    $19, $19, $3
        beq     $0, $0, outer
        nop

        .section .bss.table, "aw", @nobits
        .balign 4096
table:  .space  256
