// The guest program guest/mdec_video plays one encoded 320 x 240 frame
// through DMA channels 0 and 1 and uploads its macroblocks to VRAM; the
// runner's VRAM picture must equal the model's decode of the same streams
// (the build's mdec_video_frame.bin), run translated and with --interp.
#include <gtest/gtest.h>

#include <string>

#include "mdec_frame_file.h"
#include "mdec_reference.h"
#include "tests/support/png15.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

struct Runner {
    const char *name;
    std::string program;
    const char *options;
};

void PrintTo(const Runner &c, std::ostream *os) { *os << c.name; }

class MdecGuestVideo : public ::testing::TestWithParam<Runner> {};

// The frame as the model decodes it, in 15-bit pixels (bit 15 clear).
std::vector<uint16_t> model_frame(const MdecFrameFile &f) {
    mdec_ref::Tables t = mdec_ref::start_tables();
    mdec_ref::load_quant(t, f.quant.data(), true);
    mdec_ref::load_matrix(t, f.matrix.data());
    std::vector<uint16_t> frame(f.columns * 16 * f.rows * 16);
    const uint32_t width = f.columns * 16;
    for (uint32_t c = 0; c < f.columns; ++c) {
        const std::vector<uint16_t> h = f.column_halfwords(c);
        const mdec_ref::Decode d = mdec_ref::decode(t, 0x38000000u | f.column_words[c], h);
        EXPECT_EQ(d.macroblocks, f.rows) << "column " << c;
        for (uint32_t i = 0; i + 1 < d.out.size() && i / 512 < f.rows; i += 2) {
            const uint32_t mb = i / 512, p = (i % 512) / 2;
            const uint32_t x = c * 16 + p % 16, y = mb * 16 + p / 16;
            frame[y * width + x] = uint16_t(d.out[i] | d.out[i + 1] << 8);
        }
    }
    return frame;
}

TEST_P(MdecGuestVideo, VramHoldsTheDecodedFrame) {
    MdecFrameFile f;
    ASSERT_TRUE(f.load(PSX_MDEC_FRAME)) << PSX_MDEC_FRAME;
    ASSERT_EQ(f.columns, 20u);
    ASSERT_EQ(f.rows, 15u);
    const std::vector<uint16_t> want = model_frame(f);

    ScratchDir dir("mdec_video");
    ASSERT_TRUE(dir.ok());
    const std::string exe = std::string(PSX_GUEST_DIR) + "/mdec_video.exe";
    ToolRun r = run_tool(GetParam().program, std::string(GetParam().options) + " --exe " + shell_word(exe) +
                                                 "--until-tty 'mdec_video done' --vram-png " +
                                                 shell_word(dir.file("vram.png")));
    ASSERT_EQ(r.status, 0) << r.output;
    Png15 vram;
    ASSERT_TRUE(vram.load(dir.file("vram.png")));
    int differing = 0, coloured = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint16_t w = want[size_t(y) * 320 + x] & 0x7FFF;
            if (vram.at(x, y) != w && differing++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
            coloured += w != 0;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(coloured, 60000) << "the frame is a picture";
    // Outside the frame VRAM stays as the GPU left it.
    EXPECT_EQ(vram.at(320, 0), 0);
    EXPECT_EQ(vram.at(0, 240), 0);
}

INSTANTIATE_TEST_SUITE_P(Runners, MdecGuestVideo,
                         ::testing::Values(Runner{"translated", PSX_HEADLESS_MDEC_VIDEO, ""},
                                           Runner{"interpreted", PSX_HEADLESS_MDEC_VIDEO, "--interp"}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
