// The present ring: one entry per host frame's present (a picture, or the
// display off), the last 4,096 of them kept, read by the debug server.
//
// The emulation thread writes; any other thread may read: a reader never
// copies an entry half rewritten, and the writer never waits for it
// (host/seq_ring.h).
#ifndef PSX_HOST_PRESENT_RING_H
#define PSX_HOST_PRESENT_RING_H

#include <cstdint>

enum {
    PRESENT_KIND_OFF = 0,    // display off (black)
    PRESENT_KIND_FIT43 = 1,  // picture fitted to 4:3
    PRESENT_KIND_WIDE = 2,   // native-wide
    PRESENT_KIND_OTHER = 3   // any other picture
};

constexpr uint64_t kPresentRingEntries = 4096;

struct PresentRingEntry {
    uint32_t frame;            // host frame number, as the widescreen module reports it
    uint16_t display_w;        // VRAM pixels
    uint16_t out_h;            // frame height of a 24-bit frame, else the display height
    uint16_t out_w;            // the display width, plus the native-wide extra when wide
    uint16_t nw_extra;         // the widescreen module's native-wide extra (0 when negative)
    uint8_t kind;              // PRESENT_KIND_*
    uint8_t fallback;          // a native-wide render failed: kind 3 at the display width
    uint8_t ws_game_mode;
    uint8_t ws_native_43;      // the widescreen module asked for a 4:3 present
    int32_t frames_since_tag;  // 2147483647 when the difference does not fit
    uint16_t gte_verts;        // of the last frame, saturated
    uint16_t ovh_prims;        // overhanging primitives of the last frame, saturated
};

// Records one entry (with the widescreen module's state of this frame);
// returns its sequence number. Emulation thread.
uint64_t present_ring_commit(uint8_t kind, uint16_t width, uint16_t out_h, uint16_t out_w);
// Marks entry seq as a failed native-wide render that fell back to the
// display width (nothing when it is no longer in the ring). Emulation thread.
void present_ring_mark_fallback(uint64_t seq, uint16_t width);
// Presents recorded so far. Any thread.
uint64_t present_ring_total();
// 1 and the entry when seq < total and total - seq <= 4,096, else 0. Any
// thread.
int present_ring_get(uint64_t seq, PresentRingEntry *out);

#endif
