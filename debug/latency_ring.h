/* The latency ring: one record per presented host frame with the
 * performance-counter times at which its input was sampled, the pacer's
 * wait ended and the renderer's buffer swap began and ended, and summaries
 * of the intervals between them. Times come from the diagnostics clock
 * (host/diag_clock.h). Main thread only; no lock. All C linkage. */
#ifndef PSX_DEBUG_LATENCY_RING_H
#define PSX_DEBUG_LATENCY_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LATENCY_RING_SIZE 4096u

/* Stamps of latency_ring_mark. */
enum { LATENCY_MARK_PACED = 1, LATENCY_MARK_SWAP_BEGIN = 2, LATENCY_MARK_SWAP_END = 3 };

typedef struct LatencyRecord {
    uint64_t input, paced, swap_begin, swap_end; /* counter ticks; 0 = not stamped */
    uint64_t frame;                              /* the frame counter when the record was opened */
} LatencyRecord;

/* Opens the record of a new frame, its input stamped now. */
void latency_ring_frame_begin(void);
/* Stamps a point of the newest record: 1 when it did, 0 for another point
 * or before the first frame. */
long latency_ring_mark(unsigned point);
/* The newest record's input time, now. */
void latency_ring_restamp_input(void);
/* The renderer's name (its first 15 characters; null is ignored) and its
 * present mode, as the summary prints them. */
void latency_ring_set_backend(const char *name);
void latency_ring_set_present_mode(int mode);

/* Frames opened so far. */
uint64_t latency_ring_frames(void);
/* Frames 0, records zeroed, backend and present mode kept. */
void latency_ring_reset(void);

/* The intervals of the last window frames (0 or less: 240) as JSON, in
 * microseconds; the length, or 0 and an empty string when it does not fit. */
int latency_ring_summary_json(char *buf, int size, int window);
/* The last count records (0 or less: 120) as a JSON array, times in
 * microseconds from the first listed record's input (-1.0: not stamped);
 * stops with fewer than 128 characters of room. The length, or 0 and an
 * empty string when even "[]" does not fit. */
int latency_ring_dump_json(char *buf, int size, int count);

#ifdef __cplusplus
}
#endif

#endif
