/* The event ring: the last 65,536 machine events (interrupt delivery and
 * gates, I_STAT changes, DMA starts and completions, device events put on
 * and taken off the schedule), recorded on every call whether or not the
 * debug server runs, and dumped as JSON on request. The recording pair is
 * declared with the core's hooks (core/psx_neighbours.h). Emulation thread
 * only; no lock. All C linkage. */
#ifndef PSX_DEBUG_EVENT_RING_H
#define PSX_DEBUG_EVENT_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EVENT_RING_SIZE 65536u

/* Event kinds (the detail and aux each recorder passes are its own). */
enum {
    EVENT_KIND_NONE = 0,
    EVENT_KIND_IRQ_DELIVER = 1,  /* the interrupt check enters the exception */
    EVENT_KIND_IRQ_GATE = 2,     /* a gate holds a pending interrupt back (detail 1-4) */
    EVENT_KIND_ISTAT_RAISE = 3,  /* vblank (detail 0), CD-ROM (detail 2) */
    EVENT_KIND_ISTAT_CHANGE = 4, /* the interrupt check saw I_STAT change */
    EVENT_KIND_DMA_KICK = 5,     /* detail the channel */
    EVENT_KIND_DMA_DONE = 6,
    EVENT_KIND_MODE = 7, /* recorded by nothing */
    EVENT_KIND_DMA_SCHED = 8,
    EVENT_KIND_ENQ = 9,  /* detail the device code */
    EVENT_KIND_DEQ = 10
};

/* Execution modes stamped on each record. */
enum { EVENT_MODE_STATIC = 1, EVENT_MODE_NATIVE_OVERLAY = 2, EVENT_MODE_INTERP = 3 };

typedef struct EventRecord {
    uint64_t seq;
    uint64_t cycle;  /* psx_get_cycle_count() */
    uint32_t pc;     /* g_debug_last_store_pc */
    uint32_t func;   /* g_debug_current_func_addr */
    uint32_t ovl;    /* the overlay function in progress, 0 when none */
    uint32_t istat, imask;
    uint32_t aux;
    uint16_t kind;
    uint8_t mode;
    uint8_t detail;
} EventRecord;

void event_ring_record(int kind, int detail);
void event_ring_record_aux(int kind, int detail, uint32_t aux);

/* Events recorded since start-up or the last clear. */
uint64_t event_ring_total(void);
/* The record in slot index & (EVENT_RING_SIZE - 1). */
const EventRecord *event_ring_slot(unsigned index);
/* Sequence 0, every record zeroed. */
void event_ring_clear(void);

/* The dump's names of a kind ("NONE" for 0 and unknown kinds) and a mode
 * ("UNKNOWN" for unknown ones). */
const char *event_ring_kind_name(unsigned kind);
const char *event_ring_mode_name(unsigned mode);

/* The last min(total, 65,536) records, oldest first, as a JSON array in the
 * file (null: "event_ring.json" in the working directory), written whole
 * under a temporary name and renamed into place. The number of records, or
 * -1 when the file could not be written (an existing file is left as it
 * was). */
int event_ring_dump_file(const char *path);
/* {"total":N,"events":[...]} with the last count records (0 or less: 256)
 * oldest first, as many as fit with 600 characters to spare; always closed.
 * The length written, or 0 (and an empty string) when even the empty object
 * does not fit. */
int event_ring_dump_json(char *buf, int size, int count);

#ifdef __cplusplus
}
#endif

#endif
