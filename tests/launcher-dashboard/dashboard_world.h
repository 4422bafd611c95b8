// What the Dashboard's page tests share: the page frame's harness
// (tests/launcher-frame/frame_world.h) with the Dashboard showing, the
// windows found by their child names, the probe's texts joined for
// reports, and scratch files.
#pragma once

#include <SDL3/SDL.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/launcher_ops.h"
#include "launcher/launcher_panels.h"
#include "tests/launcher-frame/frame_world.h"

namespace dash_test {

using namespace frame_test;
namespace fs = std::filesystem;

// The probe's window whose last name part starts with child (an ImGui
// child is named "<parent>/<child>_<id>").
inline const UiProbeWindow *child_window(const std::string &child) {
    for (const UiProbeWindow &w : ui_probe_last().windows) {
        const size_t slash = w.name.rfind('/');
        const std::string last = slash == std::string::npos ? w.name : w.name.substr(slash + 1);
        if (last.rfind(child + "_", 0) == 0 || last == child) return &w;
    }
    return nullptr;
}

// The child's parent's last name part ("" when not found).
inline std::string parent_of(const UiProbeWindow *w) {
    if (!w) return "";
    const size_t slash = w->name.rfind('/');
    if (slash == std::string::npos) return "";
    const std::string up = w->name.substr(0, slash);
    const size_t s2 = up.rfind('/');
    return s2 == std::string::npos ? up : up.substr(s2 + 1);
}

inline bool window_inside(const UiProbeWindow *w, const std::string &ancestor) {
    return w && w->name.find("/" + ancestor + "_") != std::string::npos;
}

inline std::string all_texts() {
    std::string out;
    for (const std::string &t : ui_probe_last().texts) out += "[" + t + "]";
    return out;
}

// The probe note starting with prefix, the rest after it ("" when none).
inline std::string note_after(const std::string &prefix) {
    for (const std::string &n : ui_probe_last().notes)
        if (n.rfind(prefix, 0) == 0) return n.substr(prefix.size());
    return "";
}

inline void resize(int w, int h) { SDL_SetWindowSize(page_input::window(), w, h); }

inline void write_bytes(const fs::path &path, const std::string &bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_bytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A box of the screenshot.
struct Band {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The band from a probe note "x,y,w,h" (after its prefix).
inline Band band_of(const std::string &xywh) {
    float x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(xywh.c_str(), "%f,%f,%f,%f", &x, &y, &w, &h) != 4) return Band{};
    return Band{int(x), int(y), int(x + w), int(y + h)};
}

// The pixels of the band within tol levels of the colour.
inline int pixels_near(const std::string &shot, const Band &b, const LauncherColor &c, int tol = 12) {
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    if (!px) return -1;
    const int want[3] = {level(c.r), level(c.g), level(c.b)};
    int found = 0;
    for (int y = std::max(b.y0, 0); y < std::min(b.y1, h); ++y)
        for (int x = std::max(b.x0, 0); x < std::min(b.x1, w); ++x) {
            const unsigned char *p = px + 3 * (y * w + x);
            int d = 0;
            for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(p[i]) - want[i]));
            found += d <= tol;
        }
    stbi_image_free(px);
    return found;
}

// One pixel of the screenshot (RGB), false when outside it.
inline bool pixel_at(const std::string &shot, int x, int y, unsigned char out[3]) {
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    if (!px) return false;
    const bool ok = x >= 0 && y >= 0 && x < w && y < h;
    if (ok)
        for (int i = 0; i < 3; ++i) out[i] = px[3 * (y * w + x) + i];
    stbi_image_free(px);
    return ok;
}

}  // namespace dash_test
