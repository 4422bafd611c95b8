// The recording doubles: __wrap_<setter> for every setter of the game.toml
// phase (tests/host-gameconfig/CMakeLists.txt lists them).
#include "recorders.h"

#include <cstdint>
#include <cstdio>

#include "host/startup_globals.h"

// Turns setter calls into a text log that tests can compare. A wrapper below formats its arguments
// with hex, list and join, then hands the setter's name and that text to record, which appends an
// entry holding two start-up globals as they stand at that moment. Tests read the log through
// setter_names and setter_args, or index it directly when a setter runs more than once. Nothing
// here empties the log, so a test that runs the code repeatedly has to clear it in between.
std::vector<SetterCall> g_setter_calls;

// Repeats are kept: a setter called twice gives its name twice, so comparing the whole result
// checks the order, the number of calls and the absence of extra ones together.
std::vector<std::string> setter_names() {
    std::vector<std::string> names;
    for (const SetterCall &c : g_setter_calls) names.push_back(c.name);
    return names;
}

// "<absent>" differs from the empty text that a setter without arguments records, so the two cases
// stay apart. Later calls of the same name cannot be reached here and have to be taken from
// g_setter_calls by position.
std::string setter_args(const std::string &name) {
    for (const SetterCall &c : g_setter_calls)
        if (c.name == name) return c.args;
    return "<absent>";
}

namespace {

// Upper case without padding: 4 gives "0x4" and 2000 gives "0x7D0". The longest result, 0x with
// sixteen digits and the terminator, takes 19 of the 24 bytes.
std::string hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", (unsigned long long)v);
    return text;
}

// Widening to uint64_t makes uint8_t registers print as numbers, not characters. A negative int
// would come out with sixteen digits here, while scalar arguments pass through uint32_t first and
// stop at eight. With n of 0 no element is read and the text is "[]".
template <class T> std::string list(const T *values, long n) {
    std::string text = "[";
    for (long i = 0; i < n; i++) text += (i ? ", " : "") + hex(uint64_t(values[i]));
    return text + "]";
}

// The space goes in once some text exists, so an empty first part leaves no leading space. Parts
// are not quoted; the expected strings in the tests rely on this exact spacing.
std::string join(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string &p : parts) text += (text.empty() ? "" : " ") + p;
    return text;
}

void record(const char *name, std::string args) {
    // Copying both globals at call time is what lets a test prove that an assignment happened
    // before or after a given setter; reading them after the phase would show the final values
    // alone.
    g_setter_calls.push_back({name, std::move(args), g_video_scale, s_openbios_allowed});
}

}  // namespace

extern "C" {

void __wrap_text_xlate_init(const char *folder, const char *language) {
    // A null pointer is logged as "(null)", because building a std::string from null is undefined.
    record("text_xlate_init", join({folder ? folder : "(null)", language ? language : "(null)"}));
}
void __wrap_psx_precise_slice_init_from_env(void) { record("psx_precise_slice_init_from_env", ""); }
int __wrap_psx_vsync_query_hle_add_event_horizon_site(uint32_t ra) {
    record("psx_vsync_query_hle_add_event_horizon_site", hex(ra));
    // The result is fixed and does not depend on the address, so a caller sees the same answer for
    // each site it adds.
    return 1;
}
int __wrap_psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t ra) {
    record("psx_vsync_query_hle_add_extra_event_horizon_site", hex(ra));
    return 1;
}

// The stringised name drops the __wrap_ prefix, so the log carries the setter's own name. The cast
// to uint32_t keeps a negative argument at eight digits: -1 is logged as 0xFFFFFFFF.
#define FLAG_SETTER(name) \
    void __wrap_##name(int on) { record(#name, hex(uint32_t(on))); }
// Not all of these take a plain 0 or 1: the guard widths and the multitap port share the signature
// and are logged as the number passed, such as 0x10 for 16 pixels.
FLAG_SETTER(gpu_ws_set_auto_ui_squash)
FLAG_SETTER(gpu_ws_set_full_2d)
FLAG_SETTER(gpu_ws_set_gte_game_mode)
FLAG_SETTER(gpu_ws_set_precise_nclip)
FLAG_SETTER(gpu_ws_set_nw_hud_corners)
FLAG_SETTER(gpu_ws_set_nw_backdrop)
FLAG_SETTER(gpu_ws_set_nw_flat_backdrop)
FLAG_SETTER(gpu_ws_set_nw_phase_backdrop)
FLAG_SETTER(gl_renderer_set_wide_fast)
FLAG_SETTER(gpu_ws_set_clear_reveal)
FLAG_SETTER(gpu_ws_set_cull_guard_pixels)
FLAG_SETTER(gpu_ws_set_activation_guard_pixels)
FLAG_SETTER(sio_set_multitap_port)
FLAG_SETTER(sio_set_multitap_analog)
FLAG_SETTER(sio_set_legacy_cfg)
FLAG_SETTER(psx_hle_scheduler_set_default)

void __wrap_gpu_ws_bg2d_configure(int32_t layer_base, int32_t ring_base, int32_t map_size_addr,
                                  int32_t layer_stride_addr, int32_t ring_cols, int32_t layer_count,
                                  int32_t layer_struct_stride, int32_t packet_cap) {
    record("gpu_ws_bg2d_configure",
        join({hex(uint32_t(layer_base)), hex(uint32_t(ring_base)), hex(uint32_t(map_size_addr)),
              hex(uint32_t(layer_stride_addr)), hex(uint32_t(ring_cols)), hex(uint32_t(layer_count)),
              hex(uint32_t(layer_struct_stride)), hex(uint32_t(packet_cap))}));
}
void __wrap_gpu_ws_set_gameplay_state_gate(uint32_t addr, const uint32_t *values, int n) {
    record("gpu_ws_set_gameplay_state_gate", join({hex(addr), list(values, n)}));
}
void __wrap_gpu_ws_set_nw_left_hud_packet_range(uint32_t lo, uint32_t hi) {
    record("gpu_ws_set_nw_left_hud_packet_range", join({hex(lo), hex(hi)}));
}
void __wrap_gpu_ws_set_nw_textured_edges(int on, int pct) {
    record("gpu_ws_set_nw_textured_edges", join({hex(uint32_t(on)), hex(uint32_t(pct))}));
}
void __wrap_gpu_ws_set_auto_hooks(int cull, int backdrop) {
    record("gpu_ws_set_auto_hooks", join({hex(uint32_t(cull)), hex(uint32_t(backdrop))}));
}
void __wrap_gpu_ws_set_signed_x_bound_sites(const uint32_t *addresses, const uint32_t *expected, int n) {
    record("gpu_ws_set_signed_x_bound_sites", join({list(addresses, n), list(expected, n)}));
}
int __wrap_gpu_ws_set_explicit_cull_sites(const uint32_t *bias, int bias_n, const uint32_t *slti, int slti_n,
                                          const uint32_t *range, int range_n) {
    // Three lists with separate counts; an empty one still shows as "[]", so the position of each
    // list in the text stays fixed.
    record("gpu_ws_set_explicit_cull_sites", join({list(bias, bias_n), list(slti, slti_n), list(range, range_n)}));
    return 0;
}
// For setters that take one site list and return int; the wrapper returns 0 whatever the list
// holds.
#define LIST_SETTER(name) \
    int __wrap_##name(const uint32_t *sites, int n) { record(#name, list(sites, n)); return 0; }
LIST_SETTER(gpu_ws_set_slti_lower_cull_sites)
LIST_SETTER(gpu_ws_set_bias_lower_cull_sites)
LIST_SETTER(gpu_ws_set_negsub_cull_sites)
LIST_SETTER(gpu_ws_set_vxrange_cull_sites)
LIST_SETTER(gpu_ws_set_depth_cull_sites)
LIST_SETTER(gpu_ws_set_plane_nx_sites)
LIST_SETTER(gpu_ws_set_xclip_load_sites)
int __wrap_gpu_ws_set_branch_cull_sites(const uint32_t *bltz, int bltz_n, const uint32_t *bgez, int bgez_n,
                                        const uint32_t *keep, int keep_n) {
    record("gpu_ws_set_branch_cull_sites", join({list(bltz, bltz_n), list(bgez, bgez_n), list(keep, keep_n)}));
    return 0;
}
int __wrap_gpu_ws_set_clip_edge_x_load_sites(const uint32_t *sites, int n, int width) {
    // The width is written in decimal, unlike the other numbers in the log, so expected texts end
    // in 320 or 384 and not 0x140 or 0x180.
    record("gpu_ws_set_clip_edge_x_load_sites", join({list(sites, n), std::to_string(width)}));
    return 0;
}
void __wrap_gpu_ws_set_cull_keep_sites(const uint32_t *addresses, const uint32_t *expected, const uint32_t *results,
                                       int n) {
    record("gpu_ws_set_cull_keep_sites", join({list(addresses, n), list(expected, n), list(results, n)}));
}
void __wrap_gpu_ws_set_angle_sites(const uint32_t *addresses, const uint32_t *expected, int n) {
    record("gpu_ws_set_angle_sites", join({list(addresses, n), list(expected, n)}));
}
void __wrap_gpu_ws_set_aspect_cone(const uint32_t *addresses, const uint32_t *expected, const uint32_t *thresholds,
                                   const uint8_t *object_regs, const uint8_t *x_regs, const uint8_t *z_regs,
                                   const uint8_t *y_regs, const uint32_t *queue_guards, int n,
                                   uint32_t forward_addr, uint32_t object_type_offset, int hysteresis_pixels,
                                   int queue_reserve, const uint32_t queue_count_addrs[3],
                                   const uint32_t queue_capacities[3], const uint32_t queue_type_masks[3]) {
    // The per-site arrays run in parallel and share n. The three queue arrays arrive as plain
    // pointers despite the [3] in the signature, so their length is spelled out in the calls to
    // list.
    record("gpu_ws_set_aspect_cone",
        join({list(addresses, n), list(expected, n), list(thresholds, n), list(object_regs, n), list(x_regs, n),
              list(z_regs, n), list(y_regs, n), list(queue_guards, n), hex(forward_addr), hex(object_type_offset),
              hex(uint32_t(hysteresis_pixels)), hex(uint32_t(queue_reserve)), list(queue_count_addrs, 3),
              list(queue_capacities, 3), list(queue_type_masks, 3)}));
}
void __wrap_gte_ws_configure_dome_sites(const uint32_t *sites, int n) {
    record("gte_ws_configure_dome_sites", list(sites, n));
}
void __wrap_gpu_ws_set_cull_imms(const int *w, int wn, const int *h, int hn) {
    record("gpu_ws_set_cull_imms", join({list(w, wn), list(h, hn)}));
}
void __wrap_psx_ws_set_backdrop_sites(const uint32_t *sites, unsigned n) {
    record("psx_ws_set_backdrop_sites", list(sites, long(n)));
}
// TolvaneV4::mod_runtime_set_hide_hidden_features(bool)
void __wrap__ZN9TolvaneV436mod_runtime_set_hide_hidden_featuresEb(bool hide) {
    // Logged under the plain function name, so tests need not know the mangled one. The wrapper's
    // symbol encodes the namespace and the bool parameter, and must change if either does.
    record("mod_runtime_set_hide_hidden_features", hex(hide ? 1 : 0));
}

}  // extern "C"
