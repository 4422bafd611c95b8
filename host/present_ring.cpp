// The present ring, with a version check around every slot.
#include "host/present_ring.h"

#include <atomic>
#include <cstring>

#include "gpu/gpu_ws.h"

namespace {

constexpr int kWords = sizeof(PresentRingEntry) / 4;
static_assert(sizeof(PresentRingEntry) == 24 && kWords * 4 == sizeof(PresentRingEntry));

// Every field a reader copies is an atomic word, so a copy that races with
// a rewrite is a stale copy (and retried), never undefined.
struct Slot {
    std::atomic<uint32_t> version{0};  // odd while the writer changes the slot
    std::atomic<uint64_t> seq{0};
    std::atomic<uint32_t> words[kWords] = {};
};

Slot s_pres_ring[kPresentRingEntries];
std::atomic<uint64_t> s_pres_ring_total{0};

uint16_t saturate16(uint64_t v) { return v > 0xFFFF ? 0xFFFF : uint16_t(v); }

void store(Slot &slot, uint64_t seq, const PresentRingEntry &e) {
    uint32_t w[kWords];
    std::memcpy(w, &e, sizeof w);
    const uint32_t v = slot.version.load(std::memory_order_relaxed);
    slot.version.store(v + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.seq.store(seq, std::memory_order_relaxed);
    for (int i = 0; i < kWords; ++i) slot.words[i].store(w[i], std::memory_order_relaxed);
    slot.version.store(v + 2, std::memory_order_release);
}

// The writer's own view of a slot (no other thread writes it).
PresentRingEntry load_own(const Slot &slot) {
    uint32_t w[kWords];
    for (int i = 0; i < kWords; ++i) w[i] = slot.words[i].load(std::memory_order_relaxed);
    PresentRingEntry e;
    std::memcpy(&e, w, sizeof e);
    return e;
}

}  // namespace

uint64_t present_ring_commit(uint8_t kind, uint16_t width, uint16_t out_h, uint16_t out_w) {
    GpuWsDebugInfo ws;
    gpu_ws_get_debug(&ws);
    PresentRingEntry e{};
    e.frame = ws.cur_frame;
    e.display_w = width;
    e.out_h = out_h;
    e.out_w = out_w;
    e.nw_extra = ws.nw_extra > 0 ? saturate16(uint64_t(ws.nw_extra)) : 0;
    e.kind = kind;
    e.fallback = 0;
    e.ws_game_mode = uint8_t(ws.game_mode);
    e.ws_native_43 = uint8_t(ws.present_native_43);
    const int64_t since = int64_t(ws.cur_frame) - int64_t(ws.last_tag_frame);
    e.frames_since_tag = since >= INT32_MIN && since <= INT32_MAX ? int32_t(since) : INT32_MAX;
    e.gte_verts = saturate16(ws.gte_verts);
    e.ovh_prims = saturate16(ws.ovh_prims);

    const uint64_t seq = s_pres_ring_total.load(std::memory_order_relaxed);
    store(s_pres_ring[seq % kPresentRingEntries], seq, e);
    s_pres_ring_total.store(seq + 1, std::memory_order_release);
    return seq;
}

void present_ring_mark_fallback(uint64_t seq, uint16_t width) {
    Slot &slot = s_pres_ring[seq % kPresentRingEntries];
    if (seq >= s_pres_ring_total.load(std::memory_order_relaxed) ||
        slot.seq.load(std::memory_order_relaxed) != seq)
        return;
    PresentRingEntry e = load_own(slot);
    e.kind = PRESENT_KIND_OTHER;
    e.fallback = 1;
    e.out_w = width;
    store(slot, seq, e);
}

uint64_t present_ring_total() { return s_pres_ring_total.load(std::memory_order_acquire); }

int present_ring_get(uint64_t seq, PresentRingEntry *out) {
    if (!out) return 0;
    const Slot &slot = s_pres_ring[seq % kPresentRingEntries];
    for (;;) {
        const uint64_t total = s_pres_ring_total.load(std::memory_order_acquire);
        if (seq >= total || total - seq > kPresentRingEntries) return 0;
        const uint32_t before = slot.version.load(std::memory_order_acquire);
        if (before & 1) continue;  // being rewritten
        const uint64_t held = slot.seq.load(std::memory_order_relaxed);
        uint32_t w[kWords];
        for (int i = 0; i < kWords; ++i) w[i] = slot.words[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.version.load(std::memory_order_relaxed) != before) continue;
        // A newer entry took the slot since the bounds were read.
        if (held != seq) return 0;
        std::memcpy(out, w, sizeof w);
        return 1;
    }
}
