// The automatic UI squash: when a GPU linked-list transfer starts, the
// whole list is walked in guest memory before any of it executes; the
// rectangles and textured quads of the last ordering-table slot that holds
// primitives (the UI, drawn over everything) are collected, grouped with
// their neighbours and anchored at the left edge, the centre or the right
// edge of the picture. While the list executes, each collected primitive is
// squeezed towards its anchor. The walker reports every header and node it
// executes; a list that changed since the walk discards the prepass, and
// the rest of it is drawn as it is.
//
// Also here: the ordering-table rank counter's resets and the debug JSON.
#include "gpu/gpu_ws_autoui.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/memory.h"
#include "core/psx_ram_geometry.h"
#include "devices/dma_neighbours.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_state.h"
#include "gpu/gpu_ws_tags.h"
#include "gpu/ws_ui_group.h"

extern "C" {
WsUiPrepassEntry ws_ui_prepass[WS_UI_PREPASS_ENTRIES];
uint32_t ws_ui_prepass_count = 0;
WsUiPrepassNode ws_ui_prepass_nodes[WS_UI_PREPASS_NODES];
uint32_t ws_ui_prepass_node_count = 0;
uint16_t ws_ui_prepass_rank = 0xFFFF;
int ws_auto_ui_dense = 0;
uint64_t ws_auto_ui_candidate_count = 0, ws_auto_ui_transform_count = 0;
uint32_t ws_ui_reject[WS_UI_REJECT_KINDS] = {};
WsUiRankDrop ws_ui_rankdrop[WS_UI_RANKDROP_MAX] = {};
uint32_t ws_ui_rankdrop_count = 0;
}

namespace {

constexpr uint32_t kEndMarker = 0xFFFFFFu;

// Where the next node report and the next primitive are expected.
uint32_t s_node_cursor = 0;
uint32_t s_entry_cursor = 0;

WsUiGroupItem s_items[WS_UI_PREPASS_ENTRIES];

void clear_prepass() {
    ws_ui_prepass_count = 0;
    ws_ui_prepass_node_count = 0;
    ws_ui_prepass_rank = 0xFFFF;
    ws_auto_ui_dense = 0;
    s_node_cursor = s_entry_cursor = 0;
}

void discard_stale() {
    ++ws_ui_reject[WS_UI_REJECT_STALE];
    clear_prepass();
}

inline uint32_t resolve(uint32_t address) { return psx_mod_gpu_dma_resolve_address(address); }

// An 11-bit signed vertex coordinate.
inline int sext11(uint32_t v) { return int(int32_t(v << 21) >> 21); }

// The box of a collected primitive, in the command's own coordinates.
struct Box {
    int x, y, w, h;
};

// Covers the whole picture, or is both wider than half of it and taller
// than a quarter: a backdrop or a panel, not a UI element.
bool too_big(const Box &b, int base, int W, int H) {
    const int64_t x1 = int64_t(b.x) + b.w, y1 = int64_t(b.y) + b.h;
    if (b.x <= base && x1 >= int64_t(base) + W && b.y <= 0 && y1 >= H) return true;
    return b.w > W / 2 && b.h > H / 4;
}

Box bounding_box(const int xs[4], const int ys[4]) {
    const auto [x0, x1] = std::minmax({xs[0], xs[1], xs[2], xs[3]});
    const auto [y0, y1] = std::minmax({ys[0], ys[1], ys[2], ys[3]});
    return Box{x0, y0, x1 - x0, y1 - y0};
}

// The picture's geometry the prepass and the transforms measure against.
struct Picture {
    int base, W, H;
};
Picture picture() { return Picture{gpu_ws_netplay_local_viewport_base_x(), ws_disp_w(), ws_disp_h()}; }

// One walk: the picture, the current slot and whether a slot was seen.
struct Walk {
    Picture pic;
    uint16_t slot = 0xFFFF;
    bool slot_seen = false;
};

// Classifies one command (words zero past its count) and records it as an
// entry, or counts why not.
void collect(const Walk &walk, const uint32_t *words, int count, uint32_t src) {
    if (ws_ui_prepass_count >= WS_UI_PREPASS_ENTRIES) {
        ++ws_ui_reject[WS_UI_REJECT_CAP];
        return;
    }
    const unsigned op = words[0] >> 24;
    Box b{};
    uint32_t family, extra = 0;
    if (op >= 0x20 && op < 0x40) {
        if ((op & 0x0Cu) != 0x0Cu) {  // textured quads only
            ++ws_ui_reject[WS_UI_REJECT_OPCODE];
            return;
        }
        const bool shaded = op & 0x10u;
        int xs[4], ys[4];
        for (int k = 0; k < 4; ++k) {
            const uint32_t v = words[1 + k * (shaded ? 3 : 2)];
            xs[k] = sext11(v);
            ys[k] = sext11(v >> 16);
        }
        if (!ws_axis_aligned_quad(xs, ys)) {
            ++ws_ui_reject[WS_UI_REJECT_NOT_AXIS];
            return;
        }
        b = bounding_box(xs, ys);
        family = 1;
        extra = ((words[shaded ? 5 : 4] >> 16) << 11) & 0xFF800u;  // the texture page
    } else if (op >= 0x60 && op < 0x80) {
        switch ((op >> 3) & 3u) {
        case 1: b.w = b.h = 1; break;
        case 2: b.w = b.h = 8; break;
        case 3: b.w = b.h = 16; break;
        default:
            if (op & 0x04u) {
                b.w = int(words[3] & 0x3FFu);
                b.h = int((words[3] >> 16) & 0x1FFu);
            } else {
                const uint32_t size = words[2];
                b.w = (size & 0xFC00u) ? 1023 : int(size & 0xFFFFu);
                b.h = size >= 0x2000000u ? 511 : int(size >> 16);
            }
            break;
        }
        if (b.w == 0 || b.h == 0) {
            ++ws_ui_reject[WS_UI_REJECT_DEGENERATE];
            return;
        }
        b.x = sext11(words[1]);
        b.y = sext11(words[1] >> 16);
        family = 2;
    } else {
        ++ws_ui_reject[WS_UI_REJECT_OPCODE];
        return;
    }
    if (too_big(b, walk.pic.base, walk.pic.W, walk.pic.H)) {
        ++ws_ui_reject[WS_UI_REJECT_TOO_BIG];
        return;
    }
    // The key: the family, the 24-pixel text band of the centre, and the
    // texture page (quads) and CLUT (or size) word.
    const int centre_y = b.y + b.h / 2;
    const uint32_t band = (family == 2 && centre_y < 0) ? 0 : (uint32_t(centre_y / 24) << 3) & 0xFFu;
    extra ^= (words[2] >> 16) * 0x9E3779B1u;
    uint32_t key = family ^ band ^ extra;
    if (key == 0) key = 1;
    WsUiPrepassEntry &e = ws_ui_prepass[ws_ui_prepass_count++];
    e = WsUiPrepassEntry{};
    e.key = key;
    e.x = b.x - walk.pic.base;
    e.w = b.w;
    e.y = e.dbg_y = b.y;
    e.h = e.dbg_h = b.h;
    e.src = src;
    e.rank = walk.slot;
    e.opcode = uint8_t(op);
    e.word_count = uint32_t(count);
    e.hash = ws_command_hash(words, uint32_t(count));
}

// The commands of one node's payload, from its first word.
void collect_payload(const Walk &walk, uint32_t node, const uint32_t *payload, uint32_t n) {
    for (uint32_t i = 0; i < n;) {
        const unsigned op = payload[i] >> 24;
        const int count = gp0_command_word_count(uint8_t(op));
        if (count < 1 || i + uint32_t(count) > n || (op >= 0xA0 && op <= 0xBF)) return;
        uint32_t words[WS_COMMAND_WORDS_MAX] = {};
        std::copy_n(payload + i, std::min(count, int(WS_COMMAND_WORDS_MAX)), words);
        collect(walk, words, std::min(count, int(WS_COMMAND_WORDS_MAX)), resolve(node + 4u * i + 4u));
        i += uint32_t(count);
    }
}

// Keeps the entries of the highest slot; the others are counted and the
// first few remembered.
void keep_highest_rank() {
    uint16_t top = 0;
    for (uint32_t i = 0; i < ws_ui_prepass_count; ++i) top = std::max(top, ws_ui_prepass[i].rank);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < ws_ui_prepass_count; ++i) {
        const WsUiPrepassEntry &e = ws_ui_prepass[i];
        if (e.rank == top) {
            ws_ui_prepass[kept++] = e;
            continue;
        }
        ++ws_ui_reject[WS_UI_REJECT_RANK];
        if (ws_ui_rankdrop_count < WS_UI_RANKDROP_MAX)
            ws_ui_rankdrop[ws_ui_rankdrop_count++] = WsUiRankDrop{e.x, e.y, e.w, e.h, e.rank, e.opcode};
    }
    ws_ui_prepass_count = kept;
    ws_ui_prepass_rank = top;
}

void group_entries(const Picture &pic) {
    const uint32_t n = ws_ui_prepass_count;
    ws_auto_ui_dense = (n > 31 && !ws_gte_game_mode_cfg) ? 1 : 0;
    for (uint32_t i = 0; i < n; ++i) {
        const WsUiPrepassEntry &e = ws_ui_prepass[i];
        s_items[i] = WsUiGroupItem{e.key, e.x, e.w, e.y, e.h, 0, 0};
    }
    ws_ui_group_assign(s_items, n, pic.W, ws_auto_ui_dense);
    for (uint32_t i = 0; i < n; ++i) {
        ws_ui_prepass[i].anchor = pic.base + s_items[i].anchor;
        ws_ui_prepass[i].root = s_items[i].root;
    }
}

// The record whose key is key, the one at or after the cursor first (the
// walker reports nodes, and the GPU executes primitives, in the order the
// prepass recorded them); the cursor moves to it.
template <class Record, class Key>
const Record *find_from(const Record *records, uint32_t n, uint32_t *cursor, Key key_of, uint32_t key) {
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t i = *cursor + k;
        if (i < n && key_of(records[i]) == key) {
            *cursor = i;
            return &records[i];
        }
    }
    for (uint32_t i = 0; i < n; ++i)
        if (key_of(records[i]) == key) {
            *cursor = i;
            return &records[i];
        }
    return nullptr;
}

const WsUiPrepassNode *find_node(uint32_t address) {
    return find_from(ws_ui_prepass_nodes, ws_ui_prepass_node_count, &s_node_cursor,
                     [](const WsUiPrepassNode &r) { return r.address; }, address);
}

const WsUiPrepassEntry *find_entry(uint32_t src) {
    return find_from(ws_ui_prepass, ws_ui_prepass_count, &s_entry_cursor,
                     [](const WsUiPrepassEntry &r) { return r.src; }, src);
}

// The squeeze applies to the command now executing with box b: not to a
// sprite-tagged packet, nor to something too big for UI, and only with an
// anchor.
bool squeeze_anchor(const Box &b, int *anchor) {
    if (ws_ui_prepass_count == 0) return false;  // no entry, nothing to look up
    if (ws_mode != 0 && g_gpu.gp0_cmd_source_addr != GP0_NO_SOURCE && psx_ws_prim_is_tagged()) return false;
    const Picture pic = picture();
    if (too_big(b, pic.base, pic.W, pic.H)) return false;
    return ws_auto_ui_anchor(anchor) != 0;
}

// Appends formatted text while room is left; false once it did not fit.
struct Out {
    char *buf;
    int size, len;
    bool ok;
    __attribute__((format(printf, 2, 3))) void put(const char *fmt, ...) {
        if (!ok) return;
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(buf + len, size_t(size - len), fmt, ap);
        va_end(ap);
        if (n < 0 || n >= size - len) {
            ok = false;
            buf[len] = '\0';
            return;
        }
        len += n;
    }
    int left() const { return size - len; }
};

}  // namespace

extern "C" {

int ws_disp_h(void) {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info.height ? int(info.height) : 240;
}

void ws_auto_ui_reset(void) {
    clear_prepass();
    ws_auto_ui_candidate_count = ws_auto_ui_transform_count = 0;
}

// ---- the list transfer --------------------------------------------------------------

void gpu_ws_begin_linked_list(void) { g_gpu.gp0_ot_rank = 0xFFFF; }
void gpu_ws_end_linked_list(void) { g_gpu.gp0_ot_rank = 0xFFFF; }
void gpu_ws_restore_linked_list_rank(int rank) { g_gpu.gp0_ot_rank = uint16_t(rank); }

void gpu_ws_prepass_linked_list(uint32_t start) {
    clear_prepass();
    for (uint32_t &r : ws_ui_reject) r = 0;
    ws_ui_rankdrop_count = 0;
    if (!ws_auto_ui_squash || ws_xnum == ws_xden || gpu_ws_present_native_43()) return;

    Walk walk;
    walk.pic = picture();
    uint32_t payload[255];
    uint32_t address = resolve(start);
    for (uint32_t walked = 1;; ++walked) {
        const uint32_t header = psx_read_word(address);
        const uint32_t n = header >> 24;
        if (ws_ui_prepass_node_count >= WS_UI_PREPASS_NODES) {
            ++ws_ui_reject[WS_UI_REJECT_CAP];
        } else {
            for (uint32_t i = 0; i < n; ++i) payload[i] = psx_read_word(resolve(address + 4u * i + 4u));
            ws_ui_prepass_nodes[ws_ui_prepass_node_count++] =
                WsUiPrepassNode{address, header, n, ws_command_hash(payload, n)};
            if (n == 0) {
                walk.slot = uint16_t(walk.slot + 1);  // 0xFFFF -> 0: the first slot
                walk.slot_seen = true;
            } else if (walk.slot_seen) {
                collect_payload(walk, address, payload, n);
            }
        }
        if ((header & kEndMarker) == kEndMarker) break;
        if (walked >= WS_UI_PREPASS_WALK_LIMIT) {  // a list without an end
            ws_ui_prepass_count = ws_ui_prepass_node_count = 0;
            return;
        }
        address = resolve(header & kEndMarker);
    }
    if (ws_ui_prepass_count == 0) return;
    keep_highest_rank();
    group_entries(walk.pic);
}

void gpu_ws_validate_linked_list_header(uint32_t node_address, uint32_t header) {
    if (ws_ui_prepass_count == 0) return;
    const WsUiPrepassNode *node = find_node(node_address);
    if (!node || node->header != header) discard_stale();
}

void gpu_ws_validate_linked_list_node(uint32_t node_address, uint32_t words) {
    if (ws_ui_prepass_count == 0) return;
    const WsUiPrepassNode *node = find_node(node_address);
    if (!node || node->words != words) {
        discard_stale();
        return;
    }
    uint32_t payload[255];
    for (uint32_t i = 0; i < words && i < 255; ++i)
        payload[i] = psx_read_word(resolve(node_address + 4u * i + 4u));
    if (ws_command_hash(payload, words) != node->hash) discard_stale();
}

// ---- the squeeze ----------------------------------------------------------------------

int ws_auto_ui_anchor(int *anchor) {
    if (!ws_auto_ui_squash || !ws_squash_active()) return 0;
    const uint32_t src = g_gpu.gp0_cmd_source_addr;
    if (src == GP0_NO_SOURCE || ws_ui_prepass_count == 0) return 0;
    const WsUiPrepassEntry *e = find_entry(resolve(src));
    if (!e) return 0;
    const uint32_t *words = g_gpu.gp0_cmd_buf;
    const int count = gp0_command_word_count(uint8_t(words[0] >> 24));
    if (count >= 1 && count <= WS_COMMAND_WORDS_MAX && e->word_count == uint32_t(count) &&
        e->hash == ws_command_hash(words, uint32_t(count))) {
        ++ws_auto_ui_candidate_count;
        if (anchor) *anchor = e->anchor;
        return 1;
    }
    discard_stale();
    return 0;
}

int ws_auto_ui_transform_rect(int *x, int y, int *w, int h) {
    if (!x || !w || *w <= 0) return 0;
    int a;
    if (!squeeze_anchor(Box{*x, y, *w, h}, &a)) return 0;
    *x = ws_squeeze_x(a, *x);
    *w = ws_squeeze_w(*w);
    ++ws_auto_ui_transform_count;
    return 1;
}

int ws_auto_ui_transform_quad(int xs[4], const int ys[4]) {
    if (!xs || !ys || ws_ui_prepass_count == 0 || !ws_axis_aligned_quad(xs, ys)) return 0;
    int a;
    if (!squeeze_anchor(bounding_box(xs, ys), &a)) return 0;
    for (int k = 0; k < 4; ++k) xs[k] = ws_squeeze_x(a, xs[k]);
    ++ws_auto_ui_transform_count;
    return 1;
}

// ---- debug ---------------------------------------------------------------------------

int psx_ws_ui_groups_json(char *buf, int size) {
    if (!buf || size <= 0) return -1;
    Out o{buf, size, 0, true};
    buf[0] = '\0';
    const uint32_t *r = ws_ui_reject;
    o.put("\"active\":%d,\"squash\":%d,\"dense\":%d,\"rank\":%d,\"disp_x\":%d,\"disp_w\":%d,\"join_gap\":%d,"
          "\"rejected\":{\"opcode\":%u,\"not_axis\":%u,\"degenerate\":%u,\"too_big\":%u,\"cap\":%u,"
          "\"rank\":%u,\"stale\":%u},\"n\":%u,",
          ws_squash_active(), ws_auto_ui_squash, ws_auto_ui_dense,
          ws_ui_prepass_rank == 0xFFFF ? -1 : int(ws_ui_prepass_rank), gpu_ws_netplay_local_viewport_base_x(),
          ws_disp_w(), int(WS_UI_JOIN_GAP), r[WS_UI_REJECT_OPCODE], r[WS_UI_REJECT_NOT_AXIS],
          r[WS_UI_REJECT_DEGENERATE], r[WS_UI_REJECT_TOO_BIG], r[WS_UI_REJECT_CAP], r[WS_UI_REJECT_RANK],
          r[WS_UI_REJECT_STALE], ws_ui_prepass_count);
    o.put("\"rank_dropped\":[");
    for (uint32_t i = 0; i < ws_ui_rankdrop_count && o.left() >= 120; ++i) {
        const WsUiRankDrop &d = ws_ui_rankdrop[i];
        o.put("%s{\"op\":\"%02x\",\"rank\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d}", i ? "," : "", d.opcode,
              unsigned(d.rank), d.x, d.w, d.y, d.h);
    }
    o.put("],\"items\":[");
    for (uint32_t i = 0; i < ws_ui_prepass_count && o.left() >= 220; ++i) {
        const WsUiPrepassEntry &e = ws_ui_prepass[i];
        const int centre_y = e.dbg_y + e.dbg_h / 2;
        const unsigned band = centre_y < 0 ? 0u : unsigned(centre_y / 24) & 0x1Fu;
        o.put("%s{\"i\":%u,\"op\":\"%02x\",\"key\":\"%08x\",\"root\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d,"
              "\"band\":%u,\"family\":%u,\"anchor\":%d,\"src\":\"%08x\"}",
              i ? "," : "", i, e.opcode, e.key, e.root, e.x, e.w, e.dbg_y, e.dbg_h, band, e.opcode < 0x60 ? 1u : 2u,
              e.anchor, e.src);
    }
    o.put("]");
    return o.ok ? o.len : -1;
}

}  // extern "C"
