// The game's angular visibility tests, widened: at the aspect-cone sites of
// game.toml (an SLTI/SLT of the cosine between the camera's forward vector
// and the direction to an object against a threshold) an object the game
// rejected is kept while it lies in the widened cone, never above, below or
// behind the camera, and only while its object queue has room; at the
// angle sites an angular half-width loaded as an immediate is widened.
//
// A per-object state table remembers which objects were visible, so that
// one drifting just outside the widened cone stays kept within a hysteresis
// band instead of flickering. While the margin M is 0 every answer is the
// game's own.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/memory.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_sites.h"
#include "gpu/gpu_ws_state.h"

extern "C" {

WsAngleSite ws_angle_sites[WS_CONE_SITES_MAX];
int ws_angle_n = 0;
WsAspectConeSite ws_aspect_cone_sites[WS_CONE_SITES_MAX];
int ws_aspect_cone_n = 0;

}  // extern "C"

namespace {

constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

// The counters of every site and their global sums, in this order.
enum Counter {
    kCalls,
    kIdentity43,
    kVanillaKeep,
    kVisibleKeep,
    kGuardKeep,
    kHysteresisKeep,
    kOutsideReject,
    kQueueReject,
    kCounters
};

// One object as seen at one site.
struct WsAspectConeObjectState {
    uint32_t site;    // the site's physical address
    uint32_t object;  // 0: an empty slot
    uint32_t last_frame;
    uint8_t visible;
};

constexpr int kStateSlots = 512;
constexpr int kProbes = 8;
constexpr uint32_t kExpiryFrames = 120;

// Configuration.
uint32_t ws_aspect_cone_forward_addr = 0;
uint32_t ws_aspect_cone_object_type_offset = 0;
int ws_aspect_cone_hysteresis_pixels = 0;
int ws_aspect_cone_queue_reserve = 0;
uint32_t ws_aspect_cone_queue_count_addrs[3];
uint32_t ws_aspect_cone_queue_capacities[3];
uint32_t ws_aspect_cone_queue_type_masks[3];

// Run state.
WsAspectConeObjectState ws_aspect_cone_state[kStateSlots];
int ws_aspect_cone_wide_latched = 0;
uint64_t ws_aspect_cone_counters[kCounters];
uint32_t ws_aspect_cone_queue_highwater[3];

// Angle statistics.
uint64_t ws_angle_calls = 0, ws_angle_43_identity = 0;
int ws_angle_max_vanilla = 0, ws_angle_max_widened = 0;

void count(WsAspectConeSite &site, Counter c) {
    ++site.counters[c];
    ++ws_aspect_cone_counters[c];
}

WsAspectConeSite *find_site(uint32_t pc) {
    const uint32_t p = pc & kPhysicalMask;
    for (int i = 0; i < ws_aspect_cone_n; ++i)
        if (ws_aspect_cone_sites[i].address == p) return &ws_aspect_cone_sites[i];
    return nullptr;
}

void clear_state() { std::memset(ws_aspect_cone_state, 0, sizeof ws_aspect_cone_state); }

// The object's slot at the site: its own entry when one of the eight
// probed slots holds it, else the first empty or expired slot, else the
// least recently used one; a claimed slot starts not visible.
WsAspectConeObjectState &object_state(uint32_t site, uint32_t object) {
    const uint32_t h = ((object >> 2) * 0x9E3779B1u) ^ ((site >> 2) * 0x85EBCA77u);
    const uint32_t now = ws_frame();
    WsAspectConeObjectState *claim = nullptr, *oldest = nullptr;
    for (int i = 0; i < kProbes; ++i) {
        WsAspectConeObjectState &s = ws_aspect_cone_state[(h + uint32_t(i)) & (kStateSlots - 1)];
        if (s.object != 0 && s.object == object && s.site == site) {
            s.last_frame = now;
            return s;
        }
        const uint32_t age = now - s.last_frame;
        if (!claim && (s.object == 0 || age > kExpiryFrames)) claim = &s;
        if (!oldest || age > now - oldest->last_frame) oldest = &s;
    }
    WsAspectConeObjectState &s = claim ? *claim : *oldest;
    s = WsAspectConeObjectState{site, object, now, 0};
    return s;
}

int16_t guest_s16(uint32_t addr) { return int16_t(psx_read_half(addr) & 0xFFFFu); }
uint32_t guest_u16(uint32_t addr) { return psx_read_half(addr) & 0xFFFFu; }

// 1 when the object's queue is full down to the reserve: objects of type t
// go to the first queue whose mask has bit t; an untyped object (t >= 32)
// or a queue without a capacity or a count never is.
bool queue_full(uint32_t object) {
    const uint32_t type = psx_read_byte(object + ws_aspect_cone_object_type_offset) & 0xFFu;
    if (type >= 32) return false;
    for (int k = 0; k < 3; ++k) {
        if (!(ws_aspect_cone_queue_type_masks[k] & (1u << type))) continue;
        const uint32_t cap = ws_aspect_cone_queue_capacities[k];
        if (!cap || !ws_aspect_cone_queue_count_addrs[k]) return false;
        const uint32_t reserve = uint32_t(ws_aspect_cone_queue_reserve);
        return reserve >= cap || guest_u16(ws_aspect_cone_queue_count_addrs[k]) >= cap - reserve;
    }
    return false;
}

// The angle site's answer: v widened for the margin, with the statistics.
int angle_widen(int v) {
    ++ws_angle_calls;
    const int m = psx_ws_x_margin();
    if (m <= 0) {
        ++ws_angle_43_identity;
        return v;
    }
    const int w = psx_ws_widen_angle_q12(uint32_t(v), m);
    ws_angle_max_vanilla = std::max(ws_angle_max_vanilla, v);
    ws_angle_max_widened = std::max(ws_angle_max_widened, w);
    return w;
}

// The cone's answer at one site, with its counters and visibility state.
int cone_result(WsAspectConeSite &site_ref, int vanilla, uint32_t object, int x, int z, int y) {
    WsAspectConeSite *site = &site_ref;
    count(*site, kCalls);
    const int m = psx_ws_x_margin();
    if (m < 1) {
        count(*site, kIdentity43);
        // The first 4:3 frame after widened ones (a menu, a movie) forgets
        // which objects were visible.
        if (ws_aspect_cone_wide_latched) {
            ws_aspect_cone_wide_latched = 0;
            clear_state();
        }
        return vanilla;
    }
    ws_aspect_cone_wide_latched = 1;
    for (int k = 0; k < 3; ++k)
        if (ws_aspect_cone_queue_count_addrs[k])
            ws_aspect_cone_queue_highwater[k] =
                std::max(ws_aspect_cone_queue_highwater[k], guest_u16(ws_aspect_cone_queue_count_addrs[k]));
    WsAspectConeObjectState &state = object_state(site->address, object);
    if (vanilla == 0) {
        count(*site, kVanillaKeep);
        state.visible = 1;
        return 0;
    }
    const uint32_t f = ws_aspect_cone_forward_addr;
    const int f0 = guest_s16(f), f1 = guest_s16(f + 2), f2 = guest_s16(f + 4);
    const int t = int(site->cosine_threshold);
    auto inside = [&](int margin) { return psx_ws_aspect_cone_contains(x, z, y, f0, f1, f2, t, margin) != 0; };
    if (inside(std::max(m - ws_cull_guard_pixels, 0))) {
        count(*site, kVisibleKeep);
        state.visible = 1;
        return 0;
    }
    bool in_guard;
    if (inside(m)) {
        in_guard = true;
    } else if (state.visible && inside(m + ws_aspect_cone_hysteresis_pixels)) {
        in_guard = false;
    } else {
        count(*site, kOutsideReject);
        state.visible = 0;
        return 1;
    }
    // Kept only while its queue has room, at a queue-guarded site.
    if (site->queue_guard && (object == 0 || queue_full(object))) {
        count(*site, kQueueReject);
        state.visible = 0;
        return 1;
    }
    count(*site, in_guard ? kGuardKeep : kHysteresisKeep);
    state.visible = 1;
    return 0;
}

}  // namespace

extern "C" {

// ---- aspect cone ---------------------------------------------------------------------

void gpu_ws_set_aspect_cone(const uint32_t *addresses, const uint32_t *expected, const uint32_t *thresholds,
                            const uint8_t *object_regs, const uint8_t *x_regs, const uint8_t *z_regs,
                            const uint8_t *y_regs, const uint32_t *queue_guards, int count, uint32_t forward_addr,
                            uint32_t object_type_offset, int hysteresis_pixels, int queue_reserve,
                            const uint32_t queue_count_addrs[3], const uint32_t queue_capacities[3],
                            const uint32_t queue_type_masks[3]) {
    if (!addresses) count = 0;
    count = std::clamp(count, 0, WS_CONE_SITES_MAX);
    std::memset(ws_aspect_cone_sites, 0, sizeof ws_aspect_cone_sites);
    auto reg = [](const uint8_t *regs, int i) { return uint8_t(regs ? regs[i] & 0x1Fu : 0u); };
    for (int i = 0; i < count; ++i) {
        WsAspectConeSite &s = ws_aspect_cone_sites[i];
        s.address = addresses[i] & kPhysicalMask;
        s.expected = expected ? expected[i] : 0u;
        s.cosine_threshold = thresholds ? thresholds[i] : 0u;
        s.object_reg = reg(object_regs, i);
        s.x_reg = reg(x_regs, i);
        s.z_reg = reg(z_regs, i);
        s.y_reg = reg(y_regs, i);
        s.queue_guard = uint8_t(!queue_guards || queue_guards[i] != 0);
    }
    ws_aspect_cone_n = count;
    ws_aspect_cone_forward_addr = forward_addr;
    ws_aspect_cone_object_type_offset = object_type_offset;
    ws_aspect_cone_hysteresis_pixels = hysteresis_pixels;
    ws_aspect_cone_queue_reserve = queue_reserve;
    for (int k = 0; k < 3; ++k) {
        ws_aspect_cone_queue_count_addrs[k] = queue_count_addrs ? queue_count_addrs[k] : 0u;
        ws_aspect_cone_queue_capacities[k] = queue_capacities ? queue_capacities[k] : 0u;
        ws_aspect_cone_queue_type_masks[k] = queue_type_masks ? queue_type_masks[k] : 0u;
    }
    ws_aspect_cone_wide_latched = 0;
    std::memset(ws_aspect_cone_counters, 0, sizeof ws_aspect_cone_counters);
    std::memset(ws_aspect_cone_queue_highwater, 0, sizeof ws_aspect_cone_queue_highwater);
    clear_state();
    ws_interp_sites_rearm();
}

int psx_ws_aspect_cone_site(const uint32_t *gpr, uint32_t pc, uint32_t insn, int vanilla, int *out) {
    const uint32_t p = pc & kPhysicalMask;
    for (int i = 0; i < ws_aspect_cone_n; ++i) {
        WsAspectConeSite &s = ws_aspect_cone_sites[i];
        if (s.address != p || (insn && s.expected != insn)) continue;
        if (out) {
            // The matched site itself: overlays may put two sites at one
            // address, told apart only by their expected word.
            auto pos = [&](uint8_t r) { return int(int16_t(gpr[r] & 0xFFFFu)); };
            *out = cone_result(s, vanilla, gpr[s.object_reg], pos(s.x_reg), pos(s.z_reg), pos(s.y_reg));
        }
        return 1;
    }
    return 0;
}

int psx_ws_aspect_cone_result(uint32_t pc, int vanilla, uint32_t object, int x, int z, int y) {
    WsAspectConeSite *site = find_site(pc);
    return site ? cone_result(*site, vanilla, object, x, z, y) : vanilla;
}

int gpu_ws_get_aspect_cone_site_debug(uint32_t addr, WsAspectConeSiteDebug *out) {
    const WsAspectConeSite *site = find_site(addr);
    if (!site || !out) return 0;
    const uint64_t *c = site->counters;
    *out = WsAspectConeSiteDebug{site->address | 0x80000000u, c[kCalls], c[kIdentity43], c[kVanillaKeep],
                                 c[kVisibleKeep], c[kGuardKeep], c[kHysteresisKeep], c[kOutsideReject],
                                 c[kQueueReject]};
    return 1;
}

// ---- angles ----------------------------------------------------------------------------

void gpu_ws_set_angle_sites(const uint32_t *addresses, const uint32_t *expected, int count) {
    if (!addresses || !expected) count = 0;
    count = std::clamp(count, 0, WS_CONE_SITES_MAX);
    for (int i = 0; i < count; ++i) ws_angle_sites[i] = WsAngleSite{addresses[i] & kPhysicalMask, expected[i]};
    ws_angle_n = count;
    ws_angle_calls = ws_angle_43_identity = 0;
    ws_angle_max_vanilla = ws_angle_max_widened = 0;
    ws_interp_sites_rearm();
}

int psx_ws_angle_site(uint32_t pc, uint32_t insn, int *out) {
    const uint32_t p = pc & kPhysicalMask;
    for (int i = 0; i < ws_angle_n; ++i) {
        if (ws_angle_sites[i].address != p || ws_angle_sites[i].expected != insn) continue;
        if (out) *out = angle_widen(int16_t(insn & 0xFFFFu));
        return 1;
    }
    return 0;
}

int psx_ws_angle_widen(int vanilla) { return angle_widen(vanilla); }

// ---- debug record ------------------------------------------------------------------------

void ws_cone_debug(GpuWsDebugInfo *out) {
    const uint64_t *c = ws_aspect_cone_counters;
    auto &a = out->aspect_cone;
    a.calls = c[kCalls];
    a.identity_43 = c[kIdentity43];
    a.vanilla_keep = c[kVanillaKeep];
    a.visible_keep = c[kVisibleKeep];
    a.guard_keep = c[kGuardKeep];
    a.hysteresis_keep = c[kHysteresisKeep];
    a.outside_reject = c[kOutsideReject];
    a.queue_reject = c[kQueueReject];
    std::copy(ws_aspect_cone_queue_highwater, ws_aspect_cone_queue_highwater + 3, a.queue_highwater);
    out->terrain_angle.calls = ws_angle_calls;
    out->terrain_angle.identity_43 = ws_angle_43_identity;
    out->terrain_angle.max_vanilla = ws_angle_max_vanilla;
    out->terrain_angle.max_widened = ws_angle_max_widened;
}

}  // extern "C"
