// psx-headless at 4x through OpenGL with the high-resolution window engaged
// (PSX_GL_MAX_DIM=2048, VRAM at 1x, the displayed columns in a tile)
// against the same run on the full VRAM surface: gpu_prims, gpu_modes and
// the demo at frame 120. The screenshots differ on primitive edges only,
// on at most 0.5 % of the pixels, besides what a program drew before its
// first present: a tile starts from the 1x surface, so that shows as the
// 1x run shows it until it is drawn again. VRAM read back from the 1x surface meets
// the drawing classes against the software run; box-averaged to 1x, the
// window's shot meets the picture tolerance against the software run.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/guest_program_regions.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/vram_classes.h"

namespace {

constexpr int kW = 320, kH = 240, kScale = 4;

// gpu_prims and gpu_modes draw their whole scene before their first
// present, so their tile shows it as the 1x surface holds it; the demo
// draws every frame, so its tile shows 4x detail.
struct Program {
    const char *name;
    bool demo;
};
const Program kPrograms[] = {{"gpu_prims", false}, {"gpu_modes", false}, {"demo", true}};

struct RunOut {
    std::string output;
    std::vector<uint16_t> vram;  // 1024 x 512 words
    std::vector<uint8_t> shot;   // RGB, rows top-down
    int shot_w = 0, shot_h = 0;
    int step(int x, int y, int c) const { return shot[(size_t(y) * size_t(shot_w) + size_t(x)) * 3 + c] >> 3; }
};

RunOut run(ScratchDir &dir, const Program &p, const std::string &tag, const std::string &args,
           const std::string &env) {
    const std::string raw = dir.file(tag + ".raw"), png = dir.file(tag + ".png");
    const std::string what = p.demo ? "--disc " + shell_word(std::string(PSX_GUEST_DIR) + "/disc/demo.cue") +
                                          "--frames 120 "
                                    : "--exe " + shell_word(std::string(PSX_GUEST_DIR) + "/" + p.name + ".exe") +
                                          "--until-tty '" + p.name + " done' ";
    const bool present = args.find("--present") != std::string::npos;
    const ToolRun r = run_tool(p.demo ? PSX_HEADLESS_DEMO : PSX_HEADLESS,
                               what + args + " --vram-raw " + shell_word(raw) +
                                   (present ? " --screenshot " + shell_word(png) : std::string()),
                               "SDL_VIDEO_DRIVER=offscreen " + env);
    EXPECT_EQ(r.status, 0) << r.output;
    RunOut out;
    out.output = r.output;
    const std::vector<uint8_t> bytes = read_bytes(raw);
    out.vram.resize(bytes.size() / 2);
    for (size_t i = 0; i < out.vram.size(); ++i) out.vram[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    if (present) {
        int n = 0;
        unsigned char *px = stbi_load(png.c_str(), &out.shot_w, &out.shot_h, &n, 3);
        if (px) out.shot.assign(px, px + size_t(out.shot_w) * size_t(out.shot_h) * 3);
        stbi_image_free(px);
    }
    return out;
}

// Every pixel whose 5-bit steps differ between the shots either shows what
// the 1x run shows there (within a step; drawn before the tile existed)
// or lies within two pixels of an edge of the full-surface shot (its 5 x 5
// neighbourhood not uniform); at most 0.5 % of the pixels are edge
// differences.
testing::AssertionResult edges_only(const RunOut &full, const RunOut &win, const RunOut &one, bool redrawn) {
    if (full.shot_w != kW * kScale || full.shot_h != kH * kScale || win.shot_w != full.shot_w ||
        win.shot_h != full.shot_h)
        return testing::AssertionFailure() << "shot sizes " << full.shot_w << "x" << full.shot_h << " and "
                                           << win.shot_w << "x" << win.shot_h;
    if (one.shot_w != kW || one.shot_h != kH) return testing::AssertionFailure() << "no 1x shot";
    const int w = full.shot_w, h = full.shot_h;
    int differ = 0, detail = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool same = true, upscaled = true;
            for (int c = 0; c < 3; ++c) {
                same = same && full.step(x, y, c) == win.step(x, y, c);
                upscaled = upscaled && one.step(x / kScale, y / kScale, c) == full.step(x, y, c);
            }
            // Detail the 1x picture does not have, shown by the tile.
            detail += same && !upscaled;
            if (same) continue;
            bool as_1x = true;
            for (int c = 0; c < 3 && as_1x; ++c)
                as_1x = std::abs(one.step(x / kScale, y / kScale, c) - win.step(x, y, c)) <= 1;
            if (as_1x) continue;
            ++differ;
            bool edge = false;
            for (int j = -2; j <= 2 && !edge; ++j)
                for (int i = -2; i <= 2 && !edge; ++i) {
                    const int xx = std::clamp(x + i, 0, w - 1), yy = std::clamp(y + j, 0, h - 1);
                    for (int c = 0; c < 3; ++c) edge = edge || full.step(xx, yy, c) != full.step(x, y, c);
                }
            if (!edge) return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs off an edge";
        }
    if (differ * 1000 > 5 * w * h) return testing::AssertionFailure() << differ << " pixels differ";
    if (redrawn && detail < 1000) return testing::AssertionFailure() << "only " << detail << " pixels of 4x detail";
    return testing::AssertionSuccess() << detail << " pixels of detail";
}

// The shot box-averaged to 1x against VRAM's kW x kH area at (0, y0) in
// 5-bit steps: a mean difference of at most 0.5 steps and at most 5 % of
// the pixels more than 4 steps off.
double mean_difference(const RunOut &r, const std::vector<uint16_t> &vram, int y0, double *far_share) {
    double total = 0.0;
    int far = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint16_t word = vram[size_t(y0 + y) * 1024 + size_t(x)];
            const int want[3] = {word & 31, word >> 5 & 31, word >> 10 & 31};
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < kScale; ++j)
                    for (int i = 0; i < kScale; ++i) sum += r.step(x * kScale + i, y * kScale + j, c);
                const int d = std::abs(int(std::lround(double(sum) / (kScale * kScale))) - want[c]);
                total += d;
                worst = std::max(worst, d);
            }
            far += worst > 4;
        }
    *far_share = double(far) / double(kW * kH);
    return total / double(kW * kH * 3);
}

class HiresWindowRuns : public testing::TestWithParam<Program> {};

TEST_P(HiresWindowRuns, PicturesMatchTheFullSurface) {
    const Program p = GetParam();
    ScratchDir dir(std::string("gl_hires_runner_") + p.name);
    ASSERT_TRUE(dir.ok());
    const std::string args = "--renderer opengl --scale 4 --present --window 1280x960";
    const RunOut full = run(dir, p, "full", args, "");
    const RunOut win = run(dir, p, "window", args, "PSX_GL_MAX_DIM=2048 ");
    EXPECT_EQ(full.output.find("high-resolution window"), std::string::npos) << full.output;
    EXPECT_NE(win.output.find("tolvane: GL high-resolution window x=[0,320) at 4x"), std::string::npos)
        << win.output;
    const RunOut one = run(dir, p, "one", "--renderer opengl --present --window 320x240", "");
    EXPECT_TRUE(edges_only(full, win, one, p.demo));

    const RunOut soft = run(dir, p, "soft", "--renderer software", "");
    ASSERT_EQ(soft.vram.size(), 1024u * 512u);
    ASSERT_EQ(win.vram.size(), soft.vram.size());
    const std::vector<uint16_t> before(1024u * 512u, 0);
    EXPECT_EQ(vram_classes::picture_meets(guest_program_regions::opengl_regions(p.name), before.data(),
                                          soft.vram.data(), win.vram.data()),
              "")
        << "VRAM read back from the 1x surface";
    if (win.shot_w != kW * kScale || win.shot_h != kH * kScale) return;
    // The demo shows the buffer it finished: the closer of y 0 and 240.
    double far0 = 0.0, far240 = 0.0;
    const double at0 = mean_difference(win, soft.vram, 0, &far0);
    const double at240 = p.demo ? mean_difference(win, soft.vram, 240, &far240) : 1e9;
    const double mean = std::min(at0, at240), far = at0 <= at240 ? far0 : far240;
    EXPECT_LE(mean, 0.5);
    EXPECT_LE(far, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Programs, HiresWindowRuns, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program> &info) { return std::string(info.param.name); });

}  // namespace
