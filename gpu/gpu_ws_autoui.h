/* The automatic UI squash's prepass (gpu_ws_autoui.cpp): what the last
 * walk of a GPU linked list found ahead of its execution. Entries are the
 * rectangles and textured quads of the last ordering-table slot holding
 * primitives, each with its group and anchor; nodes are every node the
 * walk recorded, so that the walker's reports of what it really executes
 * can be checked against them. Addresses are resolved list addresses
 * (psx_mod_gpu_dma_resolve_address). Read by the tests and the debug JSON.
 * All C linkage; emulation thread only. */
#ifndef GPU_GPU_WS_AUTOUI_H
#define GPU_GPU_WS_AUTOUI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    WS_UI_PREPASS_ENTRIES = 2048,
    WS_UI_PREPASS_NODES = 8192,
    WS_UI_PREPASS_WALK_LIMIT = 262145, /* nodes walked without an end: abandoned */
    WS_UI_RANKDROP_MAX = 8,
};

typedef struct WsUiPrepassEntry {
    uint32_t key;
    int32_t x; /* relative to the viewport base x */
    int32_t w;
    int32_t y;
    int32_t h;
    int32_t anchor; /* absolute x */
    uint32_t root;  /* group */
    uint32_t src;   /* address of the command's first word */
    uint16_t rank;  /* ordering-table slot */
    int32_t dbg_y, dbg_h;
    uint8_t opcode;
    uint32_t word_count;
    uint64_t hash; /* ws_command_hash of the command's words */
} WsUiPrepassEntry;

typedef struct WsUiPrepassNode {
    uint32_t address;
    uint32_t header;
    uint32_t words;
    uint64_t hash; /* of the payload words; an empty node's is that of none */
} WsUiPrepassNode;

/* Rejections, in the order of ws_ui_reject. */
enum {
    WS_UI_REJECT_OPCODE,
    WS_UI_REJECT_NOT_AXIS,
    WS_UI_REJECT_DEGENERATE,
    WS_UI_REJECT_TOO_BIG,
    WS_UI_REJECT_CAP,
    WS_UI_REJECT_RANK,
    WS_UI_REJECT_STALE,
    WS_UI_REJECT_KINDS,
};

/* A primitive dropped for lying in another slot than the kept one. */
typedef struct WsUiRankDrop {
    int32_t x, y, w, h;
    uint16_t rank;
    uint8_t opcode;
} WsUiRankDrop;

extern WsUiPrepassEntry ws_ui_prepass[WS_UI_PREPASS_ENTRIES];
extern uint32_t ws_ui_prepass_count;
extern WsUiPrepassNode ws_ui_prepass_nodes[WS_UI_PREPASS_NODES];
extern uint32_t ws_ui_prepass_node_count;
extern uint16_t ws_ui_prepass_rank; /* 0xFFFF: none */
extern int ws_auto_ui_dense;
extern uint64_t ws_auto_ui_candidate_count, ws_auto_ui_transform_count;
extern uint32_t ws_ui_reject[WS_UI_REJECT_KINDS];
extern WsUiRankDrop ws_ui_rankdrop[WS_UI_RANKDROP_MAX];
extern uint32_t ws_ui_rankdrop_count;

/* Empties the prepass and zeroes its candidate and transform counters. */
void ws_auto_ui_reset(void);
/* The anchor of the command now executing from its prepass entry: 1 and
 * the anchor when its words are those the prepass saw; a changed command
 * discards the prepass. */
int ws_auto_ui_anchor(int *anchor);

#ifdef __cplusplus
}
#endif

#endif
