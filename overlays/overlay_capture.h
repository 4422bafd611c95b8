/* Overlay capture: code the game loads into RAM and runs in the interpreter
 * is written to capture files ("tolvane overlay capture v3" JSON) for the
 * external overlay compile run.
 *
 * Four producers: the CD-ROM DMA table (diagnostics only), the periodic
 * auto-capture tick with its writer thread "overlay-capture-write", the
 * preservation of executed code that a CD-ROM transfer is about to
 * overwrite (writer thread "overlay-preserve-write") and the final capture
 * at shutdown. Every file is written under a temporary name and committed
 * the same way: copied once into the content-addressed history folder
 * ("<capture path>.d"), renamed onto the latest capture file, optionally
 * copied into an immutable folder with a line in the addendum log.
 *
 * Everything but the two writer threads runs on the main thread. */
#ifndef PSX_OVERLAYS_OVERLAY_CAPTURE_H
#define PSX_OVERLAYS_OVERLAY_CAPTURE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The longest capture path accepted, in bytes. */
#define OVERLAY_CAPTURE_PATH_MAX 767u
/* Recorded CD-ROM DMA blocks at most; preserved snapshots waiting at most. */
#define OVERLAY_CAPTURE_DMA_MAX 4096u
#define OVERLAY_CAPTURE_PRESERVE_QUEUE_MAX 4u

/* ---- configuration (the start-up worker, in this order) ------------------- */

/* Null or empty gives "overlay_captures.json". 0 (with its line on standard
 * error) for a path of 768 bytes or more. Starts the preserve writer. */
int overlay_capture_set_path(const char *path);
void overlay_capture_set_enabled(int flag);
/* History on or off, the immutable-copy folder (null or empty: none), the
 * game id; after the path. */
void overlay_capture_configure_history(int enabled, const char *immutable_dir, const char *game_id);
void overlay_autocapture_set_enabled(int flag);
/* "<dir>/overlay_captures.json" ("." for null), cut to 767 bytes. No
 * caller in this program. */
void overlay_capture_set_out_dir(const char *dir);
void overlay_capture_init(const char *dir);

/* ---- the CD-ROM DMA channel ----------------------------------------------- */

void overlay_capture_before_dma(uint32_t address, uint32_t length);
void overlay_capture_on_dma(uint32_t address, uint32_t length, const uint8_t *bytes);

/* ---- the host frame and the shutdown -------------------------------------- */

void overlay_autocapture_tick(void);
void overlay_autocapture_shutdown(void);
void overlay_capture_wait_pending(void);
void overlay_capture_write_json(void);

/* ---- diagnostics ------------------------------------------------------------ */

int overlay_capture_count(void);
void overlay_autocapture_get_status(int *enabled, uint32_t *triggers, uint64_t *last_dispatch_delta);
uint64_t overlay_autocapture_last_insns_delta(void);
void overlay_autocapture_get_futility(uint32_t *factor, uint32_t *futile_count);
const char *overlay_autocapture_gate_name(void);
uint64_t overlay_autocapture_ms_since_sample(void);
void overlay_autocapture_get_gates(int *active, int *write_state, int *has_job, uint32_t *job_attempts,
                                   int *provider_pending, uint32_t *provider_attempts);
/* Nodes waiting for the preserve writer now, the most ever, and the nodes
 * dropped because the queue was full. */
void overlay_capture_get_preserve_queue(uint32_t *waiting, uint32_t *most, uint64_t *dropped);
/* CRC-32 of a window filled from the recorded DMA blocks starting in it. */
uint32_t overlay_capture_get_region_crc(uint32_t address, uint32_t size);
/* The content signature of a file (FNV-1a, 64 bits); 0 when unreadable. */
uint64_t overlay_capture_file_signature(const char *path);

/* ---- test seams --------------------------------------------------------------- */

/* The frame count (s_frame_count) and the millisecond clock of the tick;
 * null restores the real one. */
void overlay_autocapture_set_clock_for_tests(uint64_t (*frame)(void), uint64_t (*ms)(void));
/* The preserve writer's pauses between failed attempts (100 and 1,000 ms). */
void overlay_capture_set_preserve_pauses_for_tests(uint32_t short_ms, uint32_t long_ms);
/* Back to the state of a fresh process (writers joined first): inactive,
 * disabled, no DMA blocks, no history, auto-capture off and idle. */
void overlay_capture_reset_for_tests(void);

#ifdef __cplusplus
}
#endif

#endif
