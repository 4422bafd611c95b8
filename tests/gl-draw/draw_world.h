// The OpenGL drawing tests' world: a real context (llvmpipe through SDL's
// offscreen driver, as in tests/gl-context) at a chosen internal scale, a
// CPU copy of VRAM handed to the renderer, a backend table of the
// renderer's slots for scenes to call (the renderer's fill, copy and mask
// slots are not built yet: the test's own mask slot stands in), and scenes
// played on the software backend with its own VRAM and on the OpenGL
// backend.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gpu/gpu_render.h"
#include "gpu/gpu_sw_renderer.h"
#include "renderers/gl_renderer_debug.h"
#include "tests/gl-context/gl_world.h"
#include "tests/support/draw_scenes.h"
#include "tests/support/vram_compare.h"

namespace gl_draw_test {

using namespace glr;
using gl_test::GlWorld;

constexpr int kW = 1024, kH = 512;
constexpr uint16_t kBackground = 0x2108;  // red, green and blue 8

// The mask slot as the renderer will have it: both batches drawn under the
// bits they were made with, then the mirrors and the software side set.
inline void gl_set_mask_bits(int set, int check) {
    flush_flat_batch();
    flush_tex_batch();
    s_mask_set = set != 0;
    s_mask_check = check != 0;
    sw_set_mask_bits(set, check);
}

inline GpuRenderBackend gl_table() {
    GpuRenderBackend b = SW_BACKEND;
    b.name = "opengl";
    b.init = glb_init;
    b.set_scale = glb_set_scale;
    b.scale = glb_scale;
    b.set_texture_filter = glb_set_texture_filter;
    b.texture_filter = glb_texture_filter;
    b.set_semi_transparency = glb_set_semi_transparency;
    b.set_mask_bits = gl_set_mask_bits;
    b.set_texture_window = glb_set_texture_window;
    b.set_color_modulation = glb_set_color_modulation;
    b.set_precise_triangle = glb_set_precise_triangle;
    b.set_perspective_triangle = glb_set_perspective_triangle;
    b.fill_rect = nullptr;
    b.copy_rect = nullptr;
    b.draw_flat_triangle = glb_draw_flat_triangle;
    b.draw_gouraud_triangle = glb_draw_gouraud_triangle;
    b.draw_textured_triangle = glb_draw_textured_triangle;
    b.draw_shaded_textured_triangle = glb_draw_shaded_textured_triangle;
    b.draw_flat_rect = glb_draw_flat_rect;
    b.draw_textured_rect = glb_draw_textured_rect;
    b.draw_textured_rect_scaled = glb_draw_textured_rect_scaled;
    b.draw_line = glb_draw_line;
    b.draw_shaded_line = glb_draw_shaded_line;
    b.render_display = glb_render_display;
    b.render_display_hires = glb_render_display_hires;
    b.vram_write = glb_vram_write;
    b.vram_read = glb_vram_read;
    b.vram_transfer_in = glb_vram_transfer_in;
    b.vram_transfer_out = glb_vram_transfer_out;
    b.set_draw_area = glb_set_draw_area;
    b.get_draw_area = glb_get_draw_area;
    b.set_draw_offset = glb_set_draw_offset;
    return b;
}

using draw_scenes::flat_shapes;
using draw_scenes::reset_state;

using Scene = std::function<void(const GpuRenderBackend &)>;

// A context at the given scale (1 when 0); the renderer's CPU copy is vram.
class DrawWorld : public GlWorld {
protected:
    void start(int scale, int dual = 0) {
        glb_set_scale(scale);
        gl_renderer_set_cpu_auth_dual(dual);
        vram.assign(size_t(kW) * kH, kBackground);
        glb_init(vram.data());
        const gl_test::Init r = gl_test::init_context(window);
        ASSERT_EQ(r.result, 1) << r.out;
        ASSERT_EQ(s_hr_scale, scale);
        gl = gl_test::load_test_gl();
        gl_renderer_flush_cpu_uploads();
    }
    void TearDown() override {
        s_mask_set = s_mask_check = 0;
        GlWorld::TearDown();
        sw_renderer_init(nullptr);
    }

    // The scene on the software backend from a VRAM of `before`.
    std::vector<uint16_t> play_software(const Scene &scene, const std::vector<uint16_t> &before) {
        std::vector<uint16_t> soft = before;
        sw_renderer_init(soft.data());
        sw_renderer_set_scale(1);
        reset_state(SW_BACKEND);
        scene(SW_BACKEND);
        return soft;
    }

    // The scene on the renderer from a VRAM of `before` (restaged onto the
    // GPU copy first); the CPU copy is then made current.
    void play_gl(const Scene &scene, const std::vector<uint16_t> &before) {
        vram = before;
        glb_init(vram.data());
        gl_renderer_restage_vram_after_savestate();
        const GpuRenderBackend b = gl_table();
        reset_state(b);
        scene(b);
        gl_renderer_flush_cpu_uploads();
        gl_renderer_sync_cpu();
    }

    // The GPU copy of all of VRAM, packed.
    std::vector<uint16_t> gpu_copy() {
        std::vector<uint16_t> out(size_t(kW) * kH, 0);
        EXPECT_EQ(gl_renderer_fbo_peek(0, 0, kW, kH, out.data()), 1);
        return out;
    }

    // Coherence events of a kind since sequence number `from`.
    int events_since(uint64_t from, int kind, GlCoherenceEntry *last = nullptr) const {
        int n = 0;
        for (uint64_t s = from; s < s_coh_seq; ++s) {
            const GlCoherenceEntry &e = s_coh_ring[s & (kCoherenceRing - 1)];
            if (e.kind != kind) continue;
            ++n;
            if (last) *last = e;
        }
        return n;
    }

    std::vector<uint16_t> vram;
    gl_test::TestGl gl;
};

}  // namespace gl_draw_test
