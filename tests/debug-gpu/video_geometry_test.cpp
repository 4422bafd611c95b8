// The MDEC, FMV, GTE and precise-geometry commands through the server's
// dispatch in a test world: the decoder record's keys, its trace filled by
// the test's appends (windows, raising, cuts, clearing), the host's FMV
// settings without a configuration, the GTE registers of a registered CPU
// and "no cpu" without one, the empty GTE rings, and the PGXP switches
// with the correction counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "devices/gte_ws.h"
#include "devices/mdec.h"
#include "devices/pgxp.h"
#include "gpu/gpu_vram_dirty.h"
#include "tests/debug-devices/devices_world.h"

namespace {

using devices_world::ask_all;

// Tests compare this list with the reply's keys as whole vectors, so order counts as well as
// presence. A key added, dropped or moved in the server's reply has to be changed here at the same
// place.
const std::vector<std::string> kMdecStateKeys = {
    "id", "ok", "command", "expected_halfwords", "input_count", "output_size", "output_pos", "output_depth",
    "output_signed", "output_bit15", "busy", "input_full", "enable_dma_in", "enable_dma_out", "last_status",
    "decode_macroblocks", "decode_blocks", "decode_stop_reason", "decode_input_pos", "decode_input_end",
    "dma_in_words", "dma_out_words", "dma_read_underflows", "trace_total"};
const std::vector<std::string> kTraceEntryKeys = {
    "seq", "frame", "kind", "value", "command", "input_count", "expected_halfwords", "output_size",
    "output_pos", "macroblocks", "blocks", "stop_reason", "underruns"};

// Each test starts with an empty decoder trace and no registered CPU. The pointer is cleared on
// both sides because one test points it at its own CPU record, and a later test expects the "no
// cpu" answer.
class VideoGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        devices_world::reset_all();
        mdec_init();
        mdec_debug_clear();
        debug_cpu_ptr = nullptr;
    }
    void TearDown() override {
        mdec_debug_clear();
        debug_cpu_ptr = nullptr;
    }
};

// Event i as the test appends it: each field a function of i.
MdecTraceEvent event_of(uint32_t i) {
    MdecTraceEvent e{};
    e.frame = i / 10;
    // The kinds run from 0 to 12, one past the last entry of the name table below, so event 12 and
    // each thirteenth event after it exercise the out-of-range name.
    e.kind = i % 13;
    // The index is below 10000 and does not touch the top digit, so the value is unique for each
    // event and its hex text shows eight full digits.
    e.value = 0xA0000000u | i;
    e.command = 0x30000000u | (i & 0xFFFF);
    e.input_count = i + 1;
    e.expected_halfwords = i + 2;
    e.output_size = i + 3;
    e.output_pos = i + 4;
    e.macroblocks = i + 5;
    e.blocks = i + 6;
    e.stop_reason = i % 4;
    e.underruns = i + 7;
    return e;
}

// The expected text for a kind number. Kind 0 and anything from 12 up both give "unknown"; event
// 9744, for instance, has kind 9744 % 13 = 7 and must be listed as "dma_in_end".
const char *kind_name(uint32_t kind) {
    static const char *const names[] = {"unknown",       "reset",       "ctrl_write",     "cmd_begin",
                                        "cmd_done",      "decode_done", "dma_in_start",   "dma_in_end",
                                        "dma_out_start", "dma_out_end", "output_drained", "read_underflow"};
    return kind < 12 ? names[kind] : "unknown";
}

// Matches the reply's number format: "0x" and eight upper-case digits, padded with zeros. That is
// ten characters and the terminator, which fits the buffer of 16.
std::string hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

TEST_F(VideoGeometry, DecoderStateInItsOrder) {
    const JsonValue v = ask_all("{\"cmd\":\"mdec_state\",\"id\":3}");
    EXPECT_EQ(v.keys, kMdecStateKeys);
    // The status value itself is left open; ten characters is the length of "0x" with eight
    // digits.
    EXPECT_EQ(v["last_status"].text.size(), 10u);
    EXPECT_EQ(v["trace_total"].number, 0);
}

TEST_F(VideoGeometry, TraceWindowsOverAppendedEvents) {
    // Nothing in the system records: an empty trace.
    JsonValue v = ask_all("{\"cmd\":\"mdec_trace\"}");
    EXPECT_EQ(v["total"].number, 0);
    EXPECT_TRUE(v["entries"].items.empty());
    EXPECT_EQ(v["emitted"].number, 0);

    // More events than the trace holds, so that the oldest are overwritten. With 4096 kept, the
    // first one still readable is 10000 - 4096 = 5904, which every case below expects as "oldest".
    for (uint32_t i = 0; i < 10000; ++i) {
        const MdecTraceEvent e = event_of(i);
        mdec_debug_append_event(&e);
    }
    EXPECT_EQ(ask_all("{\"cmd\":\"mdec_state\"}")["trace_total"].number, 10000);
    // The keys are pasted behind the id, hence the leading comma in each non-empty string. The
    // upper bound is exclusive, and first is the sequence number that entry 0 must carry.
    struct Case {
        std::string keys;
        double seq_lo, seq_hi, first, emitted;
    };
    // Without bounds the newest 256 are listed, from 10000 - 256 = 9744. A lower bound of 0 is
    // raised to 5904, a count of 5000 is cut to 4096 and a count of 0 becomes 1. An upper bound of
    // 99999 drops to 10000, leaving ten entries from 9990. Numbers may also come as strings, in
    // decimal or hex.
    const Case cases[] = {
        {"", 9744, 10000, 9744, 256},
        {",\"seq_lo\":0", 5904, 10000, 5904, 256},
        {",\"seq_lo\":\"0x0\",\"count\":5000", 5904, 10000, 5904, 4096},
        {",\"seq_lo\":9990,\"seq_hi\":99999", 9990, 10000, 9990, 10},
        {",\"seq_lo\":\"9000\",\"seq_hi\":\"9003\"", 9000, 9003, 9000, 3},
        {",\"seq_lo\":6000,\"count\":0", 6000, 10000, 6000, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        v = ask_all("{\"cmd\":\"mdec_trace\",\"id\":7" + c.keys + "}");
        EXPECT_EQ(v["total"].number, 10000);
        EXPECT_EQ(v["oldest"].number, 5904);
        EXPECT_EQ(v["seq_lo"].number, c.seq_lo);
        // The reply gives the window's end, not the end of what was listed: the second case stops
        // after 256 entries at 6159 and still reports 10000.
        EXPECT_EQ(v["seq_hi"].number, c.seq_hi);
        EXPECT_EQ(v["emitted"].number, c.emitted);
        // Fatal on purpose, since the loop below is bounded by the list that came back and would
        // pass silently over missing entries.
        ASSERT_EQ(v["entries"].items.size(), size_t(c.emitted));
        for (size_t k = 0; k < v["entries"].items.size(); ++k) {
            const JsonValue &e = v["entries"][k];
            // Rebuilds the event from its sequence number, so an entry read from the wrong slot
            // differs in nearly all its fields and not just in its number.
            const uint32_t i = uint32_t(c.first) + uint32_t(k);
            const MdecTraceEvent x = event_of(i);
            ASSERT_EQ(e.keys, kTraceEntryKeys);
            ASSERT_EQ(e["seq"].number, i);
            EXPECT_EQ(e["frame"].number, x.frame);
            EXPECT_EQ(e["kind"].text, kind_name(x.kind));
            EXPECT_EQ(e["value"].text, hex8(x.value));
            EXPECT_EQ(e["command"].text, hex8(x.command));
            EXPECT_EQ(e["input_count"].number, x.input_count);
            EXPECT_EQ(e["expected_halfwords"].number, x.expected_halfwords);
            EXPECT_EQ(e["output_size"].number, x.output_size);
            EXPECT_EQ(e["output_pos"].number, x.output_pos);
            EXPECT_EQ(e["macroblocks"].number, x.macroblocks);
            EXPECT_EQ(e["blocks"].number, x.blocks);
            EXPECT_EQ(e["stop_reason"].number, x.stop_reason);
            EXPECT_EQ(e["underruns"].number, x.underruns);
        }
    }

    EXPECT_TRUE(ask_all("{\"cmd\":\"mdec_trace_clear\"}")["ok"].boolean);
    // Clearing sets the total back to 0 as well as dropping the entries, so the upper bound falls
    // to 0 and an explicit lower bound finds nothing.
    v = ask_all("{\"cmd\":\"mdec_trace\",\"seq_lo\":0}");
    EXPECT_EQ(v["total"].number, 0);
    EXPECT_EQ(v["seq_hi"].number, 0);
    EXPECT_TRUE(v["entries"].items.empty());
}

TEST_F(VideoGeometry, FmvSettingsWithoutAConfiguration) {
    const JsonValue v = ask_all("{\"cmd\":\"fmv_state\"}");
    const std::vector<std::string> keys = {
        "id", "ok", "config_path", "auto_skip_fmv", "fmv_skip_no_xa_hold", "fmv_skip_total_table",
        "fmv_skip_movie_id", "mdec_decode_count", "mdec_decode_macroblocks", "mdec_dma_out_words",
        "xa_stream_active", "cd_dataready_fires", "cd_irq_delivered", "pad1"};
    EXPECT_EQ(v.keys, keys);
    // A missing path arrives as the literal text "(null)", a JSON string and not a JSON null.
    EXPECT_EQ(v["config_path"].text, "(null)");
    // Compared with the live getter instead of a constant, so the check does not depend on what
    // the count was when the test began.
    EXPECT_EQ(v["mdec_decode_count"].number, mdec_get_decode_count());
    EXPECT_EQ(v["pad1"].text.size(), 6u);
}

TEST_F(VideoGeometry, GteRegistersOfTheRegisteredCpu) {
    // The fixture has cleared the CPU pointer, so this request takes the error path.
    JsonValue v = ask_all("{\"cmd\":\"gte_state\",\"id\":4}");
    EXPECT_FALSE(v["ok"].boolean);
    EXPECT_EQ(v["error"].text, "no cpu");

    // Static because the global pointer set below outlives this function body; it is cleared
    // later, in TearDown.
    static CPUState cpu{};
    // No two of the 64 values are equal, so swapped banks or a shifted index show up. Control
    // register 31 holds 0xDF1F1F1F and data register 31 holds 0xD20F020F.
    for (uint32_t i = 0; i < 32; ++i) {
        cpu.gte_ctrl[i] = 0xC0000000u + i * 0x01010101u;
        cpu.gte_data[i] = 0xD0000000u + i * 0x00110011u;
    }
    debug_cpu_ptr = &cpu;
    v = ask_all("{\"cmd\":\"gte_state\",\"id\":4}");
    ASSERT_TRUE(v["ok"].boolean);
    EXPECT_EQ(v["gte_exec"].number, 0);
    ASSERT_EQ(v["gte_ctrl"].items.size(), 32u);
    ASSERT_EQ(v["gte_data"].items.size(), 32u);
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(v["gte_ctrl"][i].text, hex8(cpu.gte_ctrl[i]));
        EXPECT_EQ(v["gte_data"][i].text, hex8(cpu.gte_data[i]));
    }
}

TEST_F(VideoGeometry, GteRingsAreEmpty) {
    struct Case {
        std::string cmd, total_key, list;
    };
    const Case cases[] = {{"gte_ring_dump", "total", "entries"},
                          {"gte_intpl_dump", "total", "entries"},
                          {"gte_latch_dump", "latch_total", "entries"},
                          {"gte_frame_stats", "", "frames"}};
    // One request carries both limits for all four commands, with a count of 9999 and a frame
    // count of 0, and each must still answer ok. An empty total_key means that no total is checked
    // for that command.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd);
        const JsonValue v = ask_all("{\"cmd\":\"" + c.cmd + "\",\"count\":9999,\"frames\":0}");
        ASSERT_TRUE(v["ok"].boolean);
        if (!c.total_key.empty()) {
            EXPECT_EQ(v[c.total_key].number, 0);
        }
        EXPECT_EQ(v["emitted"].number, 0);
        // An empty item list alone would not show that the reply holds an array, so the kind is
        // checked too.
        EXPECT_EQ(v[c.list].kind, JsonValue::kArray);
        EXPECT_TRUE(v[c.list].items.empty());
    }
    // A negative offset is raised to 0, while 12 is echoed unchanged even though the ring is empty
    // and has no entry there.
    EXPECT_EQ(ask_all("{\"cmd\":\"gte_intpl_dump\",\"offset\":-5}")["offset"].number, 0);
    EXPECT_EQ(ask_all("{\"cmd\":\"gte_intpl_dump\",\"offset\":12}")["offset"].number, 12);
}

TEST_F(VideoGeometry, PrecisionSwitches) {
    // These switches are global state that the fixture's own code does not set, so the test starts
    // by putting them at known values.
    gte_geometry_correction_set(0);
    gpu_texture_correction_set(0);
    pgxp_set_tolerance(0.5f);
    pgxp_set_cpu_mode(0);

    // Texture correction on switches precise tracking on.
    JsonValue v = ask_all("{\"cmd\":\"pgxp\",\"texture\":1}");
    EXPECT_EQ(v["enabled"].number, 1);
    EXPECT_EQ(gpu_texture_correction_enabled(), 1);
    // Geometry alone keeps the texture switch and re-derives the enable.
    v = ask_all("{\"cmd\":\"pgxp\",\"geometry\":1}");
    EXPECT_EQ(gte_geometry_correction_enabled(), 1);
    EXPECT_EQ(gpu_texture_correction_enabled(), 1);
    EXPECT_EQ(v["enabled"].number, 1);
    v = ask_all("{\"cmd\":\"pgxp\",\"texture\":0}");
    EXPECT_EQ(gpu_texture_correction_enabled(), 0);
    // Tracking stays on as long as either correction needs it: texture is now off, but geometry
    // was switched on two requests earlier.
    EXPECT_EQ(v["enabled"].number, 1) << "geometry correction still needs tracking";
    v = ask_all("{\"cmd\":\"pgxp\",\"geometry\":0}");
    EXPECT_EQ(gte_geometry_correction_enabled(), 0);
    EXPECT_EQ(gpu_texture_correction_enabled(), 0);
    // With both corrections off the expected value is taken from the getter, which leaves open
    // what tracking falls back to.
    EXPECT_EQ(v["enabled"].number, pgxp_enabled());

    struct Case {
        std::string keys, tolerance;
    };
    // The rows build on each other and must keep their order. The first sets 0.250, and the
    // unreadable x1 leaves it there. The third gets past an extra colon and spaces and accepts a
    // negative number. A bare .75 is read as well, and both "abc" and a missing key then keep
    // 0.750.
    const Case cases[] = {
        {",\"tolerance\":\"0.25\"", "0.250"}, {",\"tolerance\":x1", "0.250"},  {",\"tolerance\": : \"-1.5\"", "-1.500"},
        {",\"tolerance\":.75", "0.750"},      {",\"tolerance\":\"abc\"", "0.750"}, {"", "0.750"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        v = ask_all("{\"cmd\":\"pgxp\"" + c.keys + "}");
        const std::vector<std::string> keys = {"id", "ok", "enabled", "cpu_mode", "tolerance", "suppress", "active"};
        EXPECT_EQ(v.keys, keys);
        EXPECT_EQ(v["tolerance"].text, c.tolerance);
    }
    // Any change here must keep the mode a plain on/off value: 3 is stored as 1. The request after
    // it switches the mode off again, so that later tests do not inherit it.
    v = ask_all("{\"cmd\":\"pgxp\",\"cpu_mode\":3}");
    EXPECT_EQ(v["cpu_mode"].number, 1);
    EXPECT_EQ(ask_all("{\"cmd\":\"pgxp\",\"cpu_mode\":0}")["cpu_mode"].number, 0);
    pgxp_set_tolerance(0.5f);
}

TEST_F(VideoGeometry, CorrectionCountersInTheirOrder) {
    const JsonValue v = ask_all("{\"cmd\":\"geom_correction\"}");
    const std::vector<std::string> keys = {"id", "ok", "geometry_correction", "geometry_vertex_hits",
                                           "perspective_triangles", "texcorr", "lookups", "miss_unrecorded",
                                           "miss_ambiguous", "pgxp"};
    // Just the key order is pinned, for the reply and its two nested objects; the counters' values
    // are left unchecked.
    EXPECT_EQ(v.keys, keys);
    const std::vector<std::string> texcorr = {"attempts", "armed", "no_correction", "no_source", "no_depth"};
    EXPECT_EQ(v["texcorr"].keys, texcorr);
    const std::vector<std::string> pgxp = {"enabled", "cpu_mode", "tolerance", "lookups", "dataflow_hit",
                                           "fallback_hit", "native", "value_mismatch", "trunc_reject",
                                           "tolerance_reject", "w_valid", "produced", "swc2_stores"};
    EXPECT_EQ(v["pgxp"].keys, pgxp);
}

}  // namespace
