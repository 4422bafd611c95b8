# The reference encodings of encoding_test.cpp, one instruction per word, in
# the order of its table. Branch targets are written as "." plus the byte
# distance from the branch.
        .set noreorder
        .set noat
        .text
        sll     $3, $4, 5
        srl     $3, $4, 31
        sra     $3, $4, 1
        sllv    $3, $4, $5
        srlv    $3, $4, $5
        srav    $3, $4, $5
        jr      $31
        jalr    $5, $6
        syscall
        break   7
        mfhi    $7
        mthi    $7
        mflo    $7
        mtlo    $7
        mult    $8, $9
        multu   $8, $9
        div     $0, $8, $9
        divu    $0, $8, $9
        add     $3, $4, $5
        addu    $3, $4, $5
        sub     $3, $4, $5
        subu    $3, $4, $5
        and     $3, $4, $5
        or      $3, $4, $5
        xor     $3, $4, $5
        nor     $3, $4, $5
        slt     $3, $4, $5
        sltu    $3, $4, $5
        nop
        bltz    $4, . + 4 + 16
        bgez    $4, . + 4 - 8
        bltzal  $4, . + 4 + 400
        bgezal  $4, . + 4 - 4
        j       0x00100040
        jal     0x00180834
        beq     $4, $5, . + 4 + 12
        bne     $4, $5, . + 4 - 12
        blez    $4, . + 4 + 8
        bgtz    $4, . + 4 + 0
        addi    $3, $4, -5
        addiu   $3, $4, 0x7FFF
        slti    $3, $4, -1
        sltiu   $3, $4, 100
        andi    $3, $4, 0xFF00
        ori     $3, $4, 0x8001
        xori    $3, $4, 0xFFFF
        lui     $3, 0xBEEF
        mfc0    $3, $12
        mtc0    $3, $13
        rfe
        mfc2    $3, $9
        cfc2    $3, $31
        mtc2    $3, $0
        ctc2    $3, $5
        lb      $3, -4($4)
        lh      $3, 2($4)
        lwl     $3, 1($4)
        lw      $3, 0x7FF0($4)
        lbu     $3, -32768($4)
        lhu     $3, 6($4)
        lwr     $3, 3($4)
        sb      $3, 1($4)
        sh      $3, -2($4)
        swl     $3, 5($4)
        sw      $3, 8($4)
        swr     $3, 7($4)
        lwc2    $9, 12($4)
        swc2    $9, -12($4)
