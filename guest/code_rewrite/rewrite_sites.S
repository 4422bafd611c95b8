# The two pieces of code that code_rewrite.c rewrites while it runs.
        .set noreorder
        .set noat
        .text

# rewrite_next(word): stores word over the instruction right after the
# store, then runs that instruction; answers v0 as the new word left it.
        .globl rewrite_next
        .balign 16
rewrite_next:
        la      $8, 1f
        sw      $4, 0($8)               # the next instruction, rewritten
1:      addiu   $2, $0, 1               # as loaded: v0 = 1
        jr      $31
        nop

# dma_site(): as loaded, answers 1; the program copies new code over its
# first line by DMA (four words: jr ra, li v0 n, nop, nop).
        .globl dma_site
        .balign 16
dma_site:
        addiu   $2, $0, 1
        addiu   $2, $2, 0
        jr      $31
        nop
