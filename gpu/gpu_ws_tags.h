/* The widescreen machinery's packet tag tables (gpu_ws_tags.cpp), shared by
 * the HUD transforms (gpu_ws_hud.cpp), the backdrops and the margin
 * reveals (gpu_ws_backdrop.cpp, gpu_ws_reveal.cpp).
 *
 * Every table is keyed by a packet address as a RAM offset (address &
 * g_psx_ram_mask & 0x7FFFFC). The packet of the command now executing is
 * the linked-list node whose first command it is: its address is the
 * command's source address minus 4 (the node header), and every lookup
 * tries that address first and then the command address itself. An entry
 * is recent while (current frame - its frame) <= 2 in unsigned 32-bit
 * arithmetic, so a frame in the future never is.
 *
 * Probing: the home slot is (address >> 2) masked to the table size; a
 * writer takes the first slot among the home slot and the next ways - 1
 * that is empty or holds the same address; when all hold other addresses
 * it replaces the last of those after the home slot whose frame is more
 * than 2 frames old, or else the home slot. A reader walks the same slots
 * and stops at the first recent entry of the address. All C linkage. */
#ifndef GPU_GPU_WS_TAGS_H
#define GPU_GPU_WS_TAGS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    WS_TAG_SLOTS = 4096,       /* sprite tags, roles, HUD anchor, reveal clear, screen mask */
    WS_REPEAT_TAG_SLOTS = 256, /* repeat rectangles */
    WS_TAG_WAYS = 8,
    WS_ROLE_WAYS = 4,
    WS_COMMAND_WORDS_MAX = 12,
};

/* HUD sides of roles and HUD anchor tags. */
enum { WS_SIDE_NONE = 0, WS_SIDE_RIGHT = 1, WS_SIDE_LEFT = 255 };

/* A sprite tag: the anchor x the game's own code gave the packet. */
typedef struct WsSpriteTag {
    uint32_t address; /* 0: empty */
    uint32_t frame;
    int32_t value;
} WsSpriteTag;

/* A primitive role, written through the mod interface. */
typedef struct WsPrimitiveRole {
    uint32_t address; /* 0: empty */
    uint32_t frame;
    uint8_t hud_side; /* WS_SIDE_ */
    uint8_t world;
} WsPrimitiveRole;

/* A tag that names a packet's first command by its words: HUD anchor tags
 * (with a side), reveal-clear and screen-mask tags, and repeat tags (with
 * the repeat period). */
typedef struct WsCommandTag {
    uint32_t address;
    uint32_t frame;
    uint32_t repeat_width;
    uint8_t side;
    uint8_t valid;
    uint32_t word_count;
    uint64_t hash;
} WsCommandTag;

extern WsSpriteTag ws_tags[WS_TAG_SLOTS];
extern WsPrimitiveRole ws_primitive_roles[WS_TAG_SLOTS];
extern WsCommandTag ws_hud_anchor_tags[WS_TAG_SLOTS];
extern WsCommandTag ws_reveal_clear_tags[WS_TAG_SLOTS];
extern WsCommandTag ws_screen_mask_tags[WS_TAG_SLOTS];
extern WsCommandTag ws_repeat_rect_tags[WS_REPEAT_TAG_SLOTS];

/* The packet address of a guest address. */
uint32_t ws_packet_address(uint32_t address);
/* FNV-1a 64 over the words' bytes, little-endian, from 0x14650FB0739D0383
 * with the prime 0x100000001B3, finished by (hash ^ n) * prime. */
uint64_t ws_command_hash(const uint32_t *words, uint32_t n);

/* One GP0 drawing command (20h-7Fh, at most 12 words) from guest memory
 * at addr through the bus: 1 with its words and count, 0 for another
 * command (00h-1Fh and 80h-FFh, polylines) or one that does not lie wholly
 * in RAM. */
int ws_hud_command_words(uint32_t addr, uint32_t words[12], uint32_t *n);

/* ---- the command now executing (gp0_cmd_source_addr, gp0_cmd_buf) ---------- */

/* The recent sprite tag of its packet: 1 and the value (optional). */
int ws_current_sprite_tag(int32_t *value);
/* The recent role of its packet with a HUD side: WS_SIDE_ (0 when none). */
int ws_current_role_hud_side(void);
/* A recent role of its packet with the world flag. */
int ws_current_role_world(void);
/* The tables of command tags. */
typedef enum WsCommandTable {
    WS_HUD_ANCHOR_TAGS,
    WS_REVEAL_CLEAR_TAGS,
    WS_SCREEN_MASK_TAGS,
    WS_REPEAT_RECT_TAGS,
} WsCommandTable;
/* The valid, recent tag of its packet in the table whose word count and
 * hash are those of the command's words (1 to 12 of them), or null. */
const WsCommandTag *ws_current_command_tag(WsCommandTable table);

#ifdef __cplusplus
}
#endif

#endif
