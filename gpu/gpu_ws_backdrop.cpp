// Backdrops in a widened frame: the game's sky planes, 2D background layers
// and full-screen fades are drawn 320 pixels wide, so in native-wide mode
// full-screen rectangles are extended into the margins, full-screen quads
// are stretched over the wide width, and backdrop primitives are stretched
// by the renderers (psx_ws_prim_in_backdrop says which primitives are
// backdrops); the game is made to preload background data for the wider
// view (the backdrop preload values). In squash mode the backdrop x the
// game stores at its listed SH sites is squeezed like the rest of the 2D
// picture. The backdrop ring records the preload values for the debug
// server, and the debug gate lets it choose backdrops by other rules.
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "gpu/gpu.h"
#include "gpu/gpu_prim.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_sites.h"
#include "gpu/gpu_ws_state.h"
#include "gpu/gpu_ws_tags.h"

extern "C" {

uint32_t ws_backdrop_sites[WS_BACKDROP_SITES_MAX];
int ws_backdrop_site_n = 0;
int g_ws_bd_from_interp = 0;
uint32_t g_ws_backdrop_lo = 0, g_ws_backdrop_hi = 0;
int g_ws_bd_phase_mode = 1, g_ws_bd_phase_thresh = 24;

int g_dbg_mode = 0;
uint32_t g_dbg_lo = 0, g_dbg_hi = 0, g_dbg_clut = 0;
uint32_t g_bdg_src_lo = 0, g_bdg_src_hi = 0;
uint32_t g_dbg_match_n = 0, g_dbg_match_tagged = 0;

}  // extern "C"

namespace {

struct WsBackdropRingEntry {
    uint32_t frame, pc, in, out, base, dl, kind, magnitude, ext, cam, cnt;
};
constexpr uint32_t kRingSize = 512;
WsBackdropRingEntry s_bd_ring[kRingSize];
uint32_t s_bd_ring_seq = 0;

uint32_t s_dbg_match_n = 0, s_dbg_match_tagged = 0;
int64_t s_bdg_src_frame = -1;  // the frame of the source range, -1 = none

// The widened frame of native-wide mode.
bool native_wide_widened() { return ws_mode == 2 && !gpu_ws_present_native_43(); }

// x stretched around c by (W + 2 O) / W, rounded half away from zero.
int stretch_x(int x, int c, int W, int o) {
    const int64_t d = int64_t(x) - c;
    return c + int((d * (W + 2 * o) + (d < 0 ? -(W / 2) : W / 2)) / W);
}

void ring_append(const WsBackdropRingEntry &e) { s_bd_ring[s_bd_ring_seq++ & (kRingSize - 1)] = e; }

// Text appended to a buffer of fixed size, never past its end.
struct Text {
    char *buf;
    int size, len;
    void add(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        if (len >= size - 1) return;
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(buf + len, size_t(size - len), format, ap);
        va_end(ap);
        if (n > 0) len = std::min(len + n, size - 1);
    }
};

int16_t low_half(uint32_t v) { return int16_t(v & 0xFFFFu); }

// The command now executing, as the backdrop rules see it.
unsigned current_op() { return g_gpu.gp0_cmd_buf[0] >> 24; }
bool textured_polygon(unsigned op) { return op >= 0x20 && op < 0x40 && (op & 4u); }
bool textured(unsigned op) { return textured_polygon(op) || (op & 0xFCu) == 0x64u; }
uint32_t current_clut() { return g_gpu.gp0_cmd_buf[2] >> 16; }
uint32_t current_page(unsigned op) {
    if ((op & 0xFCu) == 0x64u) return gpu_current_texpage();
    return (g_gpu.gp0_cmd_buf[(op & 0x10u) ? 5 : 4] >> 16) & 0x1FFu;
}

// Debug modes 1 to 8: the primitive matches the gate's rule.
bool debug_match(int mode, uint32_t src, bool tagged) {
    const unsigned op = current_op();
    const bool known = src != GP0_NO_SOURCE;
    switch (mode) {
    case 1: return known && src >= g_dbg_lo && src <= g_dbg_hi;
    case 2: return textured(op) && current_clut() == g_dbg_clut;
    case 3: return textured(op) && (current_page(op) & 0x1FFu) == g_dbg_clut;
    case 4: return ws_mode != 0 && known && tagged;
    case 5: return ws_mode != 0 && known && textured(op) && !tagged;
    case 6: return textured(op);
    case 7: return true;
    case 8: return !textured(op);
    default: return false;
    }
}

}  // namespace

extern "C" {

// ---- backdrop x sites and the preload ----------------------------------------------------

void psx_ws_set_backdrop_sites(const uint32_t *sites, unsigned n) {
    if (!sites) n = 0;
    if (n > WS_BACKDROP_SITES_MAX) {
        std::fprintf(stderr,
                     "[widescreen] backdrop x_sites: %u sites exceed the cap of %d; sites past the cap store "
                     "their plain x\n",
                     n, WS_BACKDROP_SITES_MAX);
        n = WS_BACKDROP_SITES_MAX;
    }
    for (unsigned i = 0; i < n; ++i) ws_backdrop_sites[i] = sites[i] & 0x1FFFFFFFu;
    ws_backdrop_site_n = int(n);
    ws_interp_sites_rearm();
}

int psx_ws_is_backdrop_site(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    return std::find(ws_backdrop_sites, ws_backdrop_sites + ws_backdrop_site_n, p) !=
                   ws_backdrop_sites + ws_backdrop_site_n
               ? 1
               : 0;
}

int psx_ws_backdrop_x(int v) {
    v = low_half(uint32_t(v));
    if (ws_mode == 0) return v;
    const int W = ws_disp_w(), c = gpu_ws_netplay_local_viewport_base_x() + W / 2;
    if (ws_mode == 2) {
        // Stretched around the centre to the wide width.
        if (gpu_ws_present_native_43()) return v;
        return stretch_x(v, c, W, ws_nw_offset());
    }
    if (!ws_squash_active()) return v;
    const int64_t d = int64_t(v) - c, half = ws_xden / 2;
    return c + int((d * ws_xnum + (d < 0 ? -half : half)) / ws_xden);
}

int psx_ws_backdrop_preload(void) { return ws_auto_backdrop_on_cfg && native_wide_widened() ? 1 : 0; }

int psx_ws_backdrop_value(int v, int upper, int magnitude) {
    const int from_interp = g_ws_bd_from_interp;
    g_ws_bd_from_interp = 0;
    if (!psx_ws_backdrop_preload()) return v;
    int result = v;
    if (g_ws_bd_margin == -2) {
        // Adaptive: the part of the window's magnitude that the margin
        // adds to the view, rounded up.
        int64_t d = 0;
        const int64_t m = psx_ws_x_margin(), W = ws_disp_w();
        if (m > 0 && W > 0 && magnitude != 0 && magnitude != INT_MIN) {
            const int64_t mag = magnitude < 0 ? -int64_t(magnitude) : magnitude;
            d = std::min<int64_t>((mag * m + W - 1) / W, 0x3FFF);
        }
        result = int(std::clamp<int64_t>(upper ? int64_t(v) + d : int64_t(v) - d, 0, 0x7FFF));
    } else if (g_ws_bd_margin < 0) {
        result = upper ? 0x7FFF : 0;  // the whole range
    } else if (g_ws_bd_margin > 0) {
        result = int(upper ? uint32_t(v) + uint32_t(g_ws_bd_margin) : uint32_t(v) - uint32_t(g_ws_bd_margin));
    }
    // The interpreter writes a richer entry of its own.
    if (!from_interp) {
        const uint32_t mag = magnitude < 0 ? 0u - uint32_t(magnitude) : uint32_t(magnitude);
        ring_append({ws_frame(), 0, uint32_t(v), uint32_t(result), 0, 0, upper ? 2u : 1u, mag, 0, 0, 0});
    }
    return result;
}

void psx_ws_backdrop_ring_note(uint32_t pc, int kind, int magnitude, int in, int out, int ext, int cam, int cnt,
                               uint32_t base, uint32_t dl) {
    ring_append({ws_frame(), pc, uint32_t(in), uint32_t(out), base, dl, uint32_t(kind), uint32_t(magnitude),
                 uint32_t(ext), uint32_t(cam), uint32_t(cnt)});
}

int psx_ws_backdrop_ring_json(char *buf, int size) {
    if (!buf || size <= 0) return 0;
    buf[0] = '\0';
    Text t{buf, size, 0};
    const uint32_t seq = s_bd_ring_seq;
    const uint32_t n = std::min(seq, kRingSize);
    t.add("\"seq\":%u,\"n\":%d,\"ents\":[", seq, int(n));
    for (uint32_t i = 0; i < n; ++i) {
        if (size - t.len < 200) break;
        const WsBackdropRingEntry &e = s_bd_ring[(seq - n + i) & (kRingSize - 1)];
        t.add("%s{\"f\":%u,\"pc\":\"%08x\",\"k\":%d,\"wc\":%d,\"o\":%d,\"fin\":%d,\"ext\":%d,\"cam\":%d,\"cnt\":%d,"
              "\"base\":\"%08x\",\"dl\":\"%08x\"}",
              i ? "," : "", e.frame, e.pc, int(e.kind), int(e.magnitude), low_half(e.in), low_half(e.out),
              int(e.ext), int(e.cam), int(e.cnt), e.base, e.dl);
    }
    t.add("]");
    return t.len;
}

// ---- which primitives are backdrops --------------------------------------------------------

int psx_ws_prim_in_backdrop(void) {
    const uint32_t src = g_gpu.gp0_cmd_source_addr, f = ws_frame();
    const bool known = src != GP0_NO_SOURCE;
    // The sources drawn this frame, for the debug server.
    if (known) {
        if (s_bdg_src_frame != int64_t(f)) {
            s_bdg_src_frame = int64_t(f);
            g_bdg_src_lo = g_bdg_src_hi = src;
        } else {
            g_bdg_src_lo = std::min(g_bdg_src_lo, src);
            g_bdg_src_hi = std::max(g_bdg_src_hi, src);
        }
    }
    if (g_dbg_mode >= 1 && g_dbg_mode <= 8) {
        const bool tagged = psx_ws_prim_is_tagged() != 0;
        if (!debug_match(g_dbg_mode, src, tagged)) return 0;
        ++s_dbg_match_n;
        if (tagged) ++s_dbg_match_tagged;
        return 1;
    }
    if (known && ws_current_role_world()) return 0;
    if (ws_nw_textured_edges && textured_polygon(current_op())) return 2;
    // Everything drawn before the frame's first shaded polygon is
    // background.
    if (s_bg_phase_frame != int64_t(f)) {
        s_bg_phase_frame = int64_t(f);
        s_bg_phase_over = 0;
    } else if (s_bg_phase_over) {
        return 0;
    }
    if (ws_nw_phase_backdrop) return 1;
    if (ws_mode == 0 || !known) return 0;
    return psx_ws_prim_is_tagged();
}

int gpu_ws_nw_flat_backdrop_enabled(void) { return ws_nw_flat_backdrop; }

void psx_ws_dbg_gate_frame_snapshot(void) {
    g_dbg_match_n = s_dbg_match_n;
    g_dbg_match_tagged = s_dbg_match_tagged;
    s_dbg_match_n = s_dbg_match_tagged = 0;
}

// ---- full-screen primitives ------------------------------------------------------------------

void ws_expand_fullscreen_rect(int *x, int y, int *w, int h) {
    if (ws_mode != 2) return;
    const int W = ws_disp_w(), base = gpu_ws_netplay_local_viewport_base_x();
    if (*x > base || int64_t(*x) + *w < base + W || y > 0) return;
    if (int64_t(y) + h < ws_disp_h() || gpu_ws_present_native_43()) return;
    const int o = ws_nw_offset();
    *x -= o;
    *w += 2 * o;
}

void ws_nw_backdrop_stretch_quad(int xs[4], const int ys[4]) {
    if (!ws_nw_backdrop || ws_mode != 2) return;
    const int W = ws_disp_w(), base = gpu_ws_netplay_local_viewport_base_x();
    const auto [x0, x1] = std::minmax({xs[0], xs[1], xs[2], xs[3]});
    const auto [y0, y1] = std::minmax({ys[0], ys[1], ys[2], ys[3]});
    // Reaching within 24 pixels of both picture edges, at least 64 rows
    // high, each vertex near a corner of the bounding box.
    constexpr int kNear = 24;
    if (x0 > base + kNear || x1 < base + W - kNear || y1 - y0 < 64) return;
    for (int i = 0; i < 4; ++i) {
        const bool near_x = xs[i] - x0 <= kNear || x1 - xs[i] <= kNear;
        const bool near_y = ys[i] - y0 <= kNear || y1 - ys[i] <= kNear;
        if (!near_x || !near_y) return;
    }
    if (gpu_ws_present_native_43()) return;
    const int o = ws_nw_offset();
    if (o < 1) return;
    const int c = base + W / 2;
    for (int i = 0; i < 4; ++i) xs[i] = stretch_x(xs[i], c, W, o);
}

}  // extern "C"
