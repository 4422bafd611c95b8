// The packet tag tables of the widescreen machinery: sprite tags (the anchor
// x the game's own sprite code gives a packet, recorded by overlay code at
// the [widescreen] sprite_tag_funcs functions), primitive roles (HUD or
// world, from mod plugins), and the command tags that name a packet's
// first command by its word count and hash (HUD anchor, reveal-clear,
// screen-mask and repeat-rectangle tags, whose taggers nothing calls in
// this build). The probing, replacement and recency rules are those of
// gpu_ws_tags.h; the command-word reader serves the command taggers.
#include "gpu/gpu_ws_tags.h"

#include <cstring>

#include "core/memory.h"
#include "core/psx_ram_geometry.h"
#include "core/psx_runtime.h"
#include "gpu/gpu.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_state.h"

extern "C" {
WsSpriteTag ws_tags[WS_TAG_SLOTS];
WsPrimitiveRole ws_primitive_roles[WS_TAG_SLOTS];
WsCommandTag ws_hud_anchor_tags[WS_TAG_SLOTS];
WsCommandTag ws_reveal_clear_tags[WS_TAG_SLOTS];
WsCommandTag ws_screen_mask_tags[WS_TAG_SLOTS];
WsCommandTag ws_repeat_rect_tags[WS_REPEAT_TAG_SLOTS];
}

namespace {

constexpr uint64_t kFnvBasis = 0x14650FB0739D0383ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

// Whether a table was ever written (since its last clear): lookups in an
// empty table answer at once, so the tables cost nothing while unused.
bool s_sprite_tags_used = false;
bool s_roles_used = false;

struct CommandTable {
    WsCommandTag *slots;
    uint32_t n;
    bool used;
};
CommandTable s_command_tables[] = {
    {ws_hud_anchor_tags, WS_TAG_SLOTS, false},
    {ws_reveal_clear_tags, WS_TAG_SLOTS, false},
    {ws_screen_mask_tags, WS_TAG_SLOTS, false},
    {ws_repeat_rect_tags, WS_REPEAT_TAG_SLOTS, false},
};

inline bool recent(uint32_t frame, uint32_t now) { return now - frame <= 2u; }

inline bool empty(const WsSpriteTag &e) { return e.address == 0; }
inline bool empty(const WsPrimitiveRole &e) { return e.address == 0; }
inline bool empty(const WsCommandTag &e) { return !e.valid; }

// The slot a writer takes for address.
template <class E>
E &claim(E *table, uint32_t n, int ways, uint32_t address, uint32_t now) {
    const uint32_t home = (address >> 2) & (n - 1);
    for (int k = 0; k < ways; ++k) {
        E &e = table[(home + uint32_t(k)) & (n - 1)];
        if (empty(e) || e.address == address) return e;
    }
    for (int k = ways - 1; k >= 1; --k) {
        E &e = table[(home + uint32_t(k)) & (n - 1)];
        if (now - e.frame > 2u) return e;
    }
    return table[home];
}

// The recent entry of address, or null.
template <class E>
E *find(E *table, uint32_t n, int ways, uint32_t address, uint32_t now) {
    const uint32_t home = (address >> 2) & (n - 1);
    for (int k = 0; k < ways; ++k) {
        E &e = table[(home + uint32_t(k)) & (n - 1)];
        if (!empty(e) && e.address == address && recent(e.frame, now)) return &e;
    }
    return nullptr;
}

// The two keys of the command now executing: its packet (the node header
// before it) and the command address itself; false without a source.
bool current_keys(uint32_t keys[2]) {
    const uint32_t src = g_gpu.gp0_cmd_source_addr;
    if (src == GP0_NO_SOURCE) return false;
    keys[0] = ws_packet_address(src - 4u);
    keys[1] = ws_packet_address(src);
    return true;
}

WsSpriteTag *current_sprite_tag() {
    uint32_t keys[2];
    if (!s_sprite_tags_used || !current_keys(keys)) return nullptr;
    const uint32_t now = ws_frame();
    for (uint32_t key : keys)
        if (WsSpriteTag *t = find(ws_tags, WS_TAG_SLOTS, WS_TAG_WAYS, key, now)) return t;
    return nullptr;
}

// A role tag: own is the flag the tagger sets (the HUD side or the world
// flag); the other one is cleared when the entry was last tagged in
// another frame, so a packet tagged both ways in one frame keeps both.
void tag_role(uint32_t addr, bool hud, uint8_t value) {
    const uint32_t address = ws_packet_address(addr);
    if (address == 0) return;
    const uint32_t now = ws_frame();
    WsPrimitiveRole &e = claim(ws_primitive_roles, WS_TAG_SLOTS, WS_ROLE_WAYS, address, now);
    if (e.address != address) {
        e = WsPrimitiveRole{address, now, 0, 0};
    } else if (e.frame != now) {
        if (hud)
            e.world = 0;
        else
            e.hud_side = 0;
    }
    e.frame = now;
    if (hud)
        e.hud_side = value;
    else
        e.world = value;
    s_roles_used = true;
}

// Command taggers share the rule: native-wide at an aspect wider than 4:3,
// a word-aligned packet, and its first command (after the node header)
// readable and accepted by check.
template <class Check>
void tag_command(WsCommandTable which, uint32_t packet, uint8_t side, uint32_t repeat_width, Check check) {
    if (ws_mode != 2 || !ws_aspect_wider() || (packet & 3u)) return;
    uint32_t words[WS_COMMAND_WORDS_MAX], n = 0;
    if (!ws_hud_command_words(packet + 4u, words, &n) || !check(words, n)) return;
    CommandTable &t = s_command_tables[which];
    const uint32_t address = ws_packet_address(packet), now = ws_frame();
    WsCommandTag &e = claim(t.slots, t.n, WS_TAG_WAYS, address, now);
    e = WsCommandTag{address, now, repeat_width, side, 1, n, ws_command_hash(words, n)};
    t.used = true;
}

constexpr uint8_t side_of(int side) { return side < 0 ? WS_SIDE_LEFT : side > 0 ? WS_SIDE_RIGHT : WS_SIDE_NONE; }

}  // namespace

extern "C" {

uint32_t ws_packet_address(uint32_t address) { return address & g_psx_ram_mask & 0x7FFFFCu; }

uint64_t ws_command_hash(const uint32_t *words, uint32_t n) {
    uint64_t h = kFnvBasis;
    for (uint32_t i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b) h = (h ^ ((words[i] >> (8 * b)) & 0xFFu)) * kFnvPrime;
    return (h ^ n) * kFnvPrime;
}

int ws_hud_command_words(uint32_t addr, uint32_t words[12], uint32_t *n) {
    const uint32_t p = addr & 0x1FFFFFFFu;
    if (g_psx_ram_size < 4 || p > g_psx_ram_size - 4) return 0;
    const uint32_t first = psx_read_word(p);
    // Drawing commands only: 00h-1Fh and 80h-FFh (the opcode as a signed
    // byte below 32) are refused.
    if (int8_t(first >> 24) < 32) return 0;
    const int count = gp0_command_word_count(uint8_t(first >> 24));
    if (count < 1 || count > WS_COMMAND_WORDS_MAX || p + 4u * uint32_t(count) > g_psx_ram_size) return 0;
    words[0] = first;
    for (int i = 1; i < count; ++i) words[i] = psx_read_word(p + 4u * uint32_t(i));
    *n = uint32_t(count);
    return 1;
}

// ---- writers ------------------------------------------------------------------------

void psx_ws_sprite_tag(CPUState *cpu) {
    if (ws_mode == 0 || ws_anchor_addr == 0 || !cpu) return;
    const uint32_t packet = ws_packet_address(cpu->gpr[4]);
    if (packet == 0) return;
    const int32_t value = int16_t(cpu->read_word(ws_anchor_addr) & 0xFFFFu);
    const uint32_t now = ws_frame();
    claim(ws_tags, WS_TAG_SLOTS, WS_TAG_WAYS, packet, now) = WsSpriteTag{packet, now, value};
    s_sprite_tags_used = true;
    ws_last_tag_stamp = now;
}

void gpu_ws_tag_hud_primitive(uint32_t addr, int side) { tag_role(addr, true, side_of(side)); }
void gpu_ws_tag_world_primitive(uint32_t addr, int world) { tag_role(addr, false, world ? 1 : 0); }

void gpu_ws_tag_hud_prim(uint32_t packet, int side) {
    if (packet == 0xFFFFFFFCu) return;
    tag_command(WS_HUD_ANCHOR_TAGS, packet, side_of(side), 0, [](const uint32_t *, uint32_t) { return true; });
}

void gpu_ws_tag_black_reveal_rect(uint32_t packet) {
    // A textured rectangle of variable size (64h, 65h).
    tag_command(WS_REVEAL_CLEAR_TAGS, packet, 0, 0,
                [](const uint32_t *w, uint32_t) { return ((w[0] >> 24) & 0xFEu) == 0x64u; });
}

void gpu_ws_tag_repeat_rect(uint32_t packet, int repeat_width) {
    if (repeat_width < 1 || repeat_width > 4096) return;
    tag_command(WS_REPEAT_RECT_TAGS, packet, 0, uint32_t(repeat_width), [](const uint32_t *w, uint32_t) {
        // c, xy, uv+clut, size: 1..256 wide within its texture page's row,
        // 1..511 high.
        const uint32_t width = w[3] & 0x3FFu, height = (w[3] >> 16) & 0x1FFu, u = w[2] & 0xFFu;
        return ((w[0] >> 24) & 0xFEu) == 0x64u && width >= 1 && width <= 256 && u + width <= 256 && height >= 1;
    });
}

void gpu_ws_tag_screen_mask_quad(uint32_t packet) {
    // A five-word flat quad, opaque or semi-transparent (28h, 2Ah).
    tag_command(WS_SCREEN_MASK_TAGS, packet, 0, 0, [](const uint32_t *w, uint32_t n) {
        const uint32_t op = w[0] >> 24;
        return n == 5 && (op == 0x28u || op == 0x2Au);
    });
}

void ws_tags_clear(void) {
    for (CommandTable &t : s_command_tables) {
        for (uint32_t i = 0; i < t.n; ++i) t.slots[i].valid = 0;
        t.used = false;
    }
}

// ---- readers --------------------------------------------------------------------------

int ws_current_sprite_tag(int32_t *value) {
    const WsSpriteTag *t = current_sprite_tag();
    if (!t) return 0;
    if (value) *value = t->value;
    return 1;
}

int ws_current_role_hud_side(void) {
    uint32_t keys[2];
    if (!s_roles_used || !current_keys(keys)) return WS_SIDE_NONE;
    const uint32_t now = ws_frame();
    for (uint32_t key : keys) {
        const WsPrimitiveRole *r = find(ws_primitive_roles, WS_TAG_SLOTS, WS_ROLE_WAYS, key, now);
        if (r && r->hud_side) return r->hud_side;
    }
    return WS_SIDE_NONE;
}

int ws_current_role_world(void) {
    uint32_t keys[2];
    if (!s_roles_used || !current_keys(keys)) return 0;
    const uint32_t now = ws_frame();
    for (uint32_t key : keys) {
        const WsPrimitiveRole *r = find(ws_primitive_roles, WS_TAG_SLOTS, WS_ROLE_WAYS, key, now);
        if (r && r->world) return 1;
    }
    return 0;
}

int ws_role_backdrop_recent(uint32_t) {
    // The mod interface marks packets as HUD or world only: no role marks
    // a backdrop in this build.
    return 0;
}

const WsCommandTag *ws_current_command_tag(WsCommandTable which) {
    CommandTable &t = s_command_tables[which];
    uint32_t keys[2];
    const uint32_t n = uint32_t(g_gpu.gp0_words_needed);
    if (!t.used || n < 1 || n > WS_COMMAND_WORDS_MAX || !current_keys(keys)) return nullptr;
    const uint32_t now = ws_frame();
    uint64_t hash = 0;
    bool hashed = false;
    for (uint32_t key : keys) {
        const WsCommandTag *e = find(t.slots, t.n, WS_TAG_WAYS, key, now);
        if (!e || e->word_count != n) continue;
        if (!hashed) {
            hash = ws_command_hash(g_gpu.gp0_cmd_buf, n);
            hashed = true;
        }
        if (e->hash == hash) return e;
    }
    return nullptr;
}

int ws_tagged_anchor(int *anchor) {
    if (ws_xnum == ws_xden) return 0;
    int32_t value;
    if (!ws_current_sprite_tag(&value) || gpu_ws_present_native_43()) return 0;
    if (anchor) *anchor = value;
    return 1;
}

int psx_ws_prim_is_tagged(void) { return current_sprite_tag() ? 1 : 0; }

}  // extern "C"
