/* The parity trace: at every dispatched function entry and every thread
 * switch the scheduler makes, the current guest thread, a watched thread's
 * saved pc and state word and up to six watched guest words with the last
 * writer of each, in a 131,072-record ring that freezes itself when the
 * trigger value comes by. Armed on request only; emulation thread only.
 * C linkage. */
#ifndef PSX_DEBUG_PARITY_TRACE_H
#define PSX_DEBUG_PARITY_TRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;
typedef uint32_t (*ParityReadFn)(CPUState *cpu, uint32_t address);

#define PARITY_RING_RECORDS 131072u
#define PARITY_WATCH_SLOTS 6

/* Kinds: 0 dispatch, 1 changethread, 2 rfe, 3 yield, 4 save, 5 restore,
 * 6 trigger (only 0, 3 and 6 are recorded). */
#define PARITY_KIND_DISPATCH 0
#define PARITY_KIND_YIELD 3
#define PARITY_KIND_TRIGGER 6

typedef struct ParityRecord {
    uint64_t seq;
    uint32_t frame, kind;
    uint64_t cycle;
    uint32_t cur_tcb, pc, ra, sp, epc, state, target;
    uint32_t w[PARITY_WATCH_SLOTS];
    uint32_t wwpc[PARITY_WATCH_SLOTS];
    uint64_t wwcy[PARITY_WATCH_SLOTS];
    uint32_t wwf[PARITY_WATCH_SLOTS];
    uint32_t wwt[PARITY_WATCH_SLOTS];
} ParityRecord;

/* The armed flag itself (parity_trace_is_armed's answer). */
extern int g_parity_trace_armed;

/* Stores the configuration (count clamped to 0..6, the slots beyond it, or
 * all of them for a null list, become 0) and clears the read ring's
 * sequence and the last-writer tables; the main ring and the frozen flag
 * stay. The offsets are byte offsets inside a thread control block. */
void parity_trace_config(uint32_t tcb, uint32_t trigger, int epc_off, int state_off, const uint32_t *watch,
                         int count);
void parity_trace_arm(int on);
/* Both rings and sequences, the frozen flag, the last-writer tables and the
 * last current thread zeroed; armed and the configuration stay. */
void parity_trace_reset(void);
int parity_trace_is_armed(void);
int parity_trace_is_frozen(void);
uint64_t parity_trace_total(void);
uint64_t parity_trace_reads_total(void);
/* The last current thread seen by a record attempt. */
uint32_t parity_trace_last_tcb(void);
const char *parity_kind_str(unsigned kind);

/* One record (see the module): the current thread from the kernel's
 * process table (the word at 0x108), the watched-thread filter, the
 * watched words, the trigger. read_word is called only for word-aligned
 * RAM addresses (others read 0); a null one records nothing. */
void parity_trace_record(int kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t target, ParityReadFn read_word,
                         CPUState *cpu);
/* The bus's RAM stores: the bytes [physical, physical + width) (a width of
 * 0 counts as 1) update the last writer of each watched word they overlap. */
void parity_trace_note_write(uint32_t physical, uint32_t width, uint32_t writer_pc);
/* A guest read of a watched word, into the read ring. */
void parity_trace_note_read(uint32_t address, uint32_t value, uint32_t reader_pc);
/* The last min(total, 131,072, count) records oldest first; their number. */
unsigned parity_trace_get(ParityRecord *out, unsigned count);
unsigned parity_trace_reads_get(ParityRecord *out, unsigned count);

#ifdef __cplusplus
}
#endif

#endif
