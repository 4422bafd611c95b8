/* Serial port 0's diagnostics, for the debug server and the freeze report:
 * a trace of every routed byte, a ring of acknowledge interrupts, a ring of
 * memory-card transactions, a small ring of card hand-off events, the
 * synchronous pad path's audit and plain counters. Nothing the guest sees
 * depends on them; every record is written whatever reads it.
 *
 * Rings are static arrays indexed by their 32-bit sequence modulo their
 * size (a power of two). The rings and their sequences run on across
 * sio_init; the counters, the audit and the open transaction start afresh
 * there.
 *
 * Emulation thread only (readers take what is there, without locks). All C
 * linkage. */
#ifndef PSX_DEVICES_SIO_DIAG_H
#define PSX_DEVICES_SIO_DIAG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIO_TRACE_ENTRIES 1048576u
#define SIO_IRQ_ENTRIES 1048576u
#define SIO_TXN_ENTRIES 65536u
#define SIO_HANDOFF_ENTRIES 256u
#define SIO_TXN_BYTES 256u /* byte pairs a transaction record keeps */

/* One routed byte. */
typedef struct SioTraceEntry {
    uint32_t seq;
    uint8_t sent, received;
    uint8_t card_step_before, card_step_after;
    uint8_t device_before, device_after; /* 0 none, 1 pad, 2 memory card */
    uint16_t ctrl;
    uint32_t func_addr;                  /* the guest function running */
    uint8_t card_abandoned;              /* a card transaction was given up during this byte */
    uint8_t countdown;                   /* the access countdown, clamped to 255 */
    uint8_t in_exception;
    uint8_t ram_7514;                    /* the guest RAM byte at 0x00007514 */
    uint32_t sr;                         /* COP0 SR */
    uint8_t parked_step[2];              /* the parked card step of slots 0 and 1 */
} SioTraceEntry;

/* One raised acknowledge interrupt (or access-countdown interrupt). */
typedef struct SioIrqRecord {
    uint32_t seq;
    uint32_t byte_seq;                   /* trace sequence of the byte that caused it */
    uint32_t i_stat_before, i_stat_after;
    uint32_t card_step;
    uint32_t device;
    uint32_t ctrl;
    uint32_t func_addr;
    uint32_t ram_7514;
    uint8_t source;                      /* 1 memory card, 2 other */
    uint8_t slot;
    uint8_t delay;
} SioIrqRecord;

/* How a card transaction ended. */
enum {
    SIO_TXN_COMPLETED = 1,        /* back to idle from step 12, 18 or 22 */
    SIO_TXN_READDRESSED = 2,      /* its slot was addressed with 0x81 while it was parked */
    SIO_TXN_RESET = 3,            /* JOY_CTRL reset */
    SIO_TXN_OTHER_SLOT = 4,       /* a byte for another slot found it parked */
    SIO_TXN_UNKNOWN_COMMAND = 5,  /* closed from step 1 */
    SIO_TXN_OTHER_END = 6         /* back to idle from another step, or the select line fell */
};

/* One memory-card transaction, from its address byte to its end. */
typedef struct SioCardTxn {
    uint32_t seq;
    uint32_t trace_seq_open;      /* trace sequence of its first byte */
    uint32_t trace_seq_last;      /* and of its last */
    uint32_t func_open, func_close;
    uint8_t slot;
    uint8_t cmd;                  /* the first non-zero command byte */
    int16_t sector;               /* -1 until the protocol passes step 5 */
    uint16_t acked_addresses;     /* acknowledged address bytes */
    uint8_t close_step;
    uint8_t close_kind;           /* SIO_TXN_* */
    uint16_t byte_count;          /* bytes taken (saturating) */
    uint8_t sent[SIO_TXN_BYTES];  /* the first 256 bytes each way */
    uint8_t received[SIO_TXN_BYTES];
} SioCardTxn;

/* Card hand-off events. */
enum {
    SIO_HANDOFF_READ_CUT = 1,    /* 81 52 then one byte, then the select line fell (arms the audit) */
    SIO_HANDOFF_IRQ_ON = 2,      /* the guest enabled interrupt 7 in I_MASK */
    SIO_HANDOFF_IRQ_OFF = 3,     /* and disabled it */
    SIO_HANDOFF_CARD_BYTE = 4,   /* 0x81, 0x52, 0x53 or 0x57 written to JOY_DATA */
    SIO_HANDOFF_CARD_IRQ = 5     /* an acknowledge interrupt raised for the card */
};

typedef struct SioCardHandoffEntry {
    uint8_t kind;
    uint8_t value;
    uint16_t i_mask;             /* bits 0-10 */
    uint32_t last_store_pc;
    uint32_t func_addr;
    uint32_t ctrl;
    uint32_t stat;
    uint32_t card_step;
    uint64_t cycle;
} SioCardHandoffEntry;

/* The synchronous pad path's bytes, grouped by the device active after
 * each. */
typedef struct SioCardArmGroup {
    uint32_t bytes;
    uint32_t armed;              /* armed an acknowledge */
    uint32_t not_acked;
    uint32_t acked_irq_off;      /* acknowledged while JOY_CTRL bit 12 was clear */
    uint16_t last_ctrl;
    uint16_t last_stat_before;
    uint16_t last_stat_after;
} SioCardArmGroup;

enum { SIO_ARM_GROUP_CARD = 0, SIO_ARM_GROUP_PAD = 1, SIO_ARM_GROUP_NONE = 2 };

typedef struct SioCardArmAudit {
    SioCardArmGroup group[3]; /* SIO_ARM_GROUP_* */
} SioCardArmAudit;

/* The transfer model's pacing, as sixteen values. */
typedef struct SioPaceState {
    uint64_t timing_model;      /* 1: cycle-paced */
    uint64_t quantum;           /* 64 */
    uint64_t shift_active;
    uint64_t shift_remaining;
    uint64_t byte_buffered;
    uint64_t pulse_pending;
    uint64_t ack_remaining;
    uint64_t bus_owner;
    uint64_t bus_byte_index;
    uint64_t bytes_buffered;
    uint64_t bytes_dropped;
    uint64_t reserved1;
    uint64_t promotions;
    uint64_t promotions_during_card;
    uint64_t pad_bytes_during_card_data;
    uint64_t reserved2;
} SioPaceState;

/* Bursts of bytes: none are measured in this system. */
typedef struct SioBurstStats {
    uint64_t bursts;
    uint64_t bytes;
    uint64_t longest;
    uint64_t last_cycles;
} SioBurstStats;

/* ---- rings --------------------------------------------------------------------------- */

/* Each returns its sequence; the ring and the next index through the
 * pointers given. */
uint32_t sio_get_trace(const SioTraceEntry **ring, uint32_t *index);
uint32_t sio_get_irq_ring(const SioIrqRecord **ring, uint32_t *index);
uint32_t sio_get_card_txns(const SioCardTxn **ring, uint32_t *index, int *open);
/* The transaction being recorded, or null. */
const SioCardTxn *sio_get_card_txn_live(void);

/* The hand-off ring, its next index and the entries it holds. */
const SioCardHandoffEntry *sio_get_card_handoff(uint32_t *index, uint32_t *count);
uint32_t sio_card_handoff_cap(void);
int sio_card_handoff_armed(void);
/* sio_card_handoff_on_imask (every I_MASK write) is declared in sio.h. */

/* ---- the synchronous pad path's audit -------------------------------------------------- */

void sio_get_card_arm_audit(SioCardArmAudit *out);
/* The card group's access countdown after its last byte. */
int32_t sio_get_card_arm_countdown_after(void);
/* One byte of the synchronous path into its group (SIO_ARM_GROUP_*). */
void sio_card_arm_audit_record(int group, int acked, uint16_t ctrl, uint16_t stat_before, uint16_t stat_after,
                               int32_t countdown);

/* ---- counters ---------------------------------------------------------------------------- */

uint32_t sio_get_mc_probe_count(void);  /* 0x81 routed to a card */
uint32_t sio_get_mc_ack_count(void);    /* card address bytes acknowledged */
uint32_t sio_get_mc_cmd_count(void);    /* command bytes a card took */
uint32_t sio_get_mc_read_count(void);   /* read commands */
uint32_t sio_get_mc_read_done(void);    /* completed reads */
uint32_t sio_get_mc_last_caller(void);  /* the guest function at the last card addressing */
uint32_t sio_get_mc_abort_count(void);  /* abandoned transactions */
uint32_t sio_get_mc_abort_state(void);  /* the step at the last abandonment */
uint32_t sio_get_mc_abort_ctrl(void);   /* and JOY_CTRL then */
uint32_t sio_get_mc_max_state(void);    /* the highest card step reached */
uint32_t sio_get_tx_writes(void);       /* JOY_DATA writes */
uint32_t sio_get_tx_gated(void);        /* of them with TX disabled */
uint32_t sio_get_last_ctrl_on_tx(void); /* JOY_CTRL at the last JOY_DATA write */

void sio_get_pace_state(SioPaceState *out);
/* The cycle-paced transfer's timing flag (g_sio_timing_active). */
int32_t sio_get_timing_active(void);
void sio_get_burst_stats(SioBurstStats *out);
uint64_t sio_get_advance_called(void);
uint64_t sio_get_advance_with_work(void);

#ifdef __cplusplus
}
#endif

#endif
