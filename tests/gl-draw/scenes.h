// The differential scenes: tables of backend-slot calls (state slots,
// textures and CLUTs through vram_transfer_in, draws), each with the class
// its VRAM must meet against the software backend's.
//
// Textures live in the lower half of VRAM (pages at y 256), drawing in the
// upper left quarter, so no scene samples what it draws. Texels keep bit
// 15 clear unless a scene says otherwise: the GPU copy carries a texel's
// bit 15 into the written word, as the console does, while the software
// rasteriser never copies it, so such scenes leave bit 15 out of the
// comparison (and repeat with mask setting on, where both set it).
#pragma once

#include <random>
#include <string>
#include <vector>

#include "draw_world.h"

namespace gl_draw_test {

// TwoStep holds Gouraud shading: the software rasteriser truncates its
// edge colours and then its span colours, each toward zero, so a shaded
// word can lie up to two steps from the GPU's linear interpolation.
enum class Class { Exact, OneStep, TwoStep, EdgeOnly };

struct SceneCase {
    std::string name;
    Class cls;
    uint16_t ignore;  // 0x8000: the texels' bit 15 reaches only the GPU copy
    Scene scene;
};

// Texture pages: 4-bit at (640, 256), 8-bit at (768, 256), 15-bit at
// (512, 256); CLUTs of 16 entries at (0, 480) and 256 at (0, 490).
constexpr uint16_t kPage4 = 10 | 1 << 4 | 0 << 7;
constexpr uint16_t kPage8 = 12 | 1 << 4 | 1 << 7;
constexpr uint16_t kPage15 = 8 | 1 << 4 | 2 << 7;
constexpr int kClut4X = 0, kClut4Y = 480, kClut8X = 0, kClut8Y = 490;

// Texel words: random colours, one in eight transparent; bit 15 on one in
// two when asked.
inline uint16_t texel(std::mt19937 &rng, bool bit15) {
    if (rng() % 8 == 0) return 0;
    uint16_t w = uint16_t(rng() & 0x7FFF);
    if (w == 0) w = 1;
    if (bit15 && rng() % 2) w |= 0x8000;
    return w;
}

inline void put_textures(const GpuRenderBackend &b, bool bit15, unsigned seed = 84) {
    std::mt19937 rng(seed);
    std::vector<uint16_t> words(128 * 64);
    for (uint16_t &w : words) w = uint16_t(rng());  // indices
    b.vram_transfer_in(640, 256, 64, 64, words.data());
    b.vram_transfer_in(768, 256, 128, 64, words.data());
    for (uint16_t &w : words) w = texel(rng, bit15);
    b.vram_transfer_in(512, 256, 128, 64, words.data());
    std::vector<uint16_t> clut(256);
    for (uint16_t &w : clut) w = texel(rng, bit15);
    b.vram_transfer_in(kClut4X, kClut4Y, 16, 1, clut.data());
    b.vram_transfer_in(kClut8X, kClut8Y, 256, 1, clut.data());
}

// A square as two textured triangles mapping texels 1:1. Squares stay
// within 21 pixels: across wider spans the software rasteriser's float
// span parameter (w · fl(k / w) just below k) can truncate to the texel
// before the one that lies under the pixel.
inline void tex_square(const GpuRenderBackend &b, int x, int y, int n, int u, int v, int clut_x, int clut_y,
                       uint16_t page) {
    b.draw_textured_triangle(x, y, u, v, x + n, y, u + n, v, x, y + n, u, v + n, uint16_t(clut_x),
                             uint16_t(clut_y), page);
    b.draw_textured_triangle(x + n, y, u + n, v, x, y + n, u, v + n, x + n, y + n, u + n, v + n,
                             uint16_t(clut_x), uint16_t(clut_y), page);
}

inline void page_sprites(const GpuRenderBackend &b, int x, int y) {
    b.draw_textured_rect(x, y, 48, 40, 3, 5, kClut4X, kClut4Y, kPage4);
    b.draw_textured_rect(x + 60, y, 48, 40, 7, 2, kClut8X, kClut8Y, kPage8);
    b.draw_textured_rect(x + 120, y, 48, 40, 9, 1, 0, 0, kPage15);
    tex_square(b, x, y + 50, 20, 2, 3, kClut4X, kClut4Y, kPage4);
    tex_square(b, x + 60, y + 50, 20, 5, 6, kClut8X, kClut8Y, kPage8);
    tex_square(b, x + 120, y + 50, 20, 1, 9, 0, 0, kPage15);
    tex_square(b, x + 30, y + 50, 16, 40, 30, kClut4X, kClut4Y, kPage4);
    tex_square(b, x + 90, y + 50, 16, 60, 20, kClut8X, kClut8Y, kPage8);
    tex_square(b, x + 150, y + 50, 16, 100, 40, 0, 0, kPage15);
}

inline std::vector<SceneCase> scene_table() {
    std::vector<SceneCase> t;
    t.push_back({"flat triangles and rectangles", Class::Exact, 0,
                 [](const GpuRenderBackend &b) { flat_shapes(b, 10, 10); }});
    t.push_back({"raw sprites and 1:1 triangles of each depth", Class::Exact, 0, [](const GpuRenderBackend &b) {
                     put_textures(b, false);
                     b.set_color_modulation(128, 128, 128, 1);
                     page_sprites(b, 10, 10);
                     // Through a texture window, and across the page's 256th texel.
                     b.set_texture_window(0x1E | 0x1C << 5 | 0x0A << 10 | 0x05u << 15);
                     page_sprites(b, 200, 10);
                     b.set_texture_window(0);
                     b.draw_textured_rect(10, 160, 100, 20, 200, 3, 0, 0, kPage15);
                 }});
    t.push_back({"transparent texels, mask setting on", Class::Exact, 0, [](const GpuRenderBackend &b) {
                     std::vector<uint16_t> chequer(32 * 32);
                     for (int i = 0; i < 32 * 32; ++i) chequer[size_t(i)] = ((i ^ (i / 32)) & 1) ? 0x8000 : 0x0000;
                     b.vram_transfer_in(512, 256, 32, 32, chequer.data());
                     b.set_color_modulation(128, 128, 128, 1);
                     b.set_mask_bits(1, 0);
                     b.draw_textured_rect(20, 20, 32, 32, 0, 0, 0, 0, kPage15);
                 }});
    t.push_back({"transparent texels", Class::Exact, 0x8000, [](const GpuRenderBackend &b) {
                     std::vector<uint16_t> chequer(32 * 32);
                     for (int i = 0; i < 32 * 32; ++i) chequer[size_t(i)] = ((i ^ (i / 32)) & 1) ? 0x8000 : 0x0000;
                     b.vram_transfer_in(512, 256, 32, 32, chequer.data());
                     b.set_color_modulation(128, 128, 128, 1);
                     b.draw_textured_rect(20, 20, 32, 32, 0, 0, 0, 0, kPage15);
                 }});
    t.push_back({"mask setting", Class::Exact, 0, [](const GpuRenderBackend &b) {
                     put_textures(b, false);
                     b.set_mask_bits(1, 0);
                     b.set_color_modulation(128, 128, 128, 1);
                     flat_shapes(b, 10, 10);
                     page_sprites(b, 300, 10);
                     b.draw_line(10, 250, 200, 250, 0x1F);
                 }});
    t.push_back({"mask checking", Class::Exact, 0, [](const GpuRenderBackend &b) {
                     put_textures(b, false);
                     std::vector<uint16_t> marked(128 * 128);
                     for (int i = 0; i < 128 * 128; ++i) marked[size_t(i)] = (i / 128) % 3 == 0 ? 0x8123 : 0x0456;
                     b.vram_transfer_in(0, 0, 128, 128, marked.data());
                     b.set_color_modulation(128, 128, 128, 1);
                     b.set_mask_bits(0, 1);
                     b.draw_flat_rect(5, 5, 60, 60, 0x7FFF);
                     b.draw_flat_triangle(70, 0, 120, 0, 70, 50, 0x001F);
                     b.draw_textured_rect(10, 70, 48, 40, 3, 5, kClut4X, kClut4Y, kPage4);
                     b.draw_line(0, 120, 127, 120, 0x03E0);
                     b.draw_line(100, 60, 100, 127, 0x03E0);
                     b.set_mask_bits(1, 1);
                     b.draw_flat_rect(64, 64, 40, 40, 0x3C0F);
                 }});
    t.push_back({"mirrored and unmirrored sprites, a triangle across 256", Class::Exact, 0,
                 [](const GpuRenderBackend &b) {
                     put_textures(b, false);
                     b.set_color_modulation(128, 128, 128, 1);
                     b.draw_textured_rect_scaled(10, 10, 16, 16, 15, 0, -1, 16, 0, 0, kPage15);
                     b.draw_textured_rect_scaled(40, 10, 16, 16, 0, 0, 16, 16, 0, 0, kPage15);
                     b.draw_textured_rect_scaled(70, 10, 16, 16, 0, 15, 16, -1, 0, 0, kPage15);
                     tex_square(b, 100, 10, 20, 246, 0, 0, 0, kPage15);
                 }});
    t.push_back({"horizontal, vertical and 45-degree lines", Class::Exact, 0, [](const GpuRenderBackend &b) {
                     b.draw_line(10, 10, 200, 10, 0x7C00);
                     b.draw_line(200, 14, 10, 14, 0x03E0);
                     b.draw_line(10, 20, 10, 200, 0x001F);
                     b.draw_line(14, 200, 14, 20, 0x7FFF);
                     b.draw_line(20, 20, 120, 120, 0x7C1F);
                     b.draw_line(220, 20, 120, 120, 0x03FF);
                     b.draw_line(300, 200, 200, 100, 0x7FE0);
                     b.draw_line(200, 200, 300, 100, 0x1111);
                     b.draw_line(320, 50, 320, 50, 0x2222);
                 }});
    t.push_back({"Gouraud triangles", Class::TwoStep, 0, [](const GpuRenderBackend &b) {
                     auto c = [](int x, int y) { return uint16_t((x / 8) | (y / 8) << 5 | ((x + y) / 16) << 10); };
                     const int tris[][6] = {{10, 10, 110, 10, 10, 110},     {120, 10, 220, 10, 220, 110},
                                            {10, 120, 10, 220, 110, 220},   {120, 120, 220, 220, 120, 220},
                                            {230, 10, 240, 20, 230, 30},    {250, 10, 250, 200, 300, 200}};
                     for (const auto &t : tris)
                         b.draw_gouraud_triangle(t[0], t[1], c(t[0], t[1]), t[2], t[3], c(t[2], t[3]), t[4], t[5],
                                                 c(t[4], t[5]));
                     b.draw_gouraud_triangle(300, 10, 0x7FFF, 400, 10, 0x0000, 400, 110, 0x4210);
                 }});
    // Colours rising from the first end point: the software line truncates
    // its steps toward zero, so falling ones may come out two steps off.
    t.push_back({"shaded lines", Class::OneStep, 0, [](const GpuRenderBackend &b) {
                     b.draw_shaded_line(10, 10, 0x0000, 300, 10, 0x7C1F);
                     b.draw_shaded_line(10, 20, 0x0421, 10, 250, 0x7FFF);
                     b.draw_shaded_line(20, 20, 0x0000, 220, 220, 0x7C1F);
                     b.draw_shaded_line(400, 20, 0x0000, 200, 220, 0x4321);
                     b.draw_shaded_line(450, 250, 0x0842, 450, 30, 0x3DEF);
                 }});
    t.push_back({"shaded lines, falling colours", Class::TwoStep, 0, [](const GpuRenderBackend &b) {
                     b.draw_shaded_line(10, 10, 0x7C1F, 300, 10, 0x0000);
                     b.draw_shaded_line(400, 20, 0x1234, 200, 220, 0x0021);
                 }});
    for (int mod : {64, 200}) {
        t.push_back({"modulation " + std::to_string(mod), Class::OneStep, 0, [mod](const GpuRenderBackend &b) {
                         put_textures(b, false);
                         b.set_color_modulation(mod, mod, mod, 0);
                         page_sprites(b, 10, 10);
                         b.draw_shaded_textured_triangle(250, 10, 0, 0, uint32_t(mod) * 0x010101u, 270, 10, 20, 0,
                                                         uint32_t(mod) * 0x010101u, 250, 30, 0, 20,
                                                         uint32_t(mod) * 0x010101u, 0, 0, kPage15, 0);
                     }});
    }
    for (int mode = 0; mode < 4; ++mode) {
        for (int maskset : {0, 1}) {
            const std::string m = std::to_string(mode) + (maskset ? ", mask setting on" : "");
            t.push_back({"flat blend mode " + m, Class::OneStep, 0, [mode, maskset](const GpuRenderBackend &b) {
                             b.draw_flat_rect(0, 0, 256, 128, 0x3DEF);
                             b.draw_flat_rect(0, 128, 256, 128, 0x14A5);
                             b.set_semi_transparency(1, mode);
                             b.set_mask_bits(maskset, 0);
                             flat_shapes(b, 10, 10);
                             b.draw_line(10, 240, 300, 240, 0x7FFF);
                             b.draw_line(300, 20, 400, 120, 0x1CE7);
                         }});
            t.push_back({"textured blend mode " + m, Class::OneStep, uint16_t(maskset ? 0 : 0x8000),
                         [mode, maskset](const GpuRenderBackend &b) {
                             put_textures(b, true);
                             b.draw_flat_rect(0, 0, 512, 256, 0x3DEF);
                             b.set_semi_transparency(1, mode);
                             b.set_mask_bits(maskset, 0);
                             b.set_color_modulation(128, 128, 128, 1);
                             page_sprites(b, 10, 10);
                             b.set_color_modulation(128, 128, 128, 0);
                             page_sprites(b, 200, 10);
                         }});
        }
    }
    t.push_back({"random triangles", Class::EdgeOnly, 0, [](const GpuRenderBackend &b) {
                     std::mt19937 rng(1984);
                     for (int i = 0; i < 100; ++i) {
                         int c[6];
                         for (int k = 0; k < 6; ++k) c[k] = int(rng() % (k % 2 ? 240 : 320));
                         b.draw_flat_triangle(c[0], c[1], c[2], c[3], c[4], c[5], uint16_t(rng() & 0x7FFF));
                     }
                 }});
    return t;
}

}  // namespace gl_draw_test
