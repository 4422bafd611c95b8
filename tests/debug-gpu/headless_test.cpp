// The video, geometry and GPU commands in psx-headless runs held at their
// end by --debug-linger-ms: mdec_video (the decoder record, its empty
// trace, the FMV settings), gte_rtps (the GTE registers against the words
// the program stored to its mailbox, with and without a game
// configuration), gpu_ot with the status-poll vblank hack (gpu_state
// requests change nothing the run does), gpu_prims (the VRAM peek and the
// GP0 command bytes) and a presenting run on SDL's offscreen driver (the
// present ring, the dispatch tail, the starvation stub, the latency ring).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug-picture/served_run.h"
#include "tests/support/tool_run.h"

namespace {

using served_run::ask;
using served_run::cmd;
using served_run::guest;
using served_run::ServedRun;
using served_run::start_served;

uint32_t hex_word(const JsonValue &v) { return uint32_t(std::strtoul(v.text.c_str(), nullptr, 16)); }

// A guest kit program run to its exit (at most `frames` frames), or for
// all of them when frames_on (it has finished drawing long before), the
// server lingering afterwards.
ServedRun run_to_end(const ScratchDir &dir, const std::string &program, const std::string &more = "",
                     const std::string &env = "", int frames = 600, bool frames_on = false) {
    ServedRun run = start_served(dir,
                                 "--exe " + shell_word(guest(program + ".exe")) +
                                     (frames_on ? "" : "--until-exit ") + "--frames " + std::to_string(frames) +
                                     " --debug-linger-ms 120000 " + more,
                                 env);
    EXPECT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    if (run.child) {
        EXPECT_TRUE(served_run::wait_for_run_end(run, 240)) << dir.read("out.txt") << dir.read("err.txt");
    }
    return run;
}

// The summary line's value of key (cycles=...).
std::string summary_value(const std::string &out, const std::string &key) {
    const size_t s = out.find("summary: ");
    if (s == std::string::npos) return "";
    const size_t k = out.find(key + "=", s);
    if (k == std::string::npos) return "";
    const size_t b = k + key.size() + 1;
    return out.substr(b, out.find_first_of(" \n", b) - b);
}

TEST(GpuHeadless, MdecVideoDecoderRecord) {
    ScratchDir dir("debug_gpu_mdec");
    ASSERT_TRUE(dir.ok());
    ServedRun run = run_to_end(dir, "mdec_video");
    ASSERT_TRUE(run.child);
    const JsonValue s = ask(run, cmd("mdec_state"));
    const std::vector<std::string> keys = {
        "id", "ok", "command", "expected_halfwords", "input_count", "output_size", "output_pos", "output_depth",
        "output_signed", "output_bit15", "busy", "input_full", "enable_dma_in", "enable_dma_out", "last_status",
        "decode_macroblocks", "decode_blocks", "decode_stop_reason", "decode_input_pos", "decode_input_end",
        "dma_in_words", "dma_out_words", "dma_read_underflows", "trace_total"};
    EXPECT_EQ(s.keys, keys);
    EXPECT_EQ(s["decode_macroblocks"].number, 15) << "the last command's column";
    EXPECT_EQ(s["trace_total"].number, 0);
    const JsonValue f = ask(run, cmd("fmv_state"));
    EXPECT_EQ(f["mdec_decode_count"].number, 20) << "one decode per column";
    EXPECT_EQ(f["mdec_decode_macroblocks"].number, 15);
    EXPECT_EQ(f["config_path"].text, "(null)");
    const JsonValue t = ask(run, cmd("mdec_trace", "\"seq_lo\":0"));
    EXPECT_EQ(t["total"].number, 0);
    EXPECT_TRUE(t["entries"].items.empty());
    EXPECT_EQ(t["emitted"].number, 0);
}

// The GTE registers after one RTPS, as the program left them in its mailbox:
// SXY2, SZ3, FLAG, MAC1..MAC3, IR1, IR2, MAC0.
void expect_rtps_registers(const ServedRun &run) {
    const JsonValue box = ask(run, cmd("mem_words", "\"addr\":\"0x801FFF20\",\"count\":9"));
    ASSERT_EQ(box["words"].items.size(), 9u);
    const JsonValue g = ask(run, cmd("gte_state"));
    ASSERT_TRUE(g["ok"].boolean) << g["error"].text;
    const int data_regs[] = {14, 19, -1, 25, 26, 27, 9, 10, 24};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const uint32_t want = hex_word(box["words"][size_t(i)]);
        if (data_regs[i] < 0) EXPECT_EQ(hex_word(g["gte_ctrl"][31]), want);
        else EXPECT_EQ(hex_word(g["gte_data"][size_t(data_regs[i])]), want);
    }
    EXPECT_NE(hex_word(box["words"][0]), 0u) << "a projected point";
}

TEST(GpuHeadless, GteRegistersRingsAndCorrections) {
    ScratchDir dir("debug_gpu_gte");
    ASSERT_TRUE(dir.ok());
    {
        ServedRun run = run_to_end(dir, "gte_rtps");
        ASSERT_TRUE(run.child);
        expect_rtps_registers(run);
        for (const char *c : {"gte_ring_dump", "gte_intpl_dump", "gte_latch_dump"}) {
            const JsonValue v = ask(run, cmd(c));
            EXPECT_EQ(v[std::string(c) == "gte_latch_dump" ? "latch_total" : "total"].number, 0) << c;
            EXPECT_TRUE(v["entries"].items.empty()) << c;
        }
        EXPECT_EQ(ask(run, cmd("gte_intpl_dump", "\"offset\":-5"))["offset"].number, 0);
        EXPECT_TRUE(ask(run, cmd("gte_frame_stats"))["frames"].items.empty());
        EXPECT_TRUE(ask(run, cmd("geom_correction"))["ok"].boolean);
        EXPECT_EQ(ask(run, cmd("fmv_state"))["config_path"].text, "(null)");
        EXPECT_EQ(ask(run, cmd("pgxp", "\"tolerance\":\"0.25\""))["tolerance"].text, "0.250");
        EXPECT_EQ(ask(run, cmd("pgxp", "\"tolerance\":\"q7\""))["tolerance"].text, "0.250");
        run.child->stop(SIGKILL, 5);
    }
    // A game configuration whose path needs escaping.
    const std::string toml = dir.file("con\"fig\\game.toml");
    std::ofstream(toml) << "[game]\nname = \"gte probe\"\nexe = \"" << guest("gte_rtps.exe")
                        << "\"\n\n[recompiler]\nseeds = \"seeds.toml\"\n";
    ScratchDir dir2("debug_gpu_gte_config");
    ServedRun run = run_to_end(dir2, "gte_rtps", "--game-config " + shell_word(toml));
    ASSERT_TRUE(run.child);
    EXPECT_EQ(ask(run, cmd("fmv_state"))["config_path"].text, toml);
    expect_rtps_registers(run);
}

// The poll-hack runs' length: a third of it in the sanitizer builds, which
// run the machine several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kPollRunFrames = 800;
#else
constexpr int kPollRunFrames = 2400;
#endif

TEST(GpuHeadless, StateRequestsLeaveThePollHackAlone) {
    // The same run twice: once asked gpu_state 2,000 times while it runs
    // and 2,000 times more once it has ended (no vblank then restarts the
    // status-poll count, so counted reads would reach the hack's 1,000th).
    std::string cycles[2], raised[2], pending[2];
    for (int pass = 0; pass < 2; ++pass) {
        ScratchDir dir(pass ? "debug_gpu_poll_asked" : "debug_gpu_poll_quiet");
        ASSERT_TRUE(dir.ok());
        ServedRun run = start_served(dir,
                                     "--exe " + shell_word(guest("gpu_ot.exe")) + "--frames " +
                                         std::to_string(kPollRunFrames) + " --debug-linger-ms 120000",
                                     "PSX_POLLHACK_VBLANK=1 ");
        ASSERT_TRUE(run.child) << dir.read("out.txt");
        if (pass) {
            for (int i = 0; i < 2000; ++i) ASSERT_TRUE(ask(run, cmd("gpu_state"))["ok"].boolean);
        }
        ASSERT_TRUE(served_run::wait_for_run_end(run, 240)) << dir.read("out.txt") << dir.read("err.txt");
        if (pass) {
            for (int i = 0; i < 2000; ++i) ASSERT_TRUE(ask(run, cmd("gpu_state"))["ok"].boolean);
        }
        cycles[pass] = summary_value(dir.read("out.txt"), "cycles");
        raised[pass] = ask(run, cmd("vblank_rate"))["pollhack_raise"].text;
        pending[pass] = ask(run, cmd("irq_state"))["i_stat"].text;
        ASSERT_FALSE(cycles[pass].empty()) << dir.read("out.txt");
    }
    EXPECT_EQ(cycles[1], cycles[0]);
    EXPECT_EQ(raised[1], raised[0]);
    EXPECT_EQ(pending[1], pending[0]);
}

TEST(GpuHeadless, PrimsVramAndOpcodes) {
    ScratchDir dir("debug_gpu_prims");
    ASSERT_TRUE(dir.ok());
    ServedRun run = run_to_end(dir, "gpu_prims");
    ASSERT_TRUE(run.child);
    // The texture's first texel pair: (u + 1) | (v + 1) << 5.
    EXPECT_EQ(ask(run, cmd("vram_peek", "\"x\":512,\"y\":0,\"w\":2"))["hex"].text, "00210022");
    const std::string edge = ask(run, cmd("vram_peek", "\"x\":1020,\"w\":8"))["hex"].text;
    ASSERT_EQ(edge.size(), 32u);
    EXPECT_EQ(edge.substr(16), "0000000000000000");
    const JsonValue ops = ask(run, cmd("gpu_opcodes"))["opcodes"];
    // Fill, flat and shaded triangles and quads, the rectangles and the
    // dot, the textured rectangle and triangle, lines, the copy, the upload
    // and the environment words.
    for (const char *op : {"0x02", "0x20", "0x28", "0x30", "0x38", "0x60", "0x68", "0x40", "0x80", "0xA0", "0xE1",
                           "0xE3", "0xE4", "0xE5"})
        EXPECT_GE(ops[op].number, 1) << op;
    for (size_t i = 1; i < ops.keys.size(); ++i) EXPECT_LT(ops.keys[i - 1], ops.keys[i]);
    EXPECT_FALSE(ops.has("0xFF"));
}

TEST(GpuHeadless, PresentingRunRings) {
    ScratchDir dir("debug_gpu_rings");
    ASSERT_TRUE(dir.ok());
    ServedRun run = run_to_end(dir, "gpu_prims", "--present --window 320x240", "SDL_VIDEO_DRIVER=offscreen ", 120, true);
    ASSERT_TRUE(run.child);
    JsonValue v = ask(run, cmd("present_ring", "\"n\":0"));
    ASSERT_EQ(v["events"].items.size(), 1u);
    EXPECT_GT(v["total"].number, 10);
    v = ask(run, cmd("present_ring", "\"n\":5000"));
    EXPECT_LE(v["events"].items.size(), 4096u);
    EXPECT_EQ(v["events"].items.size(), size_t(v["total"].number < 4096 ? v["total"].number : 4096));
    for (const JsonValue &e : v["events"].items) {
        ASSERT_EQ(e.items.size(), 13u);
        if (e[4].number == 320 && e[5].number == 240) {
            EXPECT_EQ(e[2].text, "native43");
        }
    }
    EXPECT_EQ(v["events"].items.back()[2].text, "native43");

    // The newest dispatch targets: the program's text (its header's range)
    // or the BIOS (kernel RAM or ROM).
    std::ifstream exe(guest("gpu_prims.exe"), std::ios::binary);
    std::vector<char> head(0x800);
    exe.read(head.data(), std::streamsize(head.size()));
    uint32_t t_addr = 0, t_size = 0;
    std::memcpy(&t_addr, head.data() + 0x18, 4);
    std::memcpy(&t_size, head.data() + 0x1C, 4);
    v = ask(run, cmd("disp_ring", "\"count\":16"));
    EXPECT_GT(v["total"].number, 0);
    ASSERT_FALSE(v["entries"].items.empty());
    for (const JsonValue &e : v["entries"].items) {
        const uint32_t target = hex_word(e["target"]);
        const uint32_t phys = target & 0x1FFFFFFFu;
        const bool text = (target & 0x1FFFFFFFu) >= (t_addr & 0x1FFFFFFFu) &&
                          (target & 0x1FFFFFFFu) < (t_addr & 0x1FFFFFFFu) + t_size;
        const bool bios = phys < 0x10000u || (phys >= 0x1FC00000u && phys < 0x1FC80000u);
        EXPECT_TRUE(text || bios) << e["target"].text;
    }
    v = ask(run, cmd("starv_ring"));
    EXPECT_EQ(v["total"].number, 0);
    EXPECT_EQ(v["returned"].number, 0);
    v = ask(run, cmd("latency", "\"raw\":1"));
    EXPECT_EQ(v["summary"].kind, JsonValue::kObject);
    EXPECT_EQ(v["frames"].kind, JsonValue::kArray);
}

}  // namespace
