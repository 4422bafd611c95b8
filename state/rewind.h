/* Rewind: uncompressed machine snapshots taken every few frames into the
 * snapshot ring, each with a 128 x 96 thumbnail, and the strip through
 * which the player walks back over them and resumes from one.
 *
 * The host frame only counts frames (psx_rewind_note_frame) and opens the
 * strip; captures and loads happen in psx_rewind_poll at the interrupt
 * check's safe points, and a load resumes the guest through the scheduler
 * (it does not return into the poll). While the strip is open the host
 * frame holds the guest and feeds the held directions to
 * psx_rewind_nav_held; the present paths slide in the strip's 640 x 176
 * ARGB image. Off unless the player's setting or PSX_REWIND turns it on;
 * never during a netplay session. Settings and environment (PSX_REWIND,
 * PSX_REWIND_INTERVAL, PSX_REWIND_FMV_INTERVAL, PSX_REWIND_DEPTH) are
 * resolved once, by the first call that needs them. Main thread only.
 * All C linkage. */
#ifndef PSX_STATE_REWIND_H
#define PSX_STATE_REWIND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

#define REWIND_STRIP_W 640
#define REWIND_STRIP_H 176

/* ---- settings and set-up ---------------------------------------------------------------- */

/* The player's setting (non-zero: on); it changes the effective state once
 * resolved only while PSX_REWIND is unset or empty. */
void psx_rewind_set_enabled(int on);
/* Snapped to 1, 4, 8, 12 or 15 frames; at once when already resolved. */
void psx_rewind_set_interval(int frames);
/* Snapped to 50, 100, 150 or 200 snapshots; at once when already resolved. */
void psx_rewind_set_depth(int snapshots);
/* Resolves the settings and, when on, makes the ring and the thumbnails
 * anew for this BIOS checksum and entry pc; 0 when rewind is off (or the
 * memory could not be had, which turns it off). */
int psx_rewind_configure(uint32_t bios_checksum, uint32_t entry_pc);
/* Frees the ring and the thumbnails; the strip closed, nothing pending. */
void psx_rewind_shutdown(void);
/* Resolves the settings; 1 when on, configured and the ring exists. */
int psx_rewind_enabled(void);

/* ---- the frame and the poll ------------------------------------------------------------- */

/* Once per host frame: counts it and marks a capture due every interval
 * (the video interval while a 24-bit picture, the MDEC or XA audio plays). */
void psx_rewind_note_frame(void);
/* A chosen load first (resuming the guest on success), else a due capture
 * at a usable and safe resume pc; pc is the interrupt check's hint. */
void psx_rewind_poll(CPUState *cpu, uint32_t pc);

/* ---- the strip -------------------------------------------------------------------------- */

/* Opens or closes the strip; 1 when it did (0 while off or in netplay). */
int psx_rewind_toggle(void);
int psx_rewind_is_open(void);
/* Navigation from the inputs held now: cancel, accept, left and right with
 * auto-repeat (280 ms, then every 70 ms). Times in milliseconds, compared
 * modulo 2^32. */
void psx_rewind_nav_held(int left, int right, int accept, int cancel, uint64_t now_ms);
/* Advances the strip's 180 ms slide. */
void psx_rewind_present_tick(uint64_t now_ms);
/* How far the strip is slid in, 0.0 to 1.0. */
float psx_rewind_slide(void);
/* 1 while the strip is shown, open or moving. */
int psx_rewind_needs_present(void);
/* Each 0 while the strip is closed: close it; choose the selected entry
 * for loading (needs an entry); move the selection by delta, clamped. */
int psx_rewind_cancel(void);
int psx_rewind_accept(void);
int psx_rewind_move(int delta);
/* The strip image (REWIND_STRIP_W x REWIND_STRIP_H, the overlay image
 * contract of state/overlay_font.h); 0 while it is slid out. */
int psx_rewind_overlay_image(const uint32_t **pixels, int *width, int *height);

/* For tests: everything forgotten, settings unresolved and unset; and what
 * the module holds now. */
void psx_rewind_reset_for_tests(void);
typedef struct RewindTestView {
    uint32_t frame;        /* the rewind frame counter: the next capture's tick */
    int count, selected;   /* thumbnail entries and the selected one */
    const uint32_t *ticks; /* their ticks, oldest first */
    int load_pending;
    uint32_t load_tick;
    struct RbeSnapRing *ring;
} RewindTestView;
RewindTestView psx_rewind_view_for_tests(void);

#ifdef __cplusplus
}
#endif

#endif
