// The Vulkan present with the real overlay producers, on lavapipe under
// the tests' X server: a message (host_osd_push) at (8, 8), the volume bar
// (host_volume_adjust) at the right edge, vertically centred, and the
// save-state menu (psx_savestate_menu_set_state) centred, each copied
// unscaled: the window shows their pixels as the producers made them.
#include <gtest/gtest.h>

#include <string>

#include "state/osd.h"
#include "state/savestate_menu_overlay.h"
#include "tests/vk-present/vk_present_world.h"

namespace {

using namespace vk_present_test;

// "" when the window holds the image's colours at (x, y).
std::string image_at(const XwdImage &img, const uint32_t *pixels, int w, int h, int x, int y) {
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            const uint32_t p = pixels[size_t(j) * size_t(w) + size_t(i)];
            const uint8_t *q = img.at(x + i, y + j);
            if (q[0] != (p >> 16 & 0xFF) || q[1] != (p >> 8 & 0xFF) || q[2] != (p & 0xFF))
                return "overlay pixel (" + std::to_string(i) + ", " + std::to_string(j) + ") at window (" +
                       std::to_string(x + i) + ", " + std::to_string(y + j) + ")";
        }
    return "";
}

class VkPresentRealOverlay : public PresentWorld {
protected:
    void TearDown() override {
        psx_savestate_menu_set_state(0, 0);
        PresentWorld::TearDown();
    }
};

TEST_F(VkPresentRealOverlay, MessageVolumeAndMenuAreWhereTheyBelong) {
    start(800, 600);
    host_osd_push("HI", 60000);
    host_volume_adjust(-10);
    const uint32_t *msg = nullptr, *bar = nullptr;
    int mw = 0, mh = 0, bw = 0, bh = 0;
    ASSERT_EQ(host_osd_image(&msg, &mw, &mh), 1);
    ASSERT_EQ(host_osd_volume_image(&bar, &bw, &bh), 1);
    EXPECT_EQ(shown([] { vk_renderer_present_blank(); },
                    [&](const XwdImage &img) {
                        std::string d = image_at(img, msg, mw, mh, 8, 8);
                        if (d.empty()) d = image_at(img, bar, bw, bh, 800 - bw - 8, (600 - bh) >> 1);
                        return d;
                    }),
              "");
    ASSERT_EQ(psx_savestate_menu_set_state(1, 3), 1);
    const uint32_t *menu = nullptr;
    int uw = 0, uh = 0;
    ASSERT_EQ(psx_savestate_menu_overlay_image(&menu, &uw, &uh), 1);
    // The menu centred, beside the message and the bar.
    EXPECT_EQ(shown([] { vk_renderer_present_vram(0, 0, 320, 240, 0, 1); },
                    [&](const XwdImage &img) { return image_at(img, menu, uw, uh, (800 - uw) >> 1, (600 - uh) >> 1); }),
              "");
}

}  // namespace
