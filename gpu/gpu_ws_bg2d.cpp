// Background layers of a side-scrolling streamer and the view anchors: the
// streamer's layout and host arena, the view sampled once a frame from the
// game's camera and level bounds, the views of layer routines, the
// streaming hooks and the refill of the tile rings from the level map, the
// view and margin-clear prologue of a GP0 command, and the 16 x 16 sprites
// of the 2D background host.
//
// Level map, as the refill reads it: the scratchpad words at 0x1F800004
// and 0x1F800008 hold the guest addresses of the block map and of the tile
// data. Layer i's block map starts at the block map + i x the layer stride
// word and has rows of (map-size byte) block numbers, one byte each; a
// block is 16 x 16 tiles of 16 x 16 pixels, and block b's 256 tiles are
// the u16 ring entries at the tile data + b x 512, row by row.
#include <algorithm>

#include "core/memory.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_bg2d.h"
#include "gpu/gpu_ws_state.h"

extern "C" {
uint32_t g_bg2d_layer_base = 0x800971F8u, g_bg2d_ring_base = 0x800A21B8u;
uint32_t g_bg2d_map_size_addr = 0x800CD338u, g_bg2d_layer_stride_addr = 0x8008EC10u;
uint32_t g_bg2d_ring_cols = 64, g_bg2d_layer_count = 3, g_bg2d_layer_struct_stride = 84;
uint32_t g_bg2d_packet_cap = 1000;
int g_bg2d_native_cols = 21;
int g_bg2d_parent_links = 1;
uint32_t g_bg2d_host_base = 0, g_bg2d_host_size = 0, g_bg2d_host_generation = 0;

int g_vesk_freshfix = 1;
uint32_t g_vesk_refill_cols = 0;
int64_t g_vesk_refill_frame = -1;
uint32_t g_vesk_void_generation = 0;

uint32_t ws_view_camera_addr = 0, ws_view_min_addr = 0, ws_view_max_addr = 0, ws_view_active_addr = 0;
int ws_view_bounds_override = 0, ws_view_bounds_min = 0, ws_view_bounds_max = 0;
WsView ws_view = {};
int64_t ws_view_frame = -1;
WsViewLayer ws_view_layers[WS_VIEW_LAYERS] = {};
int ws_view_layer = -1;
uint32_t ws_view_independent_mask = 0;
}

namespace {

// Host packets: 32 bytes each after a 4-byte lead, tagged at +24.
constexpr uint32_t kHostTagTiles = 0x58364247u, kHostTagBanked = 0x58364248u;
constexpr uint32_t kRingRows = 32;
constexpr uint32_t kNoFrame = 0;

uint32_t s_layers_marked = 0;            // layers whose routine ran at least once
int64_t s_stage_frame = -1;              // the last stage start's frame
uint32_t s_clear_frame[512] = {};        // per draw-area top row: frame + 1 of its margin clear
uint32_t s_clear_generation[512] = {};   // and the host generation it was made in

int s16_at(uint32_t addr) { return int16_t(psx_read_half_raw(addr)); }

uint32_t layer_struct(unsigned layer) { return g_bg2d_layer_base + layer * g_bg2d_layer_struct_stride; }

// Whole 16-pixel columns covering px pixels.
int columns_for(int px) { return px > 0 ? (px + 15) / 16 : 0; }

// The hooks widen only a native-wide frame of a game without the host.
bool hooks_apply() { return g_bg2d_host_size == 0 && ws_native_wide_active() && ws_disp_w() <= 384; }

bool recent(uint32_t stamp) { return ws_frame() - stamp <= 1; }

// The view of a camera d pixels past its minimum with room pixels before
// its maximum, for o extra columns a side: the 2 o extra columns go to
// the sides the level still has; what neither side has becomes padding,
// split evenly, and the picture shifts by what the left side lacks.
WsView view_between(int d, int room, int o) {
    const int e = 2 * o;
    WsView v{};
    v.right = std::min(room, e - std::min(d, o));
    v.left = std::min(d, e - v.right);
    const int spare = e - v.left - v.right;
    v.padding0 = spare / 2;
    v.padding1 = spare - v.padding0;
    v.shift = v.left + v.padding0 - o;
    return v;
}

// Once a frame while the anchors are active.
void sample_view_anchors() {
    if (!ws_view_anchors_active()) return;
    const uint32_t f = ws_frame();
    if (ws_view_frame >= 0 && uint32_t(ws_view_frame) == f) return;
    ws_view_frame = f;
    const int o = ws_nw_offset();
    const int cam = s16_at(ws_view_camera_addr);
    const int lo = ws_view_bounds_override ? ws_view_bounds_min : s16_at(ws_view_min_addr);
    const int hi = ws_view_bounds_override ? ws_view_bounds_max : s16_at(ws_view_max_addr);
    const bool on = psx_read_byte_raw(ws_view_active_addr) != 0;
    if (o <= 0 || hi < lo || cam < lo || cam > hi || !on)
        ws_view = WsView{o, o, 0, 0, 0};
    else
        ws_view = view_between(cam - lo, hi - cam, o);
}

// A layer that keeps to its own map (independent, no parent) sees only
// that map: a map narrower than the wide view sits in its middle, a wider
// one limits the extra at its ends. Any other layer sees the current view.
WsView compute_layer_view(unsigned layer) {
    WsView v;
    ws_view_current(&v);
    const uint32_t s = layer_struct(layer);
    if (!((ws_view_independent_mask >> layer) & 1u) || !(psx_read_byte_raw(s + 82) & 0x80u)) return v;
    const int o = ws_nw_offset();
    if (o <= 0) return v;
    const int lo = int(psx_read_byte_raw(s + 77)) * 256, hi = (int(psx_read_byte_raw(s + 78)) + 1) * 256;
    const int cam_max = hi - ws_disp_w();
    if (cam_max < lo) return WsView{0, 0, 0, o, o};
    const int cam = std::clamp(s16_at(s + 10), lo, cam_max);
    return view_between(cam - lo, cam_max - cam, o);
}

// The layer's view while it is fresh (marked this frame or the last),
// else the current view.
WsView layer_view(unsigned layer) {
    const WsViewLayer &l = ws_view_layers[layer];
    if (((s_layers_marked >> layer) & 1u) && recent(l.frame)) return l.view;
    WsView v;
    ws_view_current(&v);
    return v;
}

// The view the hooks widen by: the running layer routine's, else the
// current one.
WsView hook_view() {
    if (ws_view_layer >= 0) return layer_view(unsigned(ws_view_layer));
    WsView v;
    ws_view_current(&v);
    return v;
}

// ---- refill ----------------------------------------------------------------------------

struct Walk {
    bool write;
    uint32_t columns = 0, checked = 0, differ = 0;
};

// Every layer's extra columns on both sides of the native ones, 17 rows
// (18 when the scroll y is not on a tile row) from the scroll position:
// the level map's tile, or 0 outside the map, written into the ring or
// compared with it.
void walk_rings(Walk &w) {
    const uint32_t cols = g_bg2d_ring_cols;
    if (cols == 0 || (cols & (cols - 1)) != 0) return;
    const uint32_t block_map = psx_read_word_raw(0x1F800004u), tiles = psx_read_word_raw(0x1F800008u);
    const uint32_t width = psx_read_byte_raw(g_bg2d_map_size_addr);
    const uint32_t layer_stride = psx_read_half_raw(g_bg2d_layer_stride_addr);
    const unsigned layers = unsigned(std::min<uint32_t>(g_bg2d_layer_count, WS_VIEW_LAYERS));
    const int native = int(std::clamp<int64_t>(g_bg2d_native_cols, 0, cols));
    for (unsigned i = 0; i < layers; ++i) {
        const uint32_t s = layer_struct(i);
        int x = s16_at(s + 10), y = s16_at(s + 14);
        const uint32_t parent = psx_read_byte_raw(s + 82);
        if (g_bg2d_parent_links && !(parent & 0x80u) && parent < layers && parent != i) {
            x += s16_at(layer_struct(parent) + 10);
            y += s16_at(layer_struct(parent) + 14);
        }
        const int first = int(psx_read_byte_raw(s + 77)), last = int(psx_read_byte_raw(s + 78));
        const WsView v = layer_view(i);
        const int left = columns_for(v.left), right = columns_for(v.right);
        const int c0 = x >> 4, r0 = y >> 4, rows = (y & 15) ? 18 : 17;
        const uint32_t ring = g_bg2d_ring_base + i * cols * kRingRows * 2;
        const uint32_t map = block_map + i * layer_stride;
        const auto column = [&](int c) {
            ++w.columns;
            const int bx = c >> 4;
            const bool inside = bx >= first && bx <= last && uint32_t(bx) < width && c >= 0;
            for (int k = 0; k < rows; ++k) {
                const int r = r0 + k;
                uint32_t tile = 0;
                if (inside && r >= 0) {
                    const uint32_t block = psx_read_byte_raw(map + uint32_t(r >> 4) * width + uint32_t(bx));
                    tile = psx_read_half_raw(tiles + block * 512u + uint32_t(r & 15) * 32u + uint32_t(c & 15) * 2u);
                }
                const uint32_t at = ring + ((uint32_t(r) & (kRingRows - 1)) * cols + (uint32_t(c) & (cols - 1))) * 2;
                if (w.write) {
                    psx_host_write_half(at, tile);
                } else {
                    ++w.checked;
                    if (psx_read_half_raw(at) != tile) ++w.differ;
                }
            }
        };
        for (int c = c0 - left; c < c0; ++c) column(c);
        for (int c = c0 + native; c < c0 + native + right; ++c) column(c);
    }
}

void refill_rings() {
    Walk w{true};
    walk_rings(w);
    g_vesk_refill_cols = w.columns;
    g_vesk_refill_frame = ws_frame();
}

// The start-column and column-count hooks: the anchors' view of this
// frame, and with the refill fix on, one refill a frame.
void hook_frame_step() {
    sample_view_anchors();
    if (!g_vesk_freshfix) return;
    if (g_vesk_refill_frame >= 0 && uint32_t(g_vesk_refill_frame) == ws_frame()) return;
    refill_rings();
}

int stream_right(int x) {
    if (!hooks_apply()) return x;
    const int r = std::max(hook_view().right, 0);
    return x + r + 15 - (r + 15) % 16;
}

int stream_left(int x) {
    if (!hooks_apply()) return x;
    const int l = hook_view().left;
    return l > 0 ? x - ((l + 15) & ~15) : x;
}

int start_column(int col, int mask) {
    if (!hooks_apply()) return col;
    hook_frame_step();
    return (col - columns_for(hook_view().left)) & mask;
}

int column_count(int n) {
    g_bg2d_native_cols = n;
    if (!hooks_apply()) return n;
    hook_frame_step();
    const WsView v = hook_view();
    return n + columns_for(v.left) + columns_for(v.right);
}

int under_cap(int count, int cap) {
    int64_t limit = cap;
    if (hooks_apply()) {
        const WsView v = hook_view();
        if (columns_for(v.left) + columns_for(v.right) > 0) limit = g_bg2d_packet_cap;
    }
    return count < limit ? 1 : 0;
}

// Clears the wide margins of the draw area's rows, once a frame per top
// row (only for a padded view) or, with the host, once per host
// generation, when the draw area is a known frame buffer.
void clear_draw_area_margins(const WsView &view, bool host) {
    const GpuState &g = g_gpu;
    const uint32_t row = g.draw_area_top;
    if (row >= 512 || !gpu_fb_base_known(g.draw_area_left)) return;
    const uint32_t stamp = ws_frame() + 1;
    if (host) {
        if (s_clear_frame[row] != kNoFrame && s_clear_generation[row] == g_bg2d_host_generation) return;
    } else if ((view.padding0 == 0 && view.padding1 == 0) || s_clear_frame[row] == stamp) {
        return;
    }
    s_clear_frame[row] = stamp;
    s_clear_generation[row] = g_bg2d_host_generation;
    gr_wide_clear_margins(int(g.draw_area_left), int(row), int(g.draw_area_bottom) - int(row) + 1, 0, 3);
}

}  // namespace

extern "C" {

// ---- layout and host arena ----------------------------------------------------------------

void gpu_ws_bg2d_configure(int32_t layer_base, int32_t ring_base, int32_t map_size_addr,
                           int32_t layer_stride_addr, int32_t ring_cols, int32_t layer_count,
                           int32_t layer_struct_stride, int32_t packet_cap) {
    g_bg2d_layer_base = uint32_t(layer_base);
    g_bg2d_ring_base = uint32_t(ring_base);
    g_bg2d_map_size_addr = uint32_t(map_size_addr);
    g_bg2d_layer_stride_addr = uint32_t(layer_stride_addr);
    g_bg2d_ring_cols = uint32_t(ring_cols);
    g_bg2d_layer_count = uint32_t(layer_count);
    g_bg2d_layer_struct_stride = uint32_t(layer_struct_stride);
    g_bg2d_packet_cap = uint32_t(packet_cap);
}

void gpu_ws_bg2d_set_host_arena(uint32_t base, uint32_t size) {
    g_bg2d_host_base = base & 0x1FFFFFFFu;
    g_bg2d_host_size = size >= 32 && (g_bg2d_host_base & 31u) == 0 ? size : 0;
    ++g_bg2d_host_generation;
}

void gpu_ws_bg2d_set_parent_links(int on) { g_bg2d_parent_links = on ? 1 : 0; }

// ---- view anchors ----------------------------------------------------------------------------

void gpu_ws_set_view_anchor(uint32_t camera, uint32_t min, uint32_t max, uint32_t active) {
    ws_view_camera_addr = camera;
    ws_view_min_addr = min;
    ws_view_max_addr = max;
    ws_view_active_addr = active;
    ws_view_bounds_override = 0;
    ws_view = WsView{};
    ws_view_frame = -1;
    gr_wide_set_view(0, 0, 0, 0);
}

void gpu_ws_set_view_bounds_override(int on, int min, int max) {
    ws_view_bounds_override = on && max >= min ? 1 : 0;
    ws_view_bounds_min = min;
    ws_view_bounds_max = max;
}

int ws_view_anchors_configured(void) {
    return ws_view_camera_addr && ws_view_min_addr && ws_view_max_addr && ws_view_active_addr ? 1 : 0;
}

int ws_view_anchors_active(void) {
    return ws_view_anchors_configured() && ws_native_wide_active() && ws_disp_w() <= 384 ? 1 : 0;
}

int ws_view_anchor_view(WsView *out) {
    if (!ws_view_anchors_configured()) return 0;
    sample_view_anchors();
    if (ws_view_frame < 0 || !recent(uint32_t(ws_view_frame))) return 0;
    *out = ws_view;
    return 1;
}

// ---- layer views -----------------------------------------------------------------------------

void gpu_ws_bg2d_begin_view_layer(unsigned layer, uint32_t start, uint32_t independent_mask) {
    if (layer >= WS_VIEW_LAYERS) return;
    ws_view_independent_mask = independent_mask;
    WsViewLayer &l = ws_view_layers[layer];
    l.start = l.end = start & 0x1FFFFFFFu;
    l.frame = ws_frame();
    l.view = compute_layer_view(layer);
    s_layers_marked |= 1u << layer;
    ws_view_layer = int(layer);
}

void gpu_ws_bg2d_end_view_layer(unsigned layer, uint32_t end) {
    if (layer >= WS_VIEW_LAYERS) return;
    WsViewLayer &l = ws_view_layers[layer];
    l.end = end & 0x1FFFFFFFu;
    l.frame = ws_frame();
    if (ws_view_layer == int(layer)) ws_view_layer = -1;
}

int gpu_ws_bg2d_get_view(int layer, WsView *out) {
    if (layer < 0 || layer >= WS_VIEW_LAYERS || !hooks_apply()) return 0;
    if (out) *out = layer_view(unsigned(layer));
    return ws_disp_w();
}

int ws_view_layer_view(WsView *out) {
    const uint32_t src = g_gpu.gp0_cmd_source_addr;
    if (src == GP0_NO_SOURCE || !s_layers_marked) return 0;
    const uint32_t a = src & 0x1FFFFFFFu;
    for (unsigned i = 0; i < WS_VIEW_LAYERS; ++i) {
        const WsViewLayer &l = ws_view_layers[i];
        if (((s_layers_marked >> i) & 1u) && a >= l.start && a < l.end && recent(l.frame)) {
            *out = l.view;
            return 1;
        }
    }
    return 0;
}

// ---- hooks -------------------------------------------------------------------------------------

int psx_ws_bg2d_stream_right(int x) { return stream_right(x); }
int psx_ws_vesk_bg_stream_right(int x) { return stream_right(x); }
int psx_ws_bg2d_stream_left(int x) { return stream_left(x); }
int psx_ws_bg2d_startx(int x) { return stream_left(x); }
int psx_ws_vesk_bg_stream_left(int x) { return stream_left(x); }
int psx_ws_vesk_bg_startx(int x) { return stream_left(x); }
int psx_ws_bg2d_startcol(int col, int mask) { return start_column(col, mask); }
int psx_ws_vesk_bg_startcol(int col) { return start_column(col, 0x3F); }
int psx_ws_bg2d_cols(int n) { return column_count(n); }
int psx_ws_vesk_bg_cols(int n) { return column_count(n); }
int psx_ws_bg2d_undercap(int count, int cap) { return under_cap(count, cap); }
int psx_ws_vesk_bg_undercap(int count) { return under_cap(count, 1000); }
int psx_ws_vesk_bg_bufbase(int x) { return x; }

void psx_ws_vesk_bg_refill_all(void) {
    if (!g_vesk_freshfix || !hooks_apply()) return;
    sample_view_anchors();
    refill_rings();
}

void psx_ws_vesk_bg_stage_init(void) {
    if (!ws_clear_reveal || ws_mode != 2) return;
    const uint32_t f = ws_frame();
    if (s_stage_frame >= 0 && uint32_t(s_stage_frame) == f) return;
    s_stage_frame = f;
    ++g_vesk_void_generation;
    if (g_bg2d_host_size) return;
    for (uint32_t i = 0; i < g_gpu.ws_fb_n; ++i) gr_wide_clear_margins(int(g_gpu.ws_fb_base[i]), 0, 512, 0, 3);
}

// ---- debug server ------------------------------------------------------------------------------

void gpu_ws_vesk_set_freshfix(int on) { g_vesk_freshfix = on ? 1 : 0; }
int gpu_ws_vesk_freshfix_get(void) { return g_vesk_freshfix; }
uint32_t gpu_ws_vesk_refill_cols(void) { return g_vesk_refill_cols; }

uint32_t gpu_ws_vesk_validate(uint32_t *mismatches) {
    Walk w{false};
    walk_rings(w);
    if (mismatches) *mismatches = w.differ;
    return w.checked;
}

// ---- GP0 --------------------------------------------------------------------------------------

void ws_gp0_prologue(unsigned op) {
    // Only native-wide frames have a view: in the other modes the renderer
    // keeps the empty view the wide-target sync gave it.
    if (ws_mode != 2) return;
    const bool anchors = ws_view_anchors_configured(), host = g_bg2d_host_size != 0;
    if (!ws_view_camera_addr && !host) return;
    WsView view;
    ws_view_current(&view);
    const bool wide = ws_native_wide_active() && ws_disp_w() <= 384;
    if (op >= 0x20 && op < 0x80 && wide && (anchors || host)) clear_draw_area_margins(view, host);

    WsView pv;
    ws_view_packet(&pv);
    int shift = pv.shift, pad_left = pv.padding0, pad_right = pv.padding1;
    if (ws_native_wide_active()) {
        const uint32_t src = g_gpu.gp0_cmd_source_addr;
        bool keep;
        if (ws_nw_in_left_hud_range(src)) {
            keep = false;
        } else if (host && src != GP0_NO_SOURCE &&
                   ws_role_backdrop_recent((src - 4u) & g_psx_ram_mask & 0x7FFFFCu)) {
            keep = true;
        } else {
            int delta;
            keep = !ws_nw_explicit_hud_delta(&delta);
        }
        if (!keep) shift = pad_left = pad_right = 0;
    }
    gr_wide_set_view(anchors && wide ? 1 : 0, shift, pad_left, pad_right);
}

int ws_bg2d_host_sprite(uint32_t *tag, uint32_t *bank) {
    // The host draws native-wide backgrounds: in the other modes its
    // packets are drawn as the guest sent them.
    if (!g_bg2d_host_size || ws_mode != 2) return 0;
    const uint32_t src = g_gpu.gp0_cmd_source_addr;
    if (src == GP0_NO_SOURCE) return 0;
    const uint32_t a = src & 0x1FFFFFFFu;
    const uint64_t off = uint64_t(a) - g_bg2d_host_base - 4;
    if (a == 4 || a < uint64_t(g_bg2d_host_base) + 4 || off % 32 != 0 || off > uint64_t(g_bg2d_host_size) - 32)
        return 0;
    const uint32_t word = psx_read_word_raw(a + 24);
    const uint32_t t = word & 0x7FFFFFFFu;
    if (t != kHostTagTiles && t != kHostTagBanked) return 0;
    if (tag) *tag = word;
    if (bank) *bank = t == kHostTagBanked ? psx_read_word_raw(a + 12) >> 16 : 0;
    return 1;
}

}  // extern "C"
