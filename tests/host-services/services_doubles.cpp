// The recording doubles (tests/host-services/services_doubles.h).
#include "services_doubles.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// Filled by record alone and shared by all wrappers, so the order between different modules' calls
// can be compared as well.
std::vector<std::string> g_calls;
int g_fake_netplay_active = 0;
int g_fake_local_slot = -1;
int g_fake_fit_num = 0, g_fake_fit_den = 0;
uint64_t g_fake_now_ms = 0;

// rfind with position 0 can match at the very start and nowhere else, which makes it a prefix test
// without a search through the text. The order of the calls is kept, and an empty prefix returns
// them all.
std::vector<std::string> calls_of(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &c : g_calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

void doubles_reset() {
    g_calls.clear();
    g_fake_netplay_active = 0;
    g_fake_local_slot = -1;
    g_fake_fit_num = g_fake_fit_den = 0;
    g_fake_now_ms = 0;
}

namespace {

// The attribute lets the compiler check the arguments against the format. It stands on a
// declaration of its own because GCC does not accept it in this place on a definition.
void record(const char *format, ...) __attribute__((format(printf, 1, 2)));
void record(const char *format, ...) {
    // vsnprintf cuts a longer text to 159 characters and its terminator, so an expected call
    // beyond that length would not compare equal.
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_calls.push_back(text);
}

}  // namespace

extern "C" {

// With the linker's --wrap option, calls to a symbol go to its __wrap_ name, and __real_ reaches
// the original. The call is recorded before it is carried out, so anything recorded from within
// the real function comes after it.
void __real_gte_set_display_aspect(int num, int den);
void __wrap_gte_set_display_aspect(int num, int den) {
    record("gte_set_display_aspect(%d, %d)", num, den);
    __real_gte_set_display_aspect(num, den);
}

void __real_gpu_ws_configure(int num, int den, uint32_t anchor, int hud_sprt, int mode);
void __wrap_gpu_ws_configure(int num, int den, uint32_t anchor, int hud_sprt, int mode) {
    record("gpu_ws_configure(%d, %d, 0x%08X, %d, %d)", num, den, anchor, hud_sprt, mode);
    __real_gpu_ws_configure(num, den, anchor, hud_sprt, mode);
}

void __real_gpu_ws_set_netplay_local_viewport(int on, int slot);
void __wrap_gpu_ws_set_netplay_local_viewport(int on, int slot) {
    record("gpu_ws_set_netplay_local_viewport(%d, %d)", on, slot);
    __real_gpu_ws_set_netplay_local_viewport(on, slot);
}

int __wrap_psx_netplay_active(void) { return g_fake_netplay_active; }
int __wrap_psx_netplay_local_slot(void) { return g_fake_local_slot; }

void __wrap_gl_renderer_set_display_aspect(int num, int den) {
    record("gl_renderer_set_display_aspect(%d, %d)", num, den);
}
void __wrap_vk_renderer_set_display_aspect(int num, int den) {
    record("vk_renderer_set_display_aspect(%d, %d)", num, den);
}

int __wrap_gl_renderer_fit_wide_aspect(int wide_w, int *num, int *den) {
    // num and den are both input and output, so they are recorded before they are overwritten.
    // With no positive fit set, the answer is 0 and the caller's aspect stays as it was.
    record("gl_renderer_fit_wide_aspect(%d, %d, %d)", wide_w, *num, *den);
    if (g_fake_fit_num <= 0 || g_fake_fit_den <= 0) return 0;
    *num = g_fake_fit_num;
    *den = g_fake_fit_den;
    return 1;
}

void __wrap_gl_renderer_set_interpolation_blend(int kind) { record("gl_renderer_set_interpolation_blend(%d)", kind); }

void __wrap_gl_renderer_set_scanlines(int on, float strength) {
    // Two decimals, so a strength of 0.5 is expected as "0.50".
    record("gl_renderer_set_scanlines(%d, %.2f)", on, double(strength));
}

void __wrap_host_osd_push(const char *text, int ms) { record("host_osd_push(%s, %d)", text, ms); }
void __wrap_psx_savestate_menu_note_slots_changed(void) { record("psx_savestate_menu_note_slots_changed()"); }
void __wrap_psx_netplay_on_rb_snap_loaded(void) { record("psx_netplay_on_rb_snap_loaded()"); }
void __wrap_mod_runtime_on_savestate_loaded(void) { record("mod_runtime_on_savestate_loaded()"); }
void __wrap_fps_readout_restart(void) { record("fps_readout_restart()"); }
void __wrap_post_load_probe_arm(void) { record("post_load_probe_arm()"); }
void __wrap_gl_renderer_restage_vram_after_savestate(void) { record("gl_renderer_restage_vram_after_savestate()"); }
void __wrap_vk_renderer_restage_vram_after_savestate(void) { record("vk_renderer_restage_vram_after_savestate()"); }
void __wrap_gl_renderer_invalidate_present(void) { record("gl_renderer_invalidate_present()"); }

// The host frame's, under their C++ names.
uint64_t __wrap__Z17host_frame_now_msv() { return g_fake_now_ms; }
// C++ functions are wrapped under their mangled names: 26 is the length of the name and m stands
// for unsigned long, which is uint64_t on 64-bit Linux. Changing the function's name or parameters
// changes the symbol, and this wrapper then no longer stands in for it.
void __wrap__Z26host_frame_set_input_guardm(uint64_t now) {
    record("host_frame_set_input_guard(%llu)", static_cast<unsigned long long>(now));
}
void __wrap__Z24host_frame_pacer_restartv() { record("host_frame_pacer_restart()"); }

}  // extern "C"
