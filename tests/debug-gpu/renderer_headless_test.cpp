// The renderer commands on real renderers: psx-headless --renderer opengl
// at scale 2 (SDL's offscreen driver, Mesa's llvmpipe) after gpu_prims'
// frames, the CPU copy brought up to date by dump_buffer: the GPU copy
// against the CPU copy, the raw framebuffer peek against the VRAM peek and
// its refusal, the ablation switch, the coherence ring's frame filter, the
// render-pass refusal, the empty timing aggregate and the scale report;
// then --renderer vulkan under lavapipe in a window of the tests' X
// server: the present timings and the backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/debug-picture/served_run.h"
#include "tests/support/tool_run.h"
#include "tests/support/xvfb_display.h"

namespace {

using served_run::ask;
using served_run::cmd;
using served_run::guest;
using served_run::ServedRun;
using served_run::start_served;

// The driver manifest handed to the Vulkan loader, so that the test runs on the software driver
// whatever GPU the machine has.
constexpr const char *kLavapipe = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// Runs 60 presented frames and returns once the run has ended, with the server still lingering to
// answer. The env text goes before the command and needs its trailing space. A failed start is
// recorded without stopping the test, so callers must assert the child before asking anything.
ServedRun run_prims(const ScratchDir &dir, const std::string &renderer, const std::string &env) {
    ServedRun run = start_served(dir,
                                 "--exe " + shell_word(guest("gpu_prims.exe")) + "--frames 60 " +
                                     renderer + " --present --window 320x240 --debug-linger-ms 120000",
                                 env);
    EXPECT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    if (run.child) {
        EXPECT_TRUE(served_run::wait_for_run_end(run, 240)) << dir.read("out.txt") << dir.read("err.txt");
    }
    return run;
}

TEST(RendererHeadless, OpenGlReadOuts) {
    ScratchDir dir("debug_gpu_gl");
    ASSERT_TRUE(dir.ok());
    ServedRun run = run_prims(dir, "--renderer opengl --scale 2", "SDL_VIDEO_DRIVER=offscreen ");
    ASSERT_TRUE(run.child);
    JsonValue v = ask(run, cmd("video_info"));
    EXPECT_EQ(v["backend"].text, "opengl");
    EXPECT_EQ(v["effective_scale"].number, 2);
    EXPECT_EQ(v["gl"].number, 1);
    // At scale 2 a display of 240 lines is rendered with 480.
    EXPECT_EQ(v["internal_lines"].number, v["display_h"].number * 2);

    // Has to precede the comparisons: both the diff and the VRAM peeks below read the CPU copy
    // that this refreshes.
    ASSERT_TRUE(ask(run, cmd("dump_buffer", served_run::path_key(dir.file("b.png"))))["ok"].boolean);
    v = ask(run, cmd("gl_vram_diff"));
    ASSERT_TRUE(v["ok"].boolean) << v["error"].text;
    EXPECT_EQ(v["mismatches"].number, 0);
    ASSERT_EQ(v["bbox"].items.size(), 4u);
    // With no mismatch the box stays inverted, its minima at the VRAM size of 1024 by 512 and its
    // maxima at -1.
    EXPECT_EQ(v["bbox"][0].number, 1024);
    EXPECT_EQ(v["bbox"][1].number, 512);
    EXPECT_EQ(v["bbox"][2].number, -1);
    EXPECT_EQ(v["bbox"][3].number, -1);
    EXPECT_TRUE(v["samples_xy_fbo_cpu"].items.empty());

    // Rectangles over the primitives, the texture and the copy.
    for (const char *rect : {"\"x\":0,\"y\":0,\"w\":128,\"h\":4", "\"x\":250,\"y\":10,\"w\":40,\"h\":3",
                             "\"x\":512,\"y\":0,\"w\":16,\"h\":16", "\"x\":600,\"y\":0,\"w\":16,\"h\":8"}) {
        // Although the framebuffer is scaled by 2, both peeks take the same rectangle in VRAM
        // pixels and must give identical text. The widest one is 128, the limit at which vram_peek
        // would shorten its answer.
        const JsonValue fbo = ask(run, cmd("gl_fbo_peek", rect));
        ASSERT_TRUE(fbo["ok"].boolean) << rect << " " << fbo["error"].text;
        EXPECT_EQ(fbo["hex"].text, ask(run, cmd("vram_peek", rect))["hex"].text) << rect;
        EXPECT_EQ(fbo["pending"].items.size(), 5u);
        EXPECT_EQ(fbo["pack"].items.size(), 5u);
    }
    // Each rectangle leaves VRAM by one side: 1020 + 8 passes 1024, 511 + 2 passes 512, and -1 is
    // left of it. Where vram_peek fills with zeros, this command refuses.
    for (const char *rect : {"\"x\":1020,\"w\":8", "\"y\":511,\"h\":2", "\"x\":-1"}) {
        v = ask(run, cmd("gl_fbo_peek", rect));
        EXPECT_FALSE(v["ok"].boolean) << rect;
        EXPECT_EQ(v["error"].text, "GL pipeline inactive or rect out of range") << rect;
    }
    EXPECT_EQ(ask(run, cmd("gl_ws_ablate", "\"mode\":7"))["mode"].number, 0);

    const JsonValue all = ask(run, cmd("gl_coh_ring", "\"n\":8192"));
    ASSERT_FALSE(all["events"].items.empty());
    // The highest frame is searched for instead of taken from the last event, so the filter check
    // does not depend on the order of the ring.
    double newest_frame = 0;
    for (const JsonValue &e : all["events"].items) {
        ASSERT_EQ(e.items.size(), 7u);
        EXPECT_NE(e[2].text, "?");
        if (e[1].number > newest_frame) newest_frame = e[1].number;
    }
    // One frame past the newest must filter out every event, while the total still counts them
    // all. The run has ended, so the total is not expected to move between the two requests.
    v = ask(run, cmd("gl_coh_ring", "\"frame_min\":" + std::to_string(int(newest_frame) + 1)));
    EXPECT_TRUE(v["events"].items.empty());
    EXPECT_EQ(v["total"].number, all["total"].number);
    v = ask(run, cmd("gl_present_ring", "\"n\":5"));
    EXPECT_TRUE(v.has("now_ms"));
    EXPECT_GE(v["total"].number, 1);
    // A ring with fewer than five presents returns what it has: a total of 3 gives three events.
    EXPECT_EQ(v["events"].items.size(), size_t(v["total"].number < 5 ? v["total"].number : 5));
    for (const JsonValue &e : v["events"].items) {
        ASSERT_EQ(e.items.size(), 9u);
        EXPECT_EQ(e[4].items.size(), 4u);
        EXPECT_EQ(e[8].items.size(), 4u);
    }

    v = ask(run, cmd("render_pass_refuse"));
    EXPECT_EQ(v["on"].number, 1);
    EXPECT_NE(v["status"].number, 0);
    // A live pipeline that has presented frames still has no timing samples here, so the refusal
    // is the same as without OpenGL.
    v = ask(run, cmd("frame_perf"));
    EXPECT_FALSE(v["ok"].boolean);
    EXPECT_EQ(v["error"].text, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
    EXPECT_TRUE(ask(run, cmd("gl_interp"))["ok"].boolean);
    EXPECT_TRUE(ask(run, cmd("render_pass_stats"))["ok"].boolean);
}

TEST(RendererHeadless, VulkanPresentTimings) {
    std::string why;
    // The display must be up before the child starts, since its window is opened through SDL's x11
    // driver.
    ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
    ScratchDir dir("debug_gpu_vk");
    ASSERT_TRUE(dir.ok());
    // The loader knows the manifest setting under a newer and an older name; giving both covers
    // either kind of loader.
    const std::string env = std::string("SDL_VIDEO_DRIVER=x11 VK_DRIVER_FILES=") + kLavapipe +
                            " VK_ICD_FILENAMES=" + kLavapipe + " ";
    ServedRun run = run_prims(dir, "--renderer vulkan", env);
    ASSERT_TRUE(run.child);
    EXPECT_EQ(ask(run, cmd("video_info"))["backend"].text, "vulkan");
    const JsonValue v = ask(run, cmd("vk_perf", "\"count\":10"));
    ASSERT_EQ(v["vk_perf"].kind, JsonValue::kArray);
    EXPECT_LE(v["vk_perf"].items.size(), 10u);
    // Together with the bound above, between one and ten entries: at least one present must have
    // been timed. This also keeps the key check below from passing on an empty list.
    EXPECT_FALSE(v["vk_perf"].items.empty());
    // The keys are compared in order for each entry, so a new timing field has to be added here at
    // its place in the reply.
    const std::vector<std::string> keys = {"f",    "qpc",  "wait_us", "acquire_us", "present_us", "alloc",
                                           "alloc_kb", "oneshot", "submit", "sync", "pack", "blit",
                                           "upload", "copy", "geo",  "tex",     "wide",       "wclr"};
    for (const JsonValue &e : v["vk_perf"].items) EXPECT_EQ(e.keys, keys);
}

}  // namespace
