// The present ring, with a version check around every slot.
#include "host/present_ring.h"

#include "gpu/gpu_ws.h"
#include "host/seq_ring.h"

namespace {

// Snapshots the widescreen module's state with the caller's sizes into a fixed 24-byte entry and
// pushes it into a shared ring. The sequence number that the commit returns is the handle for
// amending that entry later or reading it back.
static_assert(sizeof(PresentRingEntry) == 24);

SeqRing<PresentRingEntry, kPresentRingEntries> s_pres_ring;

uint16_t saturate16(uint64_t v) { return v > 0xFFFF ? 0xFFFF : uint16_t(v); }

}  // namespace

uint64_t present_ring_commit(uint8_t kind, uint16_t width, uint16_t out_h, uint16_t out_w) {
    GpuWsDebugInfo ws;
    gpu_ws_get_debug(&ws);
    PresentRingEntry e{};
    e.frame = ws.cur_frame;
    e.display_w = width;
    e.out_h = out_h;
    e.out_w = out_w;
    // The sign is tested before the cast, since a negative extra would turn into a huge unsigned
    // number and saturate to 65535.
    e.nw_extra = ws.nw_extra > 0 ? saturate16(uint64_t(ws.nw_extra)) : 0;
    e.kind = kind;
    e.fallback = 0;
    e.ws_game_mode = uint8_t(ws.game_mode);
    e.ws_native_43 = uint8_t(ws.present_native_43);
    // Widened to 64 bits so that a tag ahead of the current frame gives a negative count: frame
    // 100 with tag 103 yields -3.
    const int64_t since = int64_t(ws.cur_frame) - int64_t(ws.last_tag_frame);
    e.frames_since_tag = since >= INT32_MIN && since <= INT32_MAX ? int32_t(since) : INT32_MAX;
    e.gte_verts = saturate16(ws.gte_verts);
    e.ovh_prims = saturate16(ws.ovh_prims);
    return s_pres_ring.push(e);
}

void present_ring_mark_fallback(uint64_t seq, uint16_t width) {
    // Only these three fields change; the sizes and widescreen state recorded at the commit stay.
    s_pres_ring.rewrite(seq, [width](PresentRingEntry &e) {
        e.kind = PRESENT_KIND_OTHER;
        e.fallback = 1;
        e.out_w = width;
    });
}

uint64_t present_ring_total() { return s_pres_ring.total(); }

int present_ring_get(uint64_t seq, PresentRingEntry *out) { return s_pres_ring.get(seq, out); }
