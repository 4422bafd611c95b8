# The interpreter benchmark's guest loop, placed at 0x80100000 (game RAM
# above the overlay floor, which runs in the interpreter). It never ends: a
# run yields at the interpreter's instruction guard and the benchmark
# dispatches it again.
#
# Over a 64-word table at 0x80110000 (a page of its own, so its stores do not
# touch the code's page): per element a load, integer ALU work, a MULT whose
# product is read back, a data-dependent branch and a store; per pass over
# the table a DIVU whose remainder is read back. About one instruction in
# five is a branch or jump.
        .set noreorder
        .set noat
        .text
start:
        lui     $16, 0x8011             # s0: the table
        addiu   $18, $0, 64             # s2: its length
        addiu   $19, $0, 0x1234         # s3: the running checksum
        addiu   $20, $0, 0              # s4: passes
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
