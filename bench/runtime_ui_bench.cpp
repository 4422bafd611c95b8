// Milliseconds per call of the launcher library's frame filters on a
// 1920 x 1080 frame: the frame blend, and the flash guard on a frame it
// passes and on one it limits; and of the in-game overlay's software
// renderer with the menu open on a 640 x 480 frame.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "launcher/vorlin_flash_guard.h"
#include "launcher/vorlin_frame_blend.h"
#include "launcher/vorlin_runtime_ui.h"

namespace {

template <typename F>
double ms_per(int count, F &&body) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) body(i);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e3 / count;
}

// A picture with detail in every channel.
void fill(std::vector<uint32_t> &px, int w, int h, uint32_t seed) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = 0xFF000000u | ((x * 7 + y * 3 + seed) * 2654435761u >> 8 & 0xFFFFFF);
}

int get_value(void *, const VorlinRuntimeUiItem *item, int *out) {
    *out = item->min;
    return 1;
}
int set_value(void *, const VorlinRuntimeUiItem *, int, int) { return 1; }

}  // namespace

int main() {
    const int w = 1920, h = 1080, n = 200;
    std::vector<uint32_t> a(size_t(w) * h), b(size_t(w) * h), frame(size_t(w) * h);
    fill(a, w, h, 1);
    fill(b, w, h, 99);

    VorlinFrameBlend *blend = vorlin_frame_blend_create();
    const double blend_ms = ms_per(n, [&](int i) {
        frame = i % 2 ? a : b;
        vorlin_frame_blend_apply(blend, frame.data(), w, h, w * 4);
    });
    const double copy_ms = ms_per(n, [&](int i) { frame = i % 2 ? a : b; });
    vorlin_frame_blend_destroy(blend);

    // Passing: the same picture every frame. Limited: black and white in
    // turn, which the guard holds after the first reversal.
    VorlinFlashGuard *guard = vorlin_flash_guard_create();
    const double pass_ms = ms_per(n, [&](int) {
        frame = a;
        vorlin_flash_guard_apply(guard, frame.data(), w, h, w * 4);
    });
    std::vector<uint32_t> black(size_t(w) * h, 0xFF000000u), white(size_t(w) * h, 0xFFFFFFFFu);
    int limited = 0;
    const double limit_ms = ms_per(n, [&](int i) {
        frame = i % 2 ? white : black;
        limited += vorlin_flash_guard_apply(guard, frame.data(), w, h, w * 4);
    });
    vorlin_flash_guard_destroy(guard);

    // The standard items with the menu open inside a section.
    VorlinRuntimeUiStandardConfig sc{};
    sc.base.title = "Settings";
    sc.base.subtitle = "Brimwald";
    sc.base.theme = "psx";
    sc.base.get_value = get_value;
    sc.base.set_value = set_value;
    sc.item_flags = 0x1FFFF;
    sc.view_mode_flags = 0x6;
    VorlinRuntimeUi *ui = vorlin_runtime_ui_create_standard(&sc);
    vorlin_runtime_ui_open(ui);
    vorlin_runtime_ui_enter_section(ui, 1);
    vorlin_runtime_ui_set_toast(ui, "Saved state", "Slot 1");
    std::vector<uint32_t> small(640 * 480), small_frame(640 * 480);
    fill(small, 640, 480, 5);
    const double small_copy_ms = ms_per(n, [&](int) { small_frame = small; });
    const double ui_ms = ms_per(n, [&](int) {
        small_frame = small;
        vorlin_runtime_ui_render_argb8888(ui, small_frame.data(), 640, 480, 640 * 4);
    });
    vorlin_runtime_ui_destroy(ui);

    std::printf("frame copy (1920x1080, not counted below):  %.3f ms\n", copy_ms);
    std::printf("vorlin_frame_blend_apply (1920x1080):       %.3f ms per call (target 2 ms)\n", blend_ms - copy_ms);
    std::printf("vorlin_flash_guard_apply, passing frame:    %.3f ms per call (target 2 ms)\n", pass_ms - copy_ms);
    std::printf("vorlin_flash_guard_apply, limited frame:    %.3f ms per call (target 4 ms; %d of %d limited)\n",
                limit_ms - copy_ms, limited, n);
    std::printf("vorlin_runtime_ui_render_argb8888 (640x480, menu open): %.3f ms per call (target 1 ms)\n",
                ui_ms - small_copy_ms);
    return 0;
}
