// The world of the rewind tests on a booted machine: the snapshot tests'
// machine (every device on a zero BIOS) resuming at a usable pc, rewind
// forgotten and its variables unset, the messages it pushes (recorded by
// wrapping host_osd_push), and the strip image read back pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "state/overlay_font.h"
#include "state/rewind.h"
#include "state/snap_ring.h"
#include "tests/bxsp/bxsp_world.h"

namespace rwd {

struct Toast {
    std::string text;
    int ms;
    bool operator==(const Toast &o) const { return text == o.text && ms == o.ms; }
};

inline std::ostream &operator<<(std::ostream &os, const Toast &t) { return os << "(" << t.text << ", " << t.ms << ")"; }

// Every message since the last clear (rewind_toasts.cpp).
std::vector<Toast> &toasts();

constexpr const char *kVariables[] = {"PSX_REWIND", "PSX_REWIND_INTERVAL", "PSX_REWIND_FMV_INTERVAL",
                                      "PSX_REWIND_DEPTH"};
constexpr uint32_t kResumePc = 0x80012340u;

inline std::string captured_stderr(const std::function<void()> &f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// The strip's pixel at (x, y); 0 when there is no image.
inline uint32_t strip_pixel(int x, int y) {
    const uint32_t *pixels = nullptr;
    int w = 0, h = 0;
    if (!psx_rewind_overlay_image(&pixels, &w, &h) || x < 0 || y < 0 || x >= w || y >= h) return 0;
    return pixels[y * w + x];
}

// Where text drawn at (x, y) in argb over background bg does not match the
// strip ("" when it all does): every set bit of every glyph in argb, every
// clear one in bg.
inline std::string text_mismatch(int x, int y, const char *text, uint32_t argb, uint32_t bg) {
    for (int i = 0; text[i]; ++i) {
        const uint8_t *rows = overlay_font_glyph(overlay_font_short_char(text[i]));
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                const uint32_t want = (rows[r] >> c) & 1 ? argb : bg;
                const uint32_t got = strip_pixel(x + 8 * i + c, y + r);
                if (got != want) {
                    char where[160];
                    std::snprintf(where, sizeof where, "'%c' of \"%s\" at (%d, %d): 0x%08X, not 0x%08X", text[i],
                                  text, x + 8 * i + c, y + r, got, want);
                    return where;
                }
            }
    }
    return "";
}

inline std::vector<uint32_t> listed_ticks() {
    const RewindTestView v = psx_rewind_view_for_tests();
    return std::vector<uint32_t>(v.ticks, v.ticks + v.count);
}

class RewindWorld : public ::testing::Test {
protected:
    CPUState cpu;

    void SetUp() override {
        for (const char *name : kVariables) unsetenv(name);
        psx_rewind_reset_for_tests();
        bxsp::boot(cpu, bxsp::Machine{});
        cpu.pc = kResumePc;
        psx_irq_clear_resume_latches();
        g_cosim_dirty_pump_site = 0;
        g_dirty_safe_resume_pc = 0;
        toasts().clear();
    }

    void TearDown() override {
        psx_rewind_reset_for_tests();
        for (const char *name : kVariables) unsetenv(name);
    }

    // Rewind on at this interval and depth; the configure line.
    std::string configure(int interval = 15, int depth = 50) {
        psx_rewind_set_enabled(1);
        psx_rewind_set_interval(interval);
        psx_rewind_set_depth(depth);
        return captured_stderr([] { psx_rewind_configure(bxsp::kBios, bxsp::kEntry); });
    }

    // One host frame: counted, then the interrupt check's poll.
    void frame() {
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, cpu.pc);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
};

}  // namespace rwd
