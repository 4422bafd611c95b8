// FMV auto-skip of every host frame (host/host_speedups.h).
#include "cdrom/cdrom.h"
#include "core/memory.h"
#include "devices/mdec.h"
#include "devices/sio.h"
#include "host/host_frame_neighbours.h"
#include "host/host_speedups.h"
#include "host/startup_globals.h"

namespace {

// Frames a decode with XA audio playing keeps the skip on (this one included).
constexpr int kXaHoldFrames = 4;
// Start pressed alone on the pad (active low: bit 3 clear).
constexpr uint16_t kStartOnly = 0xFFF7;

// Whether this frame skips, moving the hold on.
bool skip_this_frame() {
    const uint32_t decodes = mdec_get_decode_count();
    const bool xa = cdrom_xa_stream_active() != 0;
    const bool new_decode = decodes != s_fmv_skip_last_mdec;
    s_fmv_skip_last_mdec = decodes;
    if (!new_decode) {
        if (s_fmv_skip_hold > 0) --s_fmv_skip_hold;
        return s_fmv_skip_hold > 0 && (xa || g_fmv_skip_no_xa);
    }
    if (xa) {
        s_fmv_skip_hold = kXaHoldFrames;
        return true;
    }
    if (g_fmv_skip_no_xa) {
        s_fmv_skip_hold = g_fmv_skip_no_xa_hold;
        return s_fmv_skip_hold > 0;
    }
    if (s_fmv_skip_hold > 0) --s_fmv_skip_hold;
    return false;
}

// The game sees its movie as finished: its frame total set to the end
// value in the game's table, or Start pressed when it has none.
void skip_movie() {
    if (g_fmv_skip_total_table != 0) {
        const uint32_t movie = psx_read_byte(uint32_t(g_fmv_skip_movie_id));
        psx_host_write_half(uint32_t(g_fmv_skip_total_table) + 2 * movie, uint32_t(uint16_t(g_fmv_skip_end_total)));
    } else {
        sio_set_pad_state_slot(0, kStartOnly);
    }
}

}  // namespace

extern "C" int fmv_skip_frame(void) {
    if (!g_auto_skip_fmv || psx_netplay_active() || psx_selfcheck_resim_active()) return 0;
    if (!skip_this_frame()) return 0;
    skip_movie();
    return 1;
}
