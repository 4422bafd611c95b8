/* The widescreen machinery as the rest of the program sees it: the
 * configuration that start-up hands over from game.toml, the scene
 * predicates of mod plugins, the per-frame decision between the 4:3 picture
 * and the widened one, the display geometry behind every margin, the split
 * screen of netplay, and the debug record.
 *
 * Modes: 0 off (every transform is an identity, nothing the guest observes
 * changes), 1 squash (the 3D world is squeezed into the 4:3 frame buffer
 * and the present stretches it back), 2 native-wide (the frame is drawn a
 * second time into a wider surface with extra columns on both sides).
 * Frame stamps are the low 32 bits of the host frame counter and are
 * compared by unsigned differences. All C linkage; emulation thread only. */
#ifndef GPU_GPU_WS_H
#define GPU_GPU_WS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The view record: extra columns left and right of the 4:3 picture, the
 * horizontal shift of the view, two spare ints. */
typedef struct WsView {
    int32_t left;
    int32_t right;
    int32_t shift;
    int32_t padding0;
    int32_t padding1;
} WsView;

/* ---- configuration (start-up, before the guest runs) --------------------- */

/* The display aspect num:den (a component <= 0 falls back to 4 or 3), the
 * sprite anchor word's address, HUD sprite squash and the mode. In mode 1
 * the squash ratio is (4 den) / (3 num) in lowest terms, else 1/1. Then the
 * renderer's wide surface follows the draw area. Start-up calls it once the
 * game has started and again when the aspect or mode changes. */
void gpu_ws_configure(int num, int den, uint32_t anchor, int hud_sprt, int mode);
/* Flags of [widescreen]. Automatic UI squash also empties the linked-list
 * prepass and its counters. */
void gpu_ws_set_auto_ui_squash(int on);
void gpu_ws_set_full_2d(int on);
/* The background streamer's layout ([widescreen.bg2d]): the guest
 * addresses of the layer structures, the tile ring, the map size and the
 * layer stride words, the ring's columns, the layer count, the layer
 * structure's size and the packet budget. */
void gpu_ws_bg2d_configure(int32_t layer_base, int32_t ring_base, int32_t map_size_addr,
                           int32_t layer_stride_addr, int32_t ring_cols, int32_t layer_count,
                           int32_t layer_struct_stride, int32_t packet_cap);
void gpu_ws_set_gte_game_mode(int on);
/* Precise NCLIP while squashing; re-derives the precise-geometry enable. */
void gpu_ws_set_precise_nclip(int on);
/* The gameplay-state word: gameplay while it holds one of the values
 * (count clamped to 0..16). */
void gpu_ws_set_gameplay_state_gate(uint32_t addr, const uint32_t *values, int count);
void gpu_ws_set_nw_hud_corners(int on);
/* Guest packet range of left-anchored HUD, both ends masked to 29 bits. */
void gpu_ws_set_nw_left_hud_packet_range(uint32_t lo, uint32_t hi);
void gpu_ws_set_nw_backdrop(int on);
void gpu_ws_set_nw_flat_backdrop(int on);
void gpu_ws_set_nw_phase_backdrop(int on);
/* Textured edges and their scale in percent (0, or 100..400). */
void gpu_ws_set_nw_textured_edges(int on, int pct);
/* Clear the margins of known frame buffers when the display is blanked. */
void gpu_ws_set_clear_reveal(int on);
/* Pixels added to every margin / to the activation margin, 0..256. */
void gpu_ws_set_cull_guard_pixels(int pixels);
void gpu_ws_set_activation_guard_pixels(int pixels);
/* The automatic screen-x cull hooks and the backdrop preload. */
void gpu_ws_set_auto_hooks(int cull, int backdrop);

/* ---- mod interface and debug server ---------------------------------------- */

typedef int (*PsxWsScenePredicate)(void);
/* Nonzero: this is a world scene (gameplay in native-wide mode). */
void psx_mod_set_world_scene_predicate(PsxWsScenePredicate p);
/* 1: keep the previous decision; 2: keep it while the display area is
 * unchanged. Setting it forgets the held decision. */
void psx_mod_set_retained_scene_predicate(PsxWsScenePredicate p);
/* Nonzero: present this frame at 4:3 (native-wide mode). */
void gpu_ws_set_native_scene_predicate(PsxWsScenePredicate p);
/* Adaptive backdrop preload on (margin mode -2) or off (0). */
void gpu_ws_set_adaptive_backdrop_preload(int on);
/* A value >= 0 replaces every computed margin; negative: off. */
void gpu_ws_set_margin_override(int pixels);
void gpu_ws_set_nw_hud_tag_rects(int on);

/* The automatic UI squash's last prepass as the members of a JSON object
 * (no braces): its state, rejection counters, the primitives dropped for
 * their slot and the kept entries with their groups. The length, or -1
 * when the buffer cannot hold it. */
int psx_ws_ui_groups_json(char *buf, int size);
/* The primitive census: on or off, the records written, and the export of
 * the retained records whose frame lies in [first_frame, last_frame] as
 * CSV into the file name (a bare name, no "/" and no "..") in the dump
 * directory, created anew. The rows written; 0 before the first record;
 * -1 for a name refused, a file that exists or cannot be written. */
void gpu_ws_census_set(int on);
uint64_t gpu_ws_census_seq(void);
int gpu_ws_census_dump(uint32_t first_frame, uint32_t last_frame, const char *path);

/* ---- sprite tags and primitive roles ---------------------------------------- */

typedef struct CPUState CPUState;
/* Overlay code, at the entry of a [widescreen] sprite_tag_funcs function:
 * the packet in a0 gets the anchor x that the game keeps in the word at
 * sprite_anchor_addr (its low half, signed), read through the CPU's
 * read-word callback, for this frame. Nothing in mode 0 or without the
 * anchor address. A tagged sprite is squeezed around its anchor, and a
 * frame with tags counts as gameplay. */
void psx_ws_sprite_tag(CPUState *cpu);
/* Mod interface: the packet at addr is HUD (side < 0 left, > 0 right, 0
 * none) / world geometry (nonzero), for this frame. */
void gpu_ws_tag_hud_primitive(uint32_t addr, int side);
void gpu_ws_tag_world_primitive(uint32_t addr, int world);
/* Command tags, each naming the first command after the packet's header
 * by its words: a HUD anchor (side as above), a textured rectangle that
 * clears the margins of its rows, a repeating textured rectangle (period
 * 1..4096) and a full-height mask strip. Only in native-wide mode at an
 * aspect wider than 4:3, for word-aligned packets. Nothing in this build
 * calls them. */
void gpu_ws_tag_hud_prim(uint32_t packet, int side);
void gpu_ws_tag_black_reveal_rect(uint32_t packet);
void gpu_ws_tag_repeat_rect(uint32_t packet, int repeat_width);
void gpu_ws_tag_screen_mask_quad(uint32_t packet);

/* ---- backdrops ------------------------------------------------------------------ */

/* The backdrop preload value of a window bound v (upper: the right/upper
 * bound, else the left/lower one) whose magnitude is given, by the preload
 * mode g_ws_bd_margin: -2 adaptive (v moved by the magnitude's share of
 * the margin, within 0..0x7FFF), other negative the whole range, positive
 * that many pixels, 0 v. Only with the automatic backdrop preload on in a
 * widened native-wide frame, else v. Each value is recorded in the
 * backdrop ring unless g_ws_bd_from_interp was set (the interpreter
 * records its own); the call clears it. */
int psx_ws_backdrop_value(int v, int upper, int magnitude);
extern int g_ws_bd_from_interp;
/* Appends a ring entry: the site's pc, kind, magnitude, the value in and
 * out, and the camera and layer context. */
void psx_ws_backdrop_ring_note(uint32_t pc, int kind, int magnitude, int in, int out, int ext, int cam, int cnt,
                               uint32_t base, uint32_t dl);
/* The address range of the backdrop display list, noted by the
 * interpreter's backdrop preload (debug server). */
extern uint32_t g_ws_backdrop_lo, g_ws_backdrop_hi;
/* The ring as the members of a JSON object (no braces): its sequence,
 * count and the newest 512 entries, oldest first. Answers the length. */
int psx_ws_backdrop_ring_json(char *buf, int size);
/* The OpenGL renderer's backdrop gate: [widescreen] nw_flat_backdrop. */
int gpu_ws_nw_flat_backdrop_enabled(void);

/* The renderers' backdrop stretch (debug server): on, the factor in percent
 * (0: the wide width over the picture width), and the phase gate's mode
 * and threshold. */
extern int g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_ws_bd_phase_mode, g_ws_bd_phase_thresh;
/* The debug gate: mode 0 normal, else which primitives count as backdrops
 * (1 source address in [g_dbg_lo, g_dbg_hi], 2 CLUT g_dbg_clut, 3 texture
 * page g_dbg_clut, 4 sprite-tagged, 5 textured and not tagged, 6 textured,
 * 7 all, 8 untextured); the range of sources drawn this frame; the
 * matches (and the tagged ones) of the last presented frame, which the
 * OpenGL present takes with psx_ws_dbg_gate_frame_snapshot. */
extern int g_dbg_mode;
extern uint32_t g_dbg_lo, g_dbg_hi, g_dbg_clut;
extern uint32_t g_bdg_src_lo, g_bdg_src_hi;
extern uint32_t g_dbg_match_n, g_dbg_match_tagged;
void psx_ws_dbg_gate_frame_snapshot(void);

/* ---- per-frame decisions ------------------------------------------------------ */

/* 1 while the game is in gameplay, where widening may apply. */
int ws_game_mode(void);
/* The GTE's NCLIP: precise NCLIP configured, squash at a wide aspect and
 * this frame widened. */
int gpu_ws_precise_nclip_enabled(void);
/* Called by the GTE before each perspective transformation with the
 * vertices it projects (1 RTPS, 3 RTPT). */
void psx_ws_note_gte_project(unsigned n);

/* ---- display geometry -------------------------------------------------------- */

/* W: the displayed width (the local half while the split viewport is
 * active), 320 when the display reports 0. */
int gpu_ws_display_width(void);
/* The widened local half of a netplay split screen: VRAM x and total
 * width while active, else 0. */
int gpu_ws_netplay_local_viewport_base_x(void);
int gpu_ws_netplay_local_viewport_width(void);
/* Widen only the local player's half (slot 0 left, 1 right). */
void gpu_ws_set_netplay_local_viewport(int on, int slot);
/* 2 x the native-wide offset; the native-wide picture's width. */
int ws_nw_extra(void);
int ws_nw_present_width(void);
/* The current view, and the view of the current GP0 packet. */
void ws_view_current(WsView *out);
void ws_view_packet(WsView *out);
/* 1 and the target's VRAM x when the draw area lies on the displayed
 * frame / on the local half of the split viewport. */
int ws_display_viewport_draw_target(int *x);
int ws_local_viewport_draw_target(int *x);
/* Both display halves drawn within the last 8 frames. */
int gpu_last_frame_vertical_split_screen(void);
/* Each pointer optional. */
void gpu_vertical_split_debug(uint32_t *active, uint32_t *left_age, uint32_t *right_age);

/* ---- debug record ------------------------------------------------------------- */

typedef struct GpuWsDebugInfo {
    int32_t configured;        /* a squash ratio other than 1/1 */
    int32_t active;            /* configured and this frame widened */
    int32_t game_mode;
    int32_t present_native_43;
    int32_t x_margin;          /* M */
    int32_t activation_margin; /* A */
    int32_t squash[2];         /* xnum, xden */
    int32_t mode;
    int32_t nw_extra;          /* 2 x O */
    int32_t view_anchor;       /* view anchors active */
    int32_t view_left, view_right, view_shift;
    int32_t view_padding[2];
    uint32_t bg2d_generations;
    uint32_t cur_frame;
    uint32_t last_tag_frame;
    uint32_t last_3d_frame;
    uint32_t gte_verts;          /* vertices projected in the previous frame */
    uint32_t last_world3d_frame; /* last frame continuing a world run */
    uint32_t ovh_prims;          /* overhanging polygons of the previous frame */
    uint32_t last_ovh_frame;     /* last frame continuing an overhang run */
    struct {
        int32_t configured, dense, ot_rank; /* rank -1: none */
        uint64_t candidates, transforms;
    } auto_ui;
    struct {
        uint64_t calls, identity_43, vanilla_keep, visible_keep, guard_keep, hysteresis_keep,
            outside_reject, queue_reject;
        uint32_t queue_highwater[3];
    } aspect_cone;
    struct {
        uint64_t calls, identity_43;
        int32_t max_vanilla, max_widened;
    } terrain_angle;
} GpuWsDebugInfo;

void gpu_ws_get_debug(GpuWsDebugInfo *out);

#ifdef __cplusplus
}
#endif

#endif
