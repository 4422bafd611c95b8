// The OpenGL drawing tests' world: a real context (llvmpipe through SDL's
// offscreen driver, as in tests/gl-context) at a chosen internal scale, a
// CPU copy of VRAM handed to the renderer, the renderer's backend table for
// scenes to call, and scenes played on the software backend with its own
// VRAM and on the OpenGL backend.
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

// The renderer's own table.
inline GpuRenderBackend gl_table() { return *gl_backend_get(); }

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
