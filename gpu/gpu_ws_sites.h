/* What the MIPS interpreter asks of the widescreen machinery at the guest
 * instruction sites that game.toml names (cull tests, clip bounds, angle and
 * aspect-cone sites, backdrop x sites) and at the sites found automatically,
 * and the widened values it substitutes there. Sites are compared as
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

/* While armed, a quick answer to "could pc be a site of any kind": one bit
 * per instruction word, folded to bit (pc >> 2) & 0xFFFF, set for every
 * configured site address and everywhere while an automatic hook or the
 * backdrop preload is on (any instruction may be a site then). A clear bit
 * means every query below answers "not a site" for pc. Every site list
 * sets its addresses' bits. */
extern uint8_t g_ws_site_filter[8192];
static inline int psx_ws_site_maybe(uint32_t pc) {
    const uint32_t i = (pc >> 2) & 0xFFFFu;
    return (g_ws_site_filter[i >> 3] >> (i & 7u)) & 1u;
}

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

/* Angle and aspect-cone sites: 1 and the value for rt (rd) in *out. */
int psx_ws_angle_site(uint32_t pc, uint32_t insn, int *out);
int psx_ws_aspect_cone_site(const uint32_t *gpr, uint32_t pc, uint32_t insn, int vanilla, int *out);

/* Backdrop x sites (SH stores psx_ws_backdrop_x of the halfword) and the
 * backdrop preload switch. */
int psx_ws_is_backdrop_site(uint32_t pc);
int psx_ws_backdrop_x(int v);
int psx_ws_backdrop_preload(void);

#ifdef __cplusplus
}
#endif

#endif
