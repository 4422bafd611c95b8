/* Per-frame records for finding where a run went wrong: the frame recorder
 * (the history of the last 36,000 frames with four 128-byte guest windows
 * each, the display ring of the last 64 pictures and the fingerprint ring),
 * the savestate-load notification, the one-frame capture of guest reads and
 * the freeze marker. Nothing in the program calls the recorder or the
 * notification. Emulation thread only. C linkage. */
#ifndef PSX_DEBUG_FRAME_HISTORY_H
#define PSX_DEBUG_FRAME_HISTORY_H

#include <stdint.h>

#include "debug/debug_stores.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Records the frame that ends now and advances the frame counter: with
 * full-motion video quiet only the counter; without the history store or a
 * registered CPU nothing. */
void debug_server_record_frame(void);
/* With the reset armed by frame_fingerprint: disarms it, restores the
 * accumulators and empties the fingerprint ring; 1 when it reset. */
int debug_server_note_savestate_loaded(void);

/* The record of a frame the recorder wrote and still holds (within the
 * last 36,000 of the history count, the slot's frame equal to it and the
 * slot written, which a zero-filled slot of frame 0 is not), or null. */
const DebugFrameRecord *debug_frame_held(uint64_t frame);

/* ---- fingerprints: nine accumulators (wr, pc, wc, ws, mmio, mc, sp, sc,
 * qc), stamped once a recorded frame into a 32,768-record ring. */
#define DEBUG_FP_VALUES 9
#define DEBUG_FP_RECORDS 32768u
#define DEBUG_FP_HASH_START 0x14650FB0739D0383ull
typedef struct DebugFpRecord {
    uint32_t frame;
    uint64_t v[DEBUG_FP_VALUES];
    uint64_t cyc;
} DebugFpRecord;
extern uint64_t s_fp[DEBUG_FP_VALUES];
extern DebugFpRecord s_fp_ring[DEBUG_FP_RECORDS];
extern uint32_t s_fp_head;
extern uint64_t s_fp_total;
extern int s_fp_reset_on_load;

/* ---- the display ring: 64 slots, frame F in slot F & 63; the pixels of
 * every slot live in one allocation made on the recorder's first use
 * (null until then). */
#define DEBUG_DISP_SLOTS 64u
#define DEBUG_DISP_MAX_W 640u
#define DEBUG_DISP_MAX_H 256u
#define DEBUG_DISP_SLOT_WORDS (DEBUG_DISP_MAX_W * DEBUG_DISP_MAX_H + 1024u * 512u)
typedef struct DebugDispSlot {
    uint32_t frame;
    uint16_t width, height;
    uint8_t depth24, valid;
} DebugDispSlot;
extern DebugDispSlot s_disp_ring[DEBUG_DISP_SLOTS];
extern uint16_t *s_disp_ring_px; /* 88,080,384 bytes */
/* Slot i's display pixels (rows packed) and its whole-VRAM copy. */
uint16_t *debug_disp_slot_pixels(uint32_t slot);
uint16_t *debug_disp_slot_vram(uint32_t slot);

/* ---- the frame-read capture (s_rec_frame, s_rec_count and
 * s_rec_overflow live with the stores). */
extern DebugRecRecord s_rec_buf[DEBUG_REC_RECORDS];
/* The append step of the read-watch hook: kept while the frame counter is
 * the armed frame and room is left, else counted as an overflow. */
void debug_server_rec_append(uint8_t kind, uint32_t address, uint32_t value, uint32_t pc, uint32_t ra);
const char *debug_rec_kind_str(unsigned kind);

/* The freeze marker (0: none), set and reported by capture_freeze. */
extern uint32_t g_capture_freeze_frame;

#ifdef __cplusplus
}
#endif

#endif
