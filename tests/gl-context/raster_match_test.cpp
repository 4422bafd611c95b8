// The textured program against the software rasteriser: a 256x256 texture
// page of each depth with its CLUT (random words, some of them 0),
// drawn as a 1:1 sprite once plain and once through a texture window, then
// packed, equals word for word what the software rasteriser draws.
//
// The texels keep bit 15 clear: the GPU copy carries a texel's bit 15 into
// the mask bit, while the software rasteriser never copies it into VRAM.
#include <random>

#include "gpu/gpu_sw_renderer.h"
#include "shader_world.h"

namespace {

using namespace gl_test;

constexpr int kDstX = 512, kDstY = 0;
constexpr int kClutX = 512, kClutY = 400;
// Window: mask x 0x1E, mask y 0x1C, offset x 0x0A, offset y 0x05.
constexpr uint32_t kWindow = 0x1E | 0x1C << 5 | 0x0A << 10 | 0x05u << 15;

class GlMatchesSoftware : public ShaderWorld {};

TEST_F(GlMatchesSoftware, ATexturePageOfEachDepthDrawsTheSameWords) {
    std::mt19937 rng(83);
    auto colour = [&rng]() -> uint16_t { return rng() % 16 == 0 ? 0 : uint16_t(rng() & 0x7FFF); };
    for (int depth = 0; depth < 3; ++depth) {
        const int page_words = depth == 0 ? 64 : depth == 1 ? 128 : 256;
        std::fill(vram.begin(), vram.end(), 0);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < page_words; ++x) at(x, y) = depth == 2 ? colour() : uint16_t(rng());
        for (int i = 0; i < 256; ++i) at(kClutX + i, kClutY) = colour();
        upload_vram();
        for (bool windowed : {false, true}) {
            SCOPED_TRACE(std::string("depth ") + std::to_string(depth) + (windowed ? ", windowed" : ""));
            std::vector<uint16_t> soft = vram;
            sw_renderer_init(soft.data());
            sw_set_color_modulation(128, 128, 128, 0);
            sw_set_texture_window(windowed ? kWindow : 0);
            sw_draw_textured_rect(kDstX, kDstY, 256, 256, 0, 0, kClutX, kClutY, uint16_t(depth << 7));

            clear_target(0, 0, 0, 0);
            Sprite s;
            s.x = kDstX;
            s.y = kDstY;
            s.w = s.h = 256;
            s.uw = s.vh = 256;
            s.depth = depth;
            s.clut_x = kClutX;
            s.clut_y = kClutY;
            s.raw = 0;
            TexUniforms u;
            if (windowed) u.twin = {0x1E, 0x1C, 0x0A, 0x05};
            draw(sprite_vertices(s), u);
            const std::vector<uint16_t> gpu = pack(kDstX, kDstY, 256, 256);
            int differing = 0, drawn = 0;
            for (int y = 0; y < 256; ++y) {
                for (int x = 0; x < 256; ++x) {
                    const uint16_t want = soft[size_t(kDstY + y) * 1024 + size_t(kDstX + x)];
                    const uint16_t got = gpu[size_t(y) * 256 + size_t(x)];
                    drawn += want != 0;
                    if (got != want && differing++ < 5)
                        ADD_FAILURE() << x << "," << y << ": " << std::hex << got << " != " << want;
                }
            }
            EXPECT_EQ(differing, 0);
            EXPECT_GT(drawn, 256 * 256 / 2) << "most texels are opaque";
        }
    }
    sw_renderer_init(nullptr);
}

}  // namespace
