/* GTE (COP2) access for guest programs. The GTE must be usable (SR bit 30,
 * gte_enable). A GTE command reads registers written at least two
 * instructions earlier, so every command is preceded by two NOPs; results are
 * read with the move macros, which the assembler follows with a load delay. */
#ifndef GUEST_GTE_H
#define GUEST_GTE_H

#include <stdint.h>

#include "psx.h"

static inline void gte_enable(void) { cop0_set_sr(cop0_get_sr() | COP0_SR_CU2); }

/* Data registers 0-31 (mtc2/mfc2) and control registers 0-31 (ctc2/cfc2);
 * reg must be a constant. */
#define gte_set_data(reg, value) \
    __asm__ volatile("mtc2 %0, $" #reg :: "r"((uint32_t)(value)))
#define gte_get_data(reg) ({ \
    uint32_t gte_v_; \
    __asm__ volatile("mfc2 %0, $" #reg : "=r"(gte_v_)); \
    gte_v_; })
#define gte_set_ctrl(reg, value) \
    __asm__ volatile("ctc2 %0, $" #reg :: "r"((uint32_t)(value)))
#define gte_get_ctrl(reg) ({ \
    uint32_t gte_v_; \
    __asm__ volatile("cfc2 %0, $" #reg : "=r"(gte_v_)); \
    gte_v_; })

/* SWC2: data register reg (a constant) stored at the word ptr points to. */
#define gte_store_data(reg, ptr) \
    __asm__ volatile("swc2 $" #reg ", 0(%0)" :: "r"(ptr) : "memory")

/* Runs a command word (the 25-bit immediate of a COP2 instruction). */
#define gte_command(op) __asm__ volatile("nop\n\tnop\n\tc2 %0" :: "i"(op))

/* Data register numbers. */
enum {
    GTE_VXY0 = 0, GTE_VZ0 = 1, GTE_VXY1 = 2, GTE_VZ1 = 3, GTE_VXY2 = 4, GTE_VZ2 = 5,
    GTE_RGBC = 6, GTE_OTZ = 7, GTE_IR0 = 8, GTE_IR1 = 9, GTE_IR2 = 10, GTE_IR3 = 11,
    GTE_SXY0 = 12, GTE_SXY1 = 13, GTE_SXY2 = 14, GTE_SXYP = 15,
    GTE_SZ0 = 16, GTE_SZ1 = 17, GTE_SZ2 = 18, GTE_SZ3 = 19,
    GTE_RGB0 = 20, GTE_RGB1 = 21, GTE_RGB2 = 22,
    GTE_MAC0 = 24, GTE_MAC1 = 25, GTE_MAC2 = 26, GTE_MAC3 = 27,
    GTE_IRGB = 28, GTE_ORGB = 29, GTE_LZCS = 30, GTE_LZCR = 31
};
/* Control register numbers. */
enum {
    GTE_R11R12 = 0, GTE_R13R21 = 1, GTE_R22R23 = 2, GTE_R31R32 = 3, GTE_R33 = 4,
    GTE_TRX = 5, GTE_TRY = 6, GTE_TRZ = 7,
    GTE_L11L12 = 8, GTE_L13L21 = 9, GTE_L22L23 = 10, GTE_L31L32 = 11, GTE_L33 = 12,
    GTE_RBK = 13, GTE_GBK = 14, GTE_BBK = 15,
    GTE_LR1LR2 = 16, GTE_LR3LG1 = 17, GTE_LG2LG3 = 18, GTE_LB1LB2 = 19, GTE_LB3 = 20,
    GTE_RFC = 21, GTE_GFC = 22, GTE_BFC = 23,
    GTE_OFX = 24, GTE_OFY = 25, GTE_H = 26, GTE_DQA = 27, GTE_DQB = 28,
    GTE_ZSF3 = 29, GTE_ZSF4 = 30, GTE_FLAG = 31
};

/* Command words as libraries issue them: sf = 1 (results shifted right by
 * 12); the lighting commands (NC*) and SQR with lm = 1 (IR kept >= 0). */
#define GTE_CMD_RTPS  0x0180001
#define GTE_CMD_RTPT  0x0280030
#define GTE_CMD_NCLIP 0x1400006
#define GTE_CMD_OP    0x170000C
#define GTE_CMD_DPCS  0x0780010
#define GTE_CMD_INTPL 0x0980011
#define GTE_CMD_MVMVA_RT_V0_TR 0x0480012 /* rotation x V0 + translation */
#define GTE_CMD_NCDS  0x0E80413
#define GTE_CMD_NCDT  0x0F80416
#define GTE_CMD_NCCS  0x108041B
#define GTE_CMD_NCS   0x0C8041E
#define GTE_CMD_NCT   0x0D80420
#define GTE_CMD_SQR   0x0A80428
#define GTE_CMD_DCPL  0x0680029
#define GTE_CMD_DPCT  0x0F8002A
#define GTE_CMD_AVSZ3 0x158002D
#define GTE_CMD_AVSZ4 0x168002E
#define GTE_CMD_GPF   0x198003D
#define GTE_CMD_GPL   0x1A8003E
#define GTE_CMD_NCCT  0x118043F

/* Two signed 16-bit halves as one register word (low half first). */
static inline uint32_t gte_pair(int16_t lo, int16_t hi) {
    return (uint32_t)(uint16_t)lo | ((uint32_t)(uint16_t)hi << 16);
}

#endif
