// Doubles of the overlay producers the present reads (linked with --wrap in
// place of the real modules): what g_overlays holds, and a count of the
// presents they were told of.
#include "tests/vk-present/vk_present_world.h"

extern "C" {
int __wrap_host_osd_image(const uint32_t **pixels, int *width, int *height) {
    using vk_present_test::g_overlays;
    if (g_overlays.message.pixels.empty()) return 0;
    *pixels = g_overlays.message.pixels.data();
    *width = g_overlays.message.w;
    *height = g_overlays.message.h;
    return 1;
}
int __wrap_host_osd_volume_image(const uint32_t **pixels, int *width, int *height) {
    using vk_present_test::g_overlays;
    if (g_overlays.volume.pixels.empty()) return 0;
    *pixels = g_overlays.volume.pixels.data();
    *width = g_overlays.volume.w;
    *height = g_overlays.volume.h;
    return 1;
}
int __wrap_psx_rewind_overlay_image(const uint32_t **pixels, int *width, int *height) {
    using vk_present_test::g_overlays;
    if (g_overlays.rewind.pixels.empty()) return 0;
    *pixels = g_overlays.rewind.pixels.data();
    *width = g_overlays.rewind.w;
    *height = g_overlays.rewind.h;
    return 1;
}
float __wrap_psx_rewind_slide(void) { return vk_present_test::g_overlays.slide; }
int __wrap_psx_savestate_menu_overlay_image(const uint32_t **pixels, int *width, int *height) {
    using vk_present_test::g_overlays;
    if (g_overlays.menu.pixels.empty()) return 0;
    *pixels = g_overlays.menu.pixels.data();
    *width = g_overlays.menu.w;
    *height = g_overlays.menu.h;
    return 1;
}
int __wrap_host_osd_present_done(void) {
    vk_present_test::g_overlays.done++;
    return 0;
}
}
