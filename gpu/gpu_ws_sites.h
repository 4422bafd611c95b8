/* What the MIPS interpreter asks of the widescreen machinery at the guest
 * instruction sites that game.toml names (cull tests, clip bounds, angle and
 * aspect-cone sites, backdrop x sites) and at the sites found automatically,
 * the widened values it substitutes there, and the start-up's setters of
 * those sites. Sites are compared as
 * physical addresses (pc & 0x1FFFFFFF); queries taking the instruction word
 * also compare it. While the margin is 0 every value function answers the
 * plain, unwidened result. All C linkage; emulation thread only. */
#ifndef GPU_GPU_WS_SITES_H
#define GPU_GPU_WS_SITES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero while any site list, automatic hook or backdrop preload is
 * configured. With no site configured every query below answers "not a
 * site", so the interpreter consults them only while this is set (it runs
 * per interpreted instruction). */
extern int g_ws_interp_sites_armed;

/* While armed, a quick answer to "could pc be a listed site of any kind":
 * one bit per instruction word, folded to bit (pc >> 2) & 0xFFFF, set for
 * every configured site address. A clear bit means every site-list query
 * below answers "not a site" for pc. */
extern uint8_t g_ws_site_filter[8192];
static inline int psx_ws_site_listed(uint32_t pc) {
    const uint32_t i = (pc >> 2) & 0xFFFFu;
    return (g_ws_site_filter[i >> 3] >> (i & 7u)) & 1u;
}
/* The hooks that may act anywhere: WS_AUTO_CULL while the automatic cull
 * hook is on (at SLTI, SLTIU and BLTZ), WS_AUTO_BACKDROP while the
 * automatic backdrop hook or the backdrop preload is (at ADDI/ADDIU and
 * ADDU/OR). */
#define WS_AUTO_CULL 1
#define WS_AUTO_BACKDROP 2
extern int g_ws_interp_auto;
/* Could pc be a site of any kind: listed, or any instruction while an
 * automatic hook is on. */
static inline int psx_ws_site_maybe(uint32_t pc) { return g_ws_interp_auto != 0 || psx_ws_site_listed(pc); }

/* ---- configuration (start-up, from game.toml's [widescreen.cull] and
 * [widescreen.backdrop]) ---------------------------------------------------- */

/* Explicit site lists, one per kind (the game.toml keys of
 * [widescreen.cull]). Each list keeps its first 256 addresses (a longer one
 * is reported on standard error), masked to their physical addresses,
 * sorted and without duplicates; a null list or a negative count stores
 * none. Each setter answers the number of sites it stored (summed over its
 * lists). */
int gpu_ws_set_explicit_cull_sites(const uint32_t *bias, int bias_n, const uint32_t *slti, int slti_n,
                                   const uint32_t *range, int range_n);
int gpu_ws_set_slti_lower_cull_sites(const uint32_t *sites, int n);
int gpu_ws_set_bias_lower_cull_sites(const uint32_t *sites, int n);
int gpu_ws_set_negsub_cull_sites(const uint32_t *sites, int n);
int gpu_ws_set_vxrange_cull_sites(const uint32_t *sites, int n);
int gpu_ws_set_depth_cull_sites(const uint32_t *sites, int n);
int gpu_ws_set_plane_nx_sites(const uint32_t *sites, int n);
int gpu_ws_set_xclip_load_sites(const uint32_t *sites, int n);
int gpu_ws_set_branch_cull_sites(const uint32_t *bltz, int bltz_n, const uint32_t *bgez, int bgez_n,
                                 const uint32_t *keep, int keep_n);
/* With the clip-edge width (0 means 320). */
int gpu_ws_set_clip_edge_x_load_sites(const uint32_t *sites, int n, int width);
/* Guarded sites: an address with the instruction word expected there, in
 * the given order. Keep sites (set-on-less-than, at most 256) with the
 * result (0/1) they keep while widened; signed screen-edge loads (LUI, or
 * ADDIU/ORI from $zero, at most 64). */
void gpu_ws_set_cull_keep_sites(const uint32_t *addresses, const uint32_t *expected, const uint32_t *results,
                                int n);
void gpu_ws_set_signed_x_bound_sites(const uint32_t *addresses, const uint32_t *expected, int n);
/* Angle sites ([[widescreen.cull.angle]], at most 256); also zeroes the
 * angle statistics. */
void gpu_ws_set_angle_sites(const uint32_t *addresses, const uint32_t *expected, int n);
/* The aspect-cone object culling: per site (at most 256) its address,
 * expected word, cosine threshold (Q10), the object, x, z and y registers
 * (one byte each) and its queue guard; then the forward vector's address,
 * the object type's offset, the hysteresis in pixels, the queue reserve
 * and the three queues' count addresses, capacities and type masks. A
 * null site array gives threshold 0, register 0 or queue guard on; a null
 * queue array zeroes. Clears every counter and the object state. */
void gpu_ws_set_aspect_cone(const uint32_t *addresses, const uint32_t *expected, const uint32_t *thresholds,
                            const uint8_t *object_regs, const uint8_t *x_regs, const uint8_t *z_regs,
                            const uint8_t *y_regs, const uint32_t *queue_guards, int n, uint32_t forward_addr,
                            uint32_t object_type_offset, int hysteresis_pixels, int queue_reserve,
                            const uint32_t queue_count_addrs[3], const uint32_t queue_capacities[3],
                            const uint32_t queue_type_masks[3]);
/* The screen width and height immediates of the automatic hooks (320, 321
 * and 224, 241 at start); a list is replaced only when given with a
 * positive count (at most 8 kept). */
void gpu_ws_set_cull_imms(const int *w, int wn, const int *h, int hn);
/* Backdrop x sites (at most 16). */
void psx_ws_set_backdrop_sites(const uint32_t *sites, unsigned n);

/* Margins: M (extra columns per side) and the activation margin A. */
int psx_ws_x_margin(void);
int psx_ws_activation_margin(void);

/* Explicit site lists, one per kind. */
int psx_ws_is_cull_bias_site(uint32_t pc);
int psx_ws_is_cull_bias_lower_site(uint32_t pc);
int psx_ws_is_cull_slti_site(uint32_t pc);
int psx_ws_is_cull_slti_lower_site(uint32_t pc);
int psx_ws_is_cull_range_site(uint32_t pc);
int psx_ws_is_cull_negsub_site(uint32_t pc);
int psx_ws_is_cull_vxrange_site(uint32_t pc);
int psx_ws_is_cull_depth_site(uint32_t pc);
int psx_ws_is_cull_plane_nx_site(uint32_t pc);
int psx_ws_is_cull_xclip_load_site(uint32_t pc);
int psx_ws_is_cull_bltz_site(uint32_t pc);
int psx_ws_is_cull_bgez_site(uint32_t pc);
int psx_ws_is_cull_branch_keep_site(uint32_t pc);
int psx_ws_is_cull_clip_edge_x_load_site(uint32_t pc);
int psx_ws_clip_edge_width(void);
/* Keep sites (SLT, SLTU, SLTI, SLTIU with their expected word): 1 and the
 * forced result in *out (the plain one, vanilla, while the margin is 0). */
int psx_ws_cull_keep_site(uint32_t pc, uint32_t insn, int vanilla, int *out);
/* The same for code that carries its keep result itself (overlays): the
 * result (0/1) while the margin is positive, else vanilla. */
int psx_ws_cull_keep_result(int vanilla, int result);
int psx_ws_is_signed_x_bound_site(uint32_t pc, uint32_t insn);

/* Automatic hooks. */
int psx_ws_auto_cull_on(void);
int psx_ws_is_cull_w_imm(int imm);
int psx_ws_func_has_screen_cull(const uint32_t *words, int n);
int psx_ws_cull_bltz_at(const uint32_t *words, int n, int i);

/* Widened values (every comparison 0 or 1). */
int psx_ws_cull_slti(int v, int imm);
int psx_ws_cull_slti_lower(int v, int imm);
int psx_ws_cull_sltiu(int v, int imm);
int psx_ws_cull_vxrange(int v, int imm);
int psx_ws_cull_bltz(int v);
int psx_ws_cull_bgez(int v);
int psx_ws_xclip_bound(int v);
int psx_ws_screen_x_bound(int v);
int psx_ws_player_x_bound(int v);
int psx_ws_clip_edge_x(int v, int width);
int psx_ws_depth_bound(int v);
int psx_ws_plane_nx(int v);

/* ---- angle and aspect-cone sites ------------------------------------------------- */

/* Angle sites (ADDI/ADDIU rt, $zero, angle with its expected word): 1 and,
 * with out, the angle in Q12 units (4096 a turn) widened for the margin
 * (the plain immediate while M is 0). The overlay form widens a value
 * handed over; both keep the angle statistics. */
int psx_ws_angle_site(uint32_t pc, uint32_t insn, int *out);
int psx_ws_angle_widen(int vanilla);
/* angle widened as a view half-angle would be for margin m: unchanged
 * while m <= 0 or for 0, 1023 from a quarter turn on, else within 1..1023. */
int psx_ws_widen_angle_q12(uint32_t angle, int margin);

/* Aspect-cone sites (the game's SLTI/SLT of a cosine against a threshold,
 * 1 = cull the object): 1 when pc (and insn, when nonzero) is a site; then
 * *out (with out) = psx_ws_aspect_cone_result of the site's object and
 * position registers in gpr, vanilla the instruction's own result. */
int psx_ws_aspect_cone_site(const uint32_t *gpr, uint32_t pc, uint32_t insn, int vanilla, int *out);
/* The SLT result to use at the site at pc: 0 keeps the object, 1 culls it.
 * While M is 0 it is vanilla. Widened, an object the game rejected is kept
 * while it lies in the widened cone (and, at a queue-guarded site, while
 * its queue has room); one that was visible stays kept within the
 * hysteresis band. */
int psx_ws_aspect_cone_result(uint32_t pc, int vanilla, uint32_t object, int x, int z, int y);
/* Whether (x, z, y) lies inside the view cone of forward vector (f0, f1 the
 * horizontal components, f2 the vertical one) whose half-angle has the
 * cosine cos_q10 / 1024 (1..1023), its horizontal half-width widened by
 * (160 + margin) / 160; never behind the camera. */
int psx_ws_aspect_cone_contains(int x, int z, int y, int f0, int f1, int f2, int cos_q10, int margin);

/* One site's counters for the debug server: its address with bit 31 set,
 * then calls, identity_43, vanilla_keep, visible_keep, guard_keep,
 * hysteresis_keep, outside_reject, queue_reject. */
typedef struct WsAspectConeSiteDebug {
    uint32_t address;
    uint64_t calls, identity_43, vanilla_keep, visible_keep, guard_keep, hysteresis_keep, outside_reject,
        queue_reject;
} WsAspectConeSiteDebug;
/* 1 and a copy when a site has the physical address of addr (out non-null). */
int gpu_ws_get_aspect_cone_site_debug(uint32_t addr, WsAspectConeSiteDebug *out);

/* Backdrop x sites (SH stores psx_ws_backdrop_x of the halfword) and the
 * backdrop preload switch. */
int psx_ws_is_backdrop_site(uint32_t pc);
int psx_ws_backdrop_x(int v);
int psx_ws_backdrop_preload(void);

#ifdef __cplusplus
}
#endif

#endif
