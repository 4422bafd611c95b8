// Software rasteriser fill rate at scale 1, in millions of pixels per second,
// against the console's own fill rate of about one pixel per GPU clock
// (53.69 MHz). Each class draws a fixed list of primitives through the gr_
// forwarders into a 1 MiB VRAM array; the pixel count of the list is taken
// once by drawing every primitive alone into a cleared VRAM and counting.
//
// The target, 5x the console, is on the fill rate, which primitives of
// 32x32 pixels and more measure. Triangles of 16x16 (about 50 pixels) are
// bound by the work per primitive and per row, on the console as on the
// host: its published rates, 360,000 textured and 1.5 million flat polygons
// a second, come to 150 and 36 GPU clocks a polygon. So that size is
// printed for its primitives per second and left out of the verdict, as
// are shaded textured triangles, which the target names no figure for.
//
// Every class is also measured with widescreen configured: at 16:9 but off
// (mode 0) and in squash (mode 1), where the renderer draws as without it,
// and in native-wide (mode 2), where each primitive is drawn twice, into
// VRAM and into a wide surface (1024 + 2 x 53 columns, so that all of VRAM
// maps inside it). The rate counts the console's pixels, the VRAM pass
// alone; the native-wide target is half the plain one, 2.5x.
//
// Usage: gpu_raster_bench [seconds per class, default 1] [class name filter] [size]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gpu/gpu_render.h"
#include "gpu/gpu_ws.h"

namespace {

constexpr double kConsoleMpix = 53.69;

uint16_t g_bench_vram[1024 * 512];

struct Tri {
    int x[3], y[3], u[3], v[3];
    uint16_t c[3];
    uint32_t c24[3];
};

struct Rect {
    int x, y, w, h, u, v;
    uint16_t c;
};

// Triangles whose bounding box is about `size` pixels on a side.
std::vector<Tri> make_tris(int count, int size, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> px(0, 1023 - size), py(0, 511 - size), d(0, size);
    std::uniform_int_distribution<int> uv(0, 255), col(0, 0x7FFF), c8(0, 255);
    std::vector<Tri> out;
    while (int(out.size()) < count) {
        Tri t;
        const int bx = px(rng), by = py(rng);
        for (int i = 0; i < 3; ++i) {
            t.x[i] = bx + d(rng);
            t.y[i] = by + d(rng);
            t.u[i] = std::min(255, std::max(0, t.x[i] - bx + uv(rng) % 64));
            t.v[i] = std::min(255, std::max(0, t.y[i] - by + uv(rng) % 64));
            t.c[i] = uint16_t(col(rng));
            t.c24[i] = uint32_t(c8(rng)) | uint32_t(c8(rng)) << 8 | uint32_t(c8(rng)) << 16;
        }
        const long area = long(t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) -
                          long(t.x[2] - t.x[0]) * (t.y[1] - t.y[0]);
        if (std::labs(area) < size * size / 4) continue;  // skip slivers
        out.push_back(t);
    }
    return out;
}

std::vector<Rect> make_rects(int count, int size, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> px(0, 1023 - size), py(0, 511 - size), uv(0, 255 - size),
        col(0, 0x7FFF);
    std::vector<Rect> out;
    for (int i = 0; i < count; ++i)
        out.push_back({px(rng), py(rng), size, size, uv(rng), uv(rng), uint16_t(col(rng))});
    return out;
}

// A 4-bit texture page at x 640, y 0 and its CLUT at (0, 480); every texel
// non-transparent, with bit 15 set in the CLUT when semi-transparent.
void load_texture(bool semi) {
    std::mt19937 rng(7);
    for (int y = 0; y < 256; ++y)
        for (int x = 640; x < 640 + 64; ++x) g_bench_vram[y * 1024 + x] = uint16_t(rng());
    for (int i = 0; i < 16; ++i)
        g_bench_vram[480 * 1024 + i] = uint16_t((0x1234 * (i + 1)) & 0x7FFF) | (semi ? 0x8000 : 0) |
                                       1;
}

constexpr uint16_t kPage4 = 640 / 64;  // 4-bit depth, page x 640
constexpr uint16_t kClutX = 0, kClutY = 480;

void reset_state() {
    gr_init(g_bench_vram);
    gr_set_draw_area(0, 0, 1023, 511);
    gr_set_semi_transparency(0, 0);
    gr_set_mask_bits(0, 0);
    gr_set_color_modulation(128, 128, 128, 0);
}

// Pixels covered by a list, counted with flat primitives of the same shape
// (every texel of the bench texture is opaque, so coverage is the same),
// each drawn alone into a cleared VRAM and counted inside its bounds.
struct Box {
    int x0, y0, x1, y1;  // inclusive
};

long count_pixels(const std::function<Box(int)> &cover, int n) {
    long total = 0;
    std::memset(g_bench_vram, 0, sizeof g_bench_vram);
    for (int i = 0; i < n; ++i) {
        const Box b = cover(i);
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x) {
                uint16_t &p = g_bench_vram[y * 1024 + x];
                if (p) ++total;
                p = 0;
            }
    }
    return total;
}

const char *g_filter = nullptr;  // run only classes whose name contains this

// The widescreen settings a class is measured under.
enum class Ws { Plain, Off, Squash, NativeWide };
constexpr Ws kWsVariants[] = {Ws::Plain, Ws::Off, Ws::Squash, Ws::NativeWide};

const char *ws_suffix(Ws w) {
    switch (w) {
    case Ws::Plain: return "";
    case Ws::Off: return " [ws off]";
    case Ws::Squash: return " [ws squash]";
    default: return " [ws native-wide]";
    }
}

void ws_enter(Ws w) {
    if (w == Ws::Off) gpu_ws_configure(16, 9, 0, 0, 0);
    if (w == Ws::Squash) gpu_ws_configure(16, 9, 0, 0, 1);
    if (w == Ws::NativeWide) {
        gr_wide_configure(1024 + 2 * 53, 53);
        gr_wide_set_view(0, 0, 0, 0);
        gr_wide_set_target(0);
    }
}

void ws_leave() {
    gr_wide_configure(0, 0);
    gpu_ws_configure(4, 3, 0, 0, 0);
}

// Best of five trials: the machine may be shared, and the fastest trial is
// the one least disturbed by others.
double run_class(const char *name, int n, const std::function<void(int)> &draw,
                 const std::function<Box(int)> &cover, bool semi, double seconds) {
    if (g_filter && !std::strstr(name, g_filter)) return 1e9;
    reset_state();
    const long pixels = count_pixels(cover, n);
    std::memset(g_bench_vram, 0, sizeof g_bench_vram);
    load_texture(semi);
    if (semi) gr_set_semi_transparency(1, 0);
    using clock = std::chrono::steady_clock;
    double best = 0;
    for (int trial = 0; trial < 5; ++trial) {
        long passes = 0;
        const auto start = clock::now();
        double elapsed = 0;
        do {
            for (int i = 0; i < n; ++i) draw(i);
            ++passes;
            elapsed = std::chrono::duration<double>(clock::now() - start).count();
        } while (elapsed < seconds / 5);
        best = std::max(best, double(pixels) * double(passes) / elapsed / 1e6);
    }
    reset_state();
    std::printf("%-34s %9.1f Mpixel/s  %6.2fx  (%.0f pixels per primitive, %.2f M a second)\n",
                name, best, best / kConsoleMpix, double(pixels) / n, best * n / double(pixels));
    return best / kConsoleMpix;
}

}  // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (argc > 2 && argv[2][0]) g_filter = argv[2];
    const int only_size = argc > 3 ? std::atoi(argv[3]) : 0;
    gr_set_backend(0);
    gr_init(g_bench_vram);
    gr_set_scale(1);
    std::printf("software rasteriser at scale %d, console fill rate %.2f Mpixel/s = 1.00x\n",
                gr_scale(), kConsoleMpix);

    double worst = 1e9, worst_wide = 1e9;
    std::string worst_name, worst_wide_name;
    for (int size : {64, 32, 16}) {
        if (only_size && size != only_size) continue;
        const bool fill_bound = size >= 32;
        auto note = [&](const std::string &name, double ratio, bool wide) {
            double &slowest = wide ? worst_wide : worst;
            if (!fill_bound || ratio >= slowest) return;
            slowest = ratio;
            (wide ? worst_wide_name : worst_name) =
                name + " at " + std::to_string(size) + "x" + std::to_string(size);
        };
        const int n = 2048 * 1024 / (size * size) + 256;
        const auto tris = make_tris(n, size, 1234u + unsigned(size));
        const auto rects = make_rects(n, size, 99u + unsigned(size));
        std::printf("-- primitives of about %dx%d pixels%s --\n", size, size,
                    fill_bound ? "" : " (per-primitive bound, not in the verdict)");
        auto flat = [&](int i) {
            const Tri &t = tris[size_t(i)];
            gr_draw_flat_triangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], t.c[0]);
        };
        auto tri_cover = [&](int i) {
            const Tri &t = tris[size_t(i)];
            gr_draw_flat_triangle(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], 0x7FFF);
            return Box{std::min({t.x[0], t.x[1], t.x[2]}), std::min({t.y[0], t.y[1], t.y[2]}),
                       std::max({t.x[0], t.x[1], t.x[2]}), std::max({t.y[0], t.y[1], t.y[2]})};
        };
        auto rect_cover = [&](int i) {
            const Rect &r = rects[size_t(i)];
            gr_draw_flat_rect(r.x, r.y, r.w, r.h, 0x7FFF);
            return Box{r.x, r.y, r.x + r.w - 1, r.y + r.h - 1};
        };
        auto gouraud = [&](int i) {
            const Tri &t = tris[size_t(i)];
            gr_draw_gouraud_triangle(t.x[0], t.y[0], t.c[0], t.x[1], t.y[1], t.c[1], t.x[2],
                                     t.y[2], t.c[2]);
        };
        auto textured = [&](int i) {
            const Tri &t = tris[size_t(i)];
            gr_draw_textured_triangle(t.x[0], t.y[0], t.u[0], t.v[0], t.x[1], t.y[1], t.u[1],
                                      t.v[1], t.x[2], t.y[2], t.u[2], t.v[2], kClutX, kClutY,
                                      kPage4);
        };
        auto shaded_textured = [&](int i) {
            const Tri &t = tris[size_t(i)];
            gr_draw_shaded_textured_triangle(t.x[0], t.y[0], t.u[0], t.v[0], t.c24[0], t.x[1],
                                             t.y[1], t.u[1], t.v[1], t.c24[1], t.x[2], t.y[2],
                                             t.u[2], t.v[2], t.c24[2], kClutX, kClutY, kPage4, 0);
        };
        auto flat_rect = [&](int i) {
            const Rect &r = rects[size_t(i)];
            gr_draw_flat_rect(r.x, r.y, r.w, r.h, r.c);
        };
        auto tex_rect = [&](int i) {
            const Rect &r = rects[size_t(i)];
            gr_draw_textured_rect(r.x, r.y, r.w, r.h, r.u, r.v, kClutX, kClutY, kPage4);
        };
        auto measure = [&](const char *name, const std::function<void(int)> &draw,
                           const std::function<Box(int)> &cover, bool semi, bool counted = true) {
            for (Ws w : kWsVariants) {
                const std::string label = std::string(name) + ws_suffix(w);
                ws_enter(w);
                const double ratio = run_class(label.c_str(), n, draw, cover, semi, seconds);
                ws_leave();
                if (counted && w == Ws::Plain) note(label, ratio, false);
                if (counted && w == Ws::NativeWide) note(label, ratio, true);
            }
        };
        measure("flat triangles", flat, tri_cover, false);
        measure("Gouraud triangles", gouraud, tri_cover, false);
        measure("textured 4-bit CLUT triangles", textured, tri_cover, false);
        measure("semi-transparent textured tris", textured, tri_cover, true);
        measure("shaded textured 4-bit triangles", shaded_textured, tri_cover, false, false);
        measure("flat rectangles", flat_rect, rect_cover, false);
        measure("textured 4-bit CLUT rectangles", tex_rect, rect_cover, false);
        measure("semi-transparent textured rects", tex_rect, rect_cover, true);
    }
    if (!worst_name.empty())
        std::printf("slowest fill rate: %s, %.2fx the console (target 5x)\n",
                    worst_name.c_str(), worst);
    if (!worst_wide_name.empty())
        std::printf("slowest native-wide fill rate: %s, %.2fx the console (target 2.5x)\n",
                    worst_wide_name.c_str(), worst_wide);
    return 0;
}
