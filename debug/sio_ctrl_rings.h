/* Two rings of the serial port's diagnostics that the debug server owns:
 * the JOY_CTRL register trace and the card manager's trace, 65,536
 * records each, zero at load. No recorder appends to them in this system,
 * so their sequences stay 0 until one does (slot = sequence & 0xFFFF, the
 * record holding its own sequence); the debug commands list and clear
 * them. Emulation thread only. C linkage. */
#ifndef PSX_DEBUG_SIO_CTRL_RINGS_H
#define PSX_DEBUG_SIO_CTRL_RINGS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIO_CTRL_REG_TRACE_ENTRIES 65536u
#define CARD_MGR_TRACE_ENTRIES 65536u
#define CARD_MGR_WORDS 24u

/* One JOY_CTRL write with the CPU around it. */
typedef struct SioCtrlRegTraceEntry {
    uint64_t seq;
    uint32_t pc, func, value, byte_seq, cpu_pc, ra, sp, v0, v1, a0, a1, a2, a3, sr, epc, istat, imask;
    uint8_t width, in_exc, ctr;
} SioCtrlRegTraceEntry;

/* One step of the guest's card manager with its state words. */
typedef struct CardMgrTraceEntry {
    uint64_t seq;
    uint32_t func, ra, pc, a0, a1, a2, a3, v0, t0, t1, frame;
    uint32_t words[CARD_MGR_WORDS]; /* the keys of card_mgr_trace_word_key */
    uint32_t rep;
    uint8_t src;
} CardMgrTraceEntry;

extern SioCtrlRegTraceEntry s_sio_ctrl_reg_trace[SIO_CTRL_REG_TRACE_ENTRIES];
extern uint64_t s_sio_ctrl_reg_trace_seq;
extern CardMgrTraceEntry s_card_mgr_trace[CARD_MGR_TRACE_ENTRIES];
extern uint64_t s_card_mgr_trace_seq;

/* The reply key of state word i (0-23). */
const char *card_mgr_trace_word_key(unsigned i);
/* Each ring and its sequence zeroed. */
void sio_ctrl_reg_trace_clear(void);
void card_mgr_trace_clear(void);

#ifdef __cplusplus
}
#endif

#endif
