// The GPU, renderer and ring commands through the server's dispatch in a
// test world (the software backend, no OpenGL context): the status word
// peeked without counting a poll, the reply keys, the shaded-quad capture
// fed by the real GP0 processor, the VRAM peek and its edge, the GP0 ring's
// answers, the GP1 trace before and after the stores exist (both walk
// directions, the frame window, the wrapped ring), the present ring filled
// by the test, the dispatch tail, the starvation stub and the latency
// ring, and OpenGL's read-outs answering that the pipeline is down.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/fntrace.h"
#include "debug/debug_stores.h"
#include "gpu/gpu.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_vram_dirty.h"
#include "host/present_ring.h"
#include "tests/debug-devices/devices_world.h"

namespace {

using devices_world::ask_all;

// Upper case and zero padding matter, because the result is compared as text with the replies:
// 0x1F becomes "0x0000001F".
std::string hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

// Each test starts from a reset world with a freshly initialised GPU. Tests that write the trace
// counters directly put them back themselves at their end.
class GpuWorld : public ::testing::Test {
protected:
    void SetUp() override {
        devices_world::reset_all();
        gpu_init();
        gpu_reset_state(1);
    }
};

TEST_F(GpuWorld, StateIsPeekedWithoutAPoll) {
    gpu_write_gp1(0x08000001u);  // 320 wide display mode
    // Sets bits 0, 2 and 9 of the draw mode, which the status word mirrors, so the compared text
    // carries bits set through both ports.
    gpu_write_gp0(0xE1000000u | (1u << 9) | 5u);
    gpustat_poll_count = 123;
    for (int i = 0; i < 3; ++i) {
        const JsonValue v = ask_all("{\"cmd\":\"gpu_state\",\"id\":2}");
        // The order of these checks matters. The request must leave the count at 123; the direct
        // read in the next comparison then counts as a poll and raises it to 124, which shows that
        // the counter is live. The count is put back for the next pass.
        EXPECT_EQ(gpustat_poll_count, 123u);
        EXPECT_EQ(v["gpustat"].text, hex8(gpu_read_gpustat()));
        EXPECT_EQ(gpustat_poll_count, 124u);
        gpustat_poll_count = 123;
    }
    const JsonValue v = ask_all("{\"cmd\":\"gpu_state\"}");
    // Vectors compare element by element, so adding, renaming or moving a reply field fails here
    // as surely as dropping one.
    const std::vector<std::string> keys = {
        "id", "ok", "display_x", "display_y", "width", "height", "screen_offset_y", "depth", "depth24", "disabled",
        "h_display", "v_display", "hres1", "hres2", "gpustat", "gp0_writes", "gp0_nop", "gp0_fill", "gp0_draw",
        "gp0_env", "gp0_copy", "draw_area", "draw_offset", "vertical_split", "ws"};
    EXPECT_EQ(v.keys, keys);
    // The display mode word sent above has bit 4 clear, which selects 15-bit colour.
    EXPECT_EQ(v["depth"].number, 15);
    // Compared with the processor's own counter, not a fixed number, so the test holds however
    // many words the setup sends.
    EXPECT_EQ(v["gp0_writes"].number, double(gpu_get_gp0_count()));
    const std::vector<std::string> ws = {
        "configured", "active", "game_mode", "present_native_43", "x_margin", "activation_margin", "squash", "mode",
        "nw_extra", "view_anchor", "view_left", "view_right", "view_shift", "view_padding", "bg2d_generations",
        "cur_frame", "last_tag_frame", "last_3d_frame", "gte_verts", "last_world3d_frame", "ovh_prims",
        "last_ovh_frame", "auto_ui", "aspect_cone", "terrain_angle"};
    EXPECT_EQ(v["ws"].keys, ws);
    EXPECT_EQ(v["ws"]["aspect_cone"]["queue_highwater"].items.size(), 3u);
    EXPECT_EQ(v["vertical_split"].keys, (std::vector<std::string>{"active", "left_age", "right_age"}));
}

TEST_F(GpuWorld, OpcodesAscending) {
    const unsigned sent[] = {0xE1, 0xE3, 0xE4, 0xE5, 0x02};
    // Baselines for the two opcodes checked at the end, so that the test does not need the
    // counters to start at zero. Index 0 belongs to 0xE1 and index 1 to 0x02.
    const uint32_t before[] = {gpu_get_opcode_count(0xE1), gpu_get_opcode_count(0x02)};
    gpu_write_gp0(0xE1000000u);
    // The fill is complete only after three words; the two that follow are its parameters, so the
    // count of 0x02 rises by one for the whole packet.
    gpu_write_gp0(0x02000000u);  // fill: colour, position, size
    gpu_write_gp0(0x00000000u);
    gpu_write_gp0(0x00100010u);
    const JsonValue v = ask_all("{\"cmd\":\"gpu_opcodes\"}");
    ASSERT_EQ(v["opcodes"].kind, JsonValue::kObject);
    // Built by walking the opcodes upwards and skipping zero counts, so the comparison of the key
    // lists proves both the ascending order and that unused opcodes are left out.
    std::vector<std::string> expected;
    for (unsigned op = 0; op < 256; ++op)
        if (gpu_get_opcode_count(op)) {
            char k[8];
            std::snprintf(k, sizeof k, "0x%02X", op);
            expected.push_back(k);
            EXPECT_EQ(v["opcodes"][k].number, gpu_get_opcode_count(op));
        }
    EXPECT_EQ(v["opcodes"].keys, expected);
    EXPECT_EQ(v["opcodes"]["0x02"].number, before[1] + 1);
    EXPECT_EQ(v["opcodes"]["0xE1"].number, before[0] + 1);
    (void)sent;
}

TEST_F(GpuWorld, ShadedQuadCaptureStaysUntilRearmed) {
    // The area has to hold the whole quad once the offset is added: its furthest corner, (50, 44),
    // lands at (55, 51), well inside (319, 239).
    gpu_write_gp0(0xE3000000u);                          // area from (0, 0)
    gpu_write_gp0(0xE4000000u | (239u << 10) | 319u);    // to (319, 239)
    // The Y offset starts at bit 11, above the 11 bits of X.
    gpu_write_gp0(0xE5000000u | (7u << 11) | 5u);        // offset (5, 7)
    // Arming comes before the quad is sent, since the capture takes what is drawn afterwards.
    EXPECT_TRUE(ask_all("{\"cmd\":\"capture_quads\"}")["ok"].boolean);
    const uint32_t colours[4] = {0x102030u, 0x405060u, 0x708090u, 0xA0B0C0u};
    const int xs[4] = {10, 50, 10, 50}, ys[4] = {10, 12, 40, 44};
    gpu_write_gp0(0x38000000u | colours[0]);
    // A shaded quad is eight words. The command word already carries the first colour in its low
    // 24 bits, so a colour word precedes only vertices 1 to 3. Each vertex word has Y in its upper
    // half and X in its lower.
    for (int k = 0; k < 4; ++k) {
        if (k) gpu_write_gp0(colours[k]);
        gpu_write_gp0(uint32_t(ys[k]) << 16 | uint32_t(xs[k]));
    }
    const JsonValue first = ask_all("{\"cmd\":\"get_quads\"}");
    ASSERT_EQ(first["count"].number, 1);
    ASSERT_EQ(first["quads"].items.size(), 1u);
    const JsonValue &q = first["quads"][0];
    ASSERT_EQ(q["v"].items.size(), 8u);
    for (int k = 0; k < 4; ++k) {
        // The vertices come back as one flat list of x, y pairs with the drawing offset applied:
        // vertex 1, sent as (50, 12), is found at indexes 2 and 3 as 55 and 19.
        EXPECT_EQ(q["v"][size_t(2 * k)].number, xs[k] + 5);
        EXPECT_EQ(q["v"][size_t(2 * k + 1)].number, ys[k] + 7);
        char c[16];
        // Six digits, without the command byte: the first word 0x38102030 is reported as
        // "0x102030".
        std::snprintf(c, sizeof c, "0x%06X", colours[k]);
        EXPECT_EQ(q["c"][size_t(k)].text, c);
    }
    // The capture ended: a quad now is not kept, and the same quads return.
    gpu_write_gp0(0x38000000u);
    // This quad has the same corners but is black throughout, so the colour comparison below is
    // what tells it from the first one: corner 3 must still read 0xA0B0C0.
    for (int k = 0; k < 4; ++k) {
        if (k) gpu_write_gp0(0);
        gpu_write_gp0(uint32_t(ys[k]) << 16 | uint32_t(xs[k]));
    }
    const JsonValue second = ask_all("{\"cmd\":\"get_quads\"}");
    EXPECT_EQ(second["count"].number, 1);
    EXPECT_EQ(second["quads"][0]["v"][0].number, q["v"][0].number);
    EXPECT_EQ(second["quads"][0]["c"][3].text, q["c"][3].text);
    // Arming again also drops the kept quads, which is why the count is 0 before anything new is
    // drawn.
    ask_all("{\"cmd\":\"capture_quads\"}");
    EXPECT_EQ(ask_all("{\"cmd\":\"get_quads\"}")["count"].number, 0);
}

TEST_F(GpuWorld, VramPeekAndItsEdges) {
    // Upload two pixels at (1020, 3) and (1021, 3).
    gpu_write_gp0(0xA0000000u);
    // Position, then size, each with the vertical value in the upper half: two pixels wide, one
    // high. The single data word holds both pixels, the left one in its low half, so 0x0021 goes
    // to x 1020 and 0x0022 to x 1021.
    gpu_write_gp0((3u << 16) | 1020u);
    gpu_write_gp0((1u << 16) | 2u);
    gpu_write_gp0(0x00220021u);
    JsonValue v = ask_all("{\"cmd\":\"vram_peek\",\"x\":1020,\"y\":3,\"w\":8}");
    // Four digits a pixel. The first literal is x 1020 to 1023, where the last two were not
    // written; the second is the four columns past the right edge at 1024, which read as zero
    // instead of wrapping to x 0. The height was not given and counts as 1.
    EXPECT_EQ(v["hex"].text, "0021002200000000" "0000000000000000");
    EXPECT_EQ(v.keys, (std::vector<std::string>{"id", "ok", "x", "y", "w", "h", "hex"}));
    v = ask_all("{\"cmd\":\"vram_peek\",\"x\":1021,\"y\":2,\"w\":1,\"h\":3}");
    // One column over rows 2, 3 and 4, given row by row, so the pixel of row 3 sits in the middle.
    EXPECT_EQ(v["hex"].text, "000000220000");
    // A position left of VRAM is accepted and reads as zero, and a height of 0 is raised to 1.
    v = ask_all("{\"cmd\":\"vram_peek\",\"x\":-1,\"y\":3,\"w\":2,\"h\":0}");
    EXPECT_EQ(v["h"].number, 1);
    EXPECT_EQ(v["hex"].text, "00000000");
    // Both sides are cut to 128, which bounds the reply at 128 * 128 * 4 = 65536 digits.
    v = ask_all("{\"cmd\":\"vram_peek\",\"w\":500,\"h\":500}");
    EXPECT_EQ(v["w"].number, 128);
    EXPECT_EQ(v["hex"].text.size(), 128u * 128u * 4u);
    EXPECT_EQ(ask_all("{\"cmd\":\"vram_peek\"}")["hex"].text.size(), 32u);
}

TEST_F(GpuWorld, Gp0RingAnswers) {
    JsonValue v = ask_all("{\"cmd\":\"gpu_ring_stats\"}");
    EXPECT_EQ(v.keys, (std::vector<std::string>{"id", "ok", "total", "capacity", "max_words", "oldest_frame",
                                                "newest_frame"}));
    EXPECT_EQ(v["max_words"].number, 12);
    EXPECT_EQ(v["total"].number, 0);
    // An absent, a negative and a non-numeric frame share one error. A valid frame with no
    // records, asked for below, gets an empty list instead.
    for (const char *line : {"{\"cmd\":\"gpu_frame_dump\"}", "{\"cmd\":\"gpu_frame_dump\",\"frame\":-1}",
                             "{\"cmd\":\"gpu_frame_dump\",\"frame\":\"x\"}"}) {
        v = ask_all(line);
        EXPECT_FALSE(v["ok"].boolean) << line;
        EXPECT_EQ(v["error"].text, "missing frame") << line;
    }
    v = ask_all("{\"cmd\":\"gpu_frame_dump\",\"frame\":4}");
    EXPECT_EQ(v["count"].number, 0);
    EXPECT_TRUE(v["entries"].items.empty());
}

TEST_F(GpuWorld, Gp1TraceWalks) {
    // The error can be seen only while the trace pointer is null, so this part is skipped if the
    // stores already exist. The allocation is asserted because the code below writes through the
    // pointer.
    if (!s_gp1_trace) {
        const JsonValue v = ask_all("{\"cmd\":\"gp1_dump\"}");
        EXPECT_FALSE(v["ok"].boolean);
        EXPECT_EQ(v["error"].text, "gp1 trace not initialized");
        ASSERT_EQ(debug_stores_allocate_late(), 1);
    }
    JsonValue v = ask_all("{\"cmd\":\"gp1_dump\"}");
    EXPECT_EQ(v.keys, (std::vector<std::string>{"id", "ok", "total", "available", "entries", "emitted"}));
    EXPECT_EQ(v["available"].number, 0);
    EXPECT_EQ(v["emitted"].number, 0);
    // Ten records, frame = seq.
    for (uint64_t s = 0; s < 10; ++s) {
        DebugGp1Record &r = s_gp1_trace[s];
        r = DebugGp1Record{};
        r.seq = s;
        r.val = 0x08000000u + uint32_t(s);
        r.frame = uint32_t(s);
    }
    // The records count only once both counters move: the sequence is the total ever written, the
    // head the next slot to write. They are equal until the ring wraps.
    s_gp1_trace_seq = 10;
    s_gp1_trace_head = 10;
    struct Case {
        std::string keys;
        std::vector<double> seqs;
    };
    // With frame equal to seq, the expected lists can be read straight off the window. Both ends
    // are inclusive, so 3 to 5 gives three records; newest reverses the walk; a count of 0 is
    // taken as 1; and a window starting at 10 lies past the last record, 9.
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {",\"frame_lo\":3,\"frame_hi\":5", {3, 4, 5}},
        {",\"frame_lo\":3,\"frame_hi\":5,\"newest\":1", {5, 4, 3}},
        {",\"newest\":1,\"count\":2", {9, 8}},
        {",\"count\":0", {0}},
        {",\"frame_lo\":10", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        v = ask_all("{\"cmd\":\"gp1_dump\"" + c.keys + "}");
        EXPECT_EQ(v["total"].number, 10);
        EXPECT_EQ(v["available"].number, 10);
        // Asserted because the loop below indexes the entries by the expected size.
        ASSERT_EQ(v["entries"].items.size(), c.seqs.size());
        EXPECT_EQ(v["emitted"].number, double(c.seqs.size()));
        for (size_t k = 0; k < c.seqs.size(); ++k) {
            EXPECT_EQ(v["entries"][k]["seq"].number, c.seqs[k]);
            EXPECT_EQ(v["entries"][k]["val"].text, hex8(0x08000000u + uint32_t(c.seqs[k])));
        }
    }
    // Here v is still the reply to the last case, so this shows that an empty result is an empty
    // array, not a missing value.
    EXPECT_EQ(v["entries"].kind, JsonValue::kArray);
    // Wrapped: the oldest sits at the write head.
    const uint64_t total = DEBUG_GP1_RECORDS + 5;
    // Writes seq 5 up to capacity + 4, one per slot. The last five wrap into slots 0 to 4, leaving
    // seq 5, the oldest, in slot 5, where the head is set below.
    for (uint64_t s = total - DEBUG_GP1_RECORDS; s < total; ++s) {
        DebugGp1Record &r = s_gp1_trace[s % DEBUG_GP1_RECORDS];
        r.seq = s;
        r.frame = 7;
    }
    s_gp1_trace_seq = total;
    s_gp1_trace_head = uint32_t(total % DEBUG_GP1_RECORDS);
    v = ask_all("{\"cmd\":\"gp1_dump\",\"count\":3}");
    // The total keeps growing past the capacity, but no more records than the ring holds are
    // available.
    EXPECT_EQ(v["available"].number, DEBUG_GP1_RECORDS);
    ASSERT_EQ(v["entries"].items.size(), 3u);
    EXPECT_EQ(v["entries"][0]["seq"].number, 5);
    EXPECT_EQ(v["entries"][2]["seq"].number, 7);
    v = ask_all("{\"cmd\":\"gp1_dump\",\"count\":2,\"newest\":1}");
    EXPECT_EQ(v["entries"][0]["seq"].number, double(total - 1));
    EXPECT_EQ(v["entries"][1]["seq"].number, double(total - 2));
    // Back to an empty trace, the state that the first checks of this test rely on.
    s_gp1_trace_seq = 0;
    s_gp1_trace_head = 0;
}

TEST_F(GpuWorld, PresentRingWindow) {
    // The ring may already hold presents, so sequence numbers are checked relative to this total.
    const uint64_t before = present_ring_total();
    // More commits than the 4096 events a reply may hold, so the ring's limit comes into play.
    for (int i = 0; i < 5000; ++i) present_ring_commit(PRESENT_KIND_FIT43, 320, 240, 320);
    JsonValue v = ask_all("{\"cmd\":\"present_ring\",\"n\":0}");
    EXPECT_EQ(v["total"].number, double(before + 5000));
    // A count of 0 still returns one event, the newest. Its first element is the sequence number,
    // counted from 0, hence before + 4999.
    ASSERT_EQ(v["events"].items.size(), 1u);
    const JsonValue &e = v["events"][0];
    ASSERT_EQ(e.items.size(), 13u);
    EXPECT_EQ(e[0].number, double(before + 4999));
    EXPECT_EQ(e[2].text, "native43");
    EXPECT_EQ(e[3].number, 320);
    EXPECT_EQ(e[4].number, 320);
    EXPECT_EQ(e[5].number, 240);
    EXPECT_EQ(e[8].number, 0);
    v = ask_all("{\"cmd\":\"present_ring\",\"n\":5000}");
    // A range, not an exact size: the reply must be nearly full but never above 4096. The events
    // run oldest first, so the newest is at the back.
    EXPECT_LE(v["events"].items.size(), 4096u);
    EXPECT_GT(v["events"].items.size(), 4000u);
    EXPECT_EQ(v["events"].items.back()[0].number, double(before + 4999));
    EXPECT_EQ(ask_all("{\"cmd\":\"present_ring\",\"n\":-3}")["events"].items.size(), 1u);
    EXPECT_EQ(ask_all("{\"cmd\":\"present_ring\"}")["events"].items.size(), 300u);
}

TEST_F(GpuWorld, DispatchTailAndStarvation) {
    const uint64_t saved = g_disp_tail_seq;
    g_disp_tail_seq = 0;
    JsonValue v = ask_all("{\"cmd\":\"disp_ring\"}");
    EXPECT_EQ(v["total"].number, 0);
    EXPECT_TRUE(v["entries"].items.empty());
    for (uint64_t s = 0; s < 200; ++s) {
        // Masking picks the slot, which needs a power-of-two ring size. Cycle and target are
        // derived from the sequence, so a reply entry can be traced to its record: 197 must show
        // cycle 1197.
        g_disp_tail[s & (FNTRACE_DISP_TAIL - 1)] = FntraceDispatchTail{1000 + s, 0x80010000u + uint32_t(s), 0, 0};
        g_disp_tail_seq = s + 1;
    }
    v = ask_all("{\"cmd\":\"disp_ring\",\"count\":3}");
    ASSERT_EQ(v["entries"].items.size(), 3u);
    EXPECT_EQ(v["entries"][0]["seq"].number, 197);
    EXPECT_EQ(v["entries"][0]["cycle"].number, 1197);
    EXPECT_EQ(v["entries"][2]["target"].text, hex8(0x80010000u + 199));
    // Only 200 records were written, so a request for 1000 shows the cap of 128.
    EXPECT_EQ(ask_all("{\"cmd\":\"disp_ring\",\"count\":1000}")["entries"].items.size(), 128u);
    g_disp_tail_seq = saved;

    v = ask_all("{\"cmd\":\"starv_ring\",\"kind\":2}");
    EXPECT_EQ(v.keys, (std::vector<std::string>{"id", "ok", "total", "returned", "entries"}));
    EXPECT_EQ(v["total"].number, 0);
    EXPECT_EQ(v["returned"].number, 0);
    EXPECT_TRUE(v["entries"].items.empty());
}

TEST_F(GpuWorld, LatencyRing) {
    // Only the shape of the reply is checked: frames appears when raw is set and is left out
    // otherwise.
    JsonValue v = ask_all("{\"cmd\":\"latency\",\"raw\":1,\"count\":5}");
    EXPECT_TRUE(v["ok"].boolean);
    EXPECT_EQ(v["summary"].kind, JsonValue::kObject);
    EXPECT_EQ(v["frames"].kind, JsonValue::kArray);
    v = ask_all("{\"cmd\":\"latency\"}");
    EXPECT_FALSE(v.has("frames"));
}

TEST_F(GpuWorld, OpenGlReadOutsWithoutThePipeline) {
    struct Case {
        std::string line, error;
    };
    // The peek gives the same message for an inactive pipeline and a bad rectangle, so its three
    // cases cannot be told apart here. The dump needs a path before anything else, so it reports
    // that instead.
    const Case cases[] = {
        {"{\"cmd\":\"gl_fbo_peek\"}", "GL pipeline inactive or rect out of range"},
        {"{\"cmd\":\"gl_fbo_peek\",\"x\":1020,\"w\":8}", "GL pipeline inactive or rect out of range"},
        {"{\"cmd\":\"gl_fbo_peek\",\"x\":-1}", "GL pipeline inactive or rect out of range"},
        {"{\"cmd\":\"gl_vram_diff\"}", "GL pipeline inactive"},
        {"{\"cmd\":\"frame_perf\"}", "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)"},
        {"{\"cmd\":\"render_pass_dump\"}", "missing path"},
    };
    for (const Case &c : cases) {
        const JsonValue v = ask_all(c.line);
        EXPECT_FALSE(v["ok"].boolean) << c.line;
        EXPECT_EQ(v["error"].text, c.error) << c.line;
    }
    // The order matters because the mode persists: 7 is not taken up, 2 is, the bare request reads
    // 2 back, and the final 0 restores the switch.
    EXPECT_EQ(ask_all("{\"cmd\":\"gl_ws_ablate\",\"mode\":7}")["mode"].number, 0);
    EXPECT_EQ(ask_all("{\"cmd\":\"gl_ws_ablate\",\"mode\":2}")["mode"].number, 2);
    EXPECT_EQ(ask_all("{\"cmd\":\"gl_ws_ablate\"}")["mode"].number, 2);
    EXPECT_EQ(ask_all("{\"cmd\":\"gl_ws_ablate\",\"mode\":0}")["mode"].number, 0);
    JsonValue v = ask_all("{\"cmd\":\"render_pass_refuse\"}");
    // Without an argument the request turns the refusal on; the explicit 0 below turns it off
    // again.
    EXPECT_EQ(v["on"].number, 1);
    EXPECT_NE(v["status"].number, 0);
    EXPECT_EQ(ask_all("{\"cmd\":\"render_pass_refuse\",\"on\":0}")["on"].number, 0);
    v = ask_all("{\"cmd\":\"gl_coh_ring\",\"frame_min\":5}");
    EXPECT_EQ(v["events"].kind, JsonValue::kArray);
    v = ask_all("{\"cmd\":\"gl_present_ring\"}");
    EXPECT_TRUE(v.has("now_ms"));
    v = ask_all("{\"cmd\":\"video_info\"}");
    EXPECT_EQ(v["backend"].text, "software");
    EXPECT_EQ(v["gl"].number, 0);
    const std::vector<std::string> video = {
        "id", "ok", "backend", "preset", "reference_lines", "requested_scale", "effective_scale", "internal_lines",
        "gl", "gl_max_dim", "gl_max_scale", "gl_clamp_reason", "gl_alloc_retries", "gl_budget_mib", "fbo_w", "fbo_h",
        "hidpi_window", "window_w", "window_h", "drawable_w", "drawable_h", "display_x", "display_y", "display_w",
        "display_h", "hr_scale", "windowed", "hires_window_x", "hires_window_w", "hires_fbo_w", "hires_fbo_h",
        "hires_window_grows", "hires_window_tiles", "hires_window_mib"};
    EXPECT_EQ(v.keys, video);
    v = ask_all("{\"cmd\":\"gl_interp\"}");
    EXPECT_EQ(v.keys, (std::vector<std::string>{"id", "ok", "enabled", "suspended", "history", "host_hz",
                                                "target_hz", "swaps", "source", "flip_period", "captures",
                                                "duplicates"}));
    v = ask_all("{\"cmd\":\"render_pass_stats\"}");
    // 21 from the host's record, 10 from the renderer's, then 5 more.
    ASSERT_EQ(v.keys.size(), 2u + 21u + 10u + 5u);
    // The id and ok keys take indexes 0 and 1, so the host's keys span 2 to 22, the renderer's 23
    // to 32 and the rest 33 to 37. Checking the first and last key of the groups catches a field
    // moved from one to another.
    EXPECT_EQ(v.keys[2], "plans");
    EXPECT_EQ(v.keys[22], "disabled");
    EXPECT_EQ(v.keys[23], "promotions");
    EXPECT_EQ(v.keys[32], "frame_images");
    EXPECT_EQ(v.keys[36], "status");
    EXPECT_EQ(v.keys[37], "backups_reused");
    EXPECT_EQ(v["dropped"].keys.size(), 6u);
    EXPECT_EQ(ask_all("{\"cmd\":\"vk_perf\",\"count\":10}")["vk_perf"].kind, JsonValue::kArray);
}

}  // namespace
