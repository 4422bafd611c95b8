// The device commands through the dispatch in process, on idle devices:
// the answers of the rings this system does not keep, the byte-trace
// window on an empty trace, the card image checks, the pad with the input
// override, the interrupt registers, the root counters and video timing,
// the I_MASK write trace over the bus, the delivery-context ring's window,
// the DMA state, and the drive's switches, counters and roster error.
// Every reply, pieces and all, parses as one JSON value.
#include <gtest/gtest.h>

#include <cstring>

#include "core/interrupts.h"
#include "core/psx_video_timing.h"
#include "debug/sio_ctrl_rings.h"
#include "devices_world.h"
#include "host/host_speedups.h"
#include "host/startup_globals.h"

namespace {

using devices_world::ask_all;
using devices_world::dispatch;

// The tests write process globals directly, such as i_stat, the trace arrays and the turbo
// switches, so reset_all runs on both sides of each one and no test depends on the order they run
// in.
class DeviceCommands : public ::testing::Test {
protected:
    void SetUp() override { devices_world::reset_all(); }
    void TearDown() override { devices_world::reset_all(); }
};

// Callers compare the whole string, so the wording of an error message is part of what these tests
// fix.
std::string error_of(const std::string &line) { return ask_all(line)["error"].text; }

// One table covers the numeric fields and the empty list; the text field, the missing-argument
// errors and the clear commands follow, because they do not fit its columns.
TEST_F(DeviceCommands, RingsThisSystemDoesNotKeepAnswerEmpty) {
    struct Case {
        const char *line;
        // Pairs of reply key and expected value, held as double because that is how the parsed
        // JSON keeps numbers.
        std::vector<std::pair<std::string, double>> numbers;
        const char *list;  // the key of the empty list, or null
    };
    // Arguments are still processed with nothing to list: byte_seq 7 is echoed, a count of 100000
    // comes back as the cap 65536, and -3 comes back unchanged. The filtered field is 1 where an
    // address bound was given and 0 where none was.
    const Case cases[] = {
        {"{\"cmd\":\"chain_trace\",\"id\":1,\"count\":5}", {{"total", 0}, {"available", 0}}, "entries"},
        {"{\"cmd\":\"sio_pc_trace\",\"id\":2,\"addr_lo\":\"0\"}", {{"total", 0}, {"available", 0}}, "entries"},
        {"{\"cmd\":\"sio_pc_window\",\"id\":3,\"byte_seq\":7}",
         {{"total", 0}, {"available", 0}, {"byte_seq", 7}, {"emitted", 0}},
         "entries"},
        {"{\"cmd\":\"card_trace_dump\",\"id\":4,\"count\":100000,\"addr_hi\":\"10\"}",
         {{"total", 0}, {"count", 65536}, {"filtered", 1}},
         "entries"},
        {"{\"cmd\":\"card_trace_dump\",\"id\":5,\"count\":-3}", {{"count", -3}, {"filtered", 0}}, "entries"},
        {"{\"cmd\":\"sio_ctrl_reg_trace\",\"id\":6}", {{"total", 0}, {"available", 0}}, "entries"},
        {"{\"cmd\":\"sio_ctrl_reg_window\",\"id\":7,\"byte_seq\":0}", {{"total", 0}, {"emitted", 0}}, "entries"},
        {"{\"cmd\":\"card_mgr_trace\",\"id\":8,\"newest\":1}", {{"total", 0}, {"oldest", 0}}, "entries"},
        {"{\"cmd\":\"sio_burst_stats\",\"id\":9}",
         {{"calls", 0}, {"iters_total", 0}, {"iter_max", 0}, {"break_idle", 0}, {"break_mode_clear", 0},
          {"break_capped", 0}, {"fires_in_burst", 0}, {"last_iters", 0}},
         nullptr},
    };
    for (const Case &c : cases) {
        const JsonValue v = ask_all(c.line);
        EXPECT_TRUE(v["ok"].boolean) << c.line;
        for (const auto &kv : c.numbers) EXPECT_EQ(v[kv.first].number, kv.second) << c.line << " " << kv.first;
        if (c.list) {
            // The kind is checked too, since a value that is no array could also hold no items.
            EXPECT_EQ(v[c.list].kind, JsonValue::kArray) << c.line;
            EXPECT_TRUE(v[c.list].items.empty()) << c.line;
        }
    }
    EXPECT_EQ(ask_all("{\"cmd\":\"sio_burst_stats\"}")["last_break_reason"].text, "n/a");
    // An absent byte_seq and a negative one give the same error, while 0 is a valid position, as
    // the table's sio_ctrl_reg_window case shows.
    EXPECT_EQ(error_of("{\"cmd\":\"sio_pc_window\"}"), "missing byte_seq");
    EXPECT_EQ(error_of("{\"cmd\":\"sio_pc_window\",\"byte_seq\":-1}"), "missing byte_seq");
    EXPECT_EQ(error_of("{\"cmd\":\"sio_ctrl_reg_window\"}"), "missing byte_seq");
    EXPECT_EQ(error_of("{\"cmd\":\"sio_irq_window\"}"), "missing byte_seq");
    // The clears are compared byte for byte: the id is echoed and the reply ends in a single line
    // feed.
    EXPECT_EQ(dispatch("{\"cmd\":\"sio_ctrl_reg_clear\",\"id\":3}"), "{\"id\":3,\"ok\":true}\n");
    EXPECT_EQ(dispatch("{\"cmd\":\"card_mgr_clear\",\"id\":4}"), "{\"id\":4,\"ok\":true}\n");
}

// The test fills both rings by hand, then checks how each command picks records and in which order
// it prints them.
TEST_F(DeviceCommands, ControlRegisterAndCardManagerWindows) {
    // Records as a recorder would append them.
    for (uint64_t s = 0; s < 10; ++s) {
        // Record s goes to index s, with seq 0 to 9 and byte_seq 100 to 109, so an expected entry
        // can be worked out from its position.
        SioCtrlRegTraceEntry &e = s_sio_ctrl_reg_trace[s];
        // Assigning a fresh entry first keeps stale values out of the fields that are not set
        // below.
        e = SioCtrlRegTraceEntry{};
        e.seq = s;
        e.byte_seq = uint32_t(100 + s);
        CardMgrTraceEntry &m = s_card_mgr_trace[s];
        m = CardMgrTraceEntry{};
        m.seq = s;
        m.frame = uint32_t(s);
        // The low digits carry the sequence number, so the printed word shows which record it came
        // from: record 5 gives 0xABCD0005.
        m.words[23] = 0xABCD0000u + uint32_t(s);
    }
    // The counters hold the number of records appended so far. The commands take their totals from
    // them, so filling the arrays alone would not make the records visible.
    s_sio_ctrl_reg_trace_seq = s_card_mgr_trace_seq = 10;
    // A count of 3 out of ten takes the newest three, seq 7, 8 and 9, and prints them oldest
    // first.
    const JsonValue t = ask_all("{\"cmd\":\"sio_ctrl_reg_trace\",\"count\":3}");
    ASSERT_EQ(t["entries"].items.size(), 3u);
    EXPECT_EQ(t["entries"][0]["seq"].number, 7);
    EXPECT_EQ(t["entries"][2]["byte_seq"].number, 109);
    // The window runs from 104 - 1 to 104 + 2, so byte_seq 103, 104, 105 and 106 are emitted.
    const JsonValue w = ask_all("{\"cmd\":\"sio_ctrl_reg_window\",\"byte_seq\":104,\"before\":1,\"after\":2}");
    ASSERT_EQ(w["emitted"].number, 4);
    EXPECT_EQ(w["entries"][0]["byte_seq"].number, 103);
    // Five records match 100 to 104: a negative after adds nothing past the centre, and before
    // falls back to its default.
    EXPECT_EQ(ask_all("{\"cmd\":\"sio_ctrl_reg_window\",\"byte_seq\":104,\"after\":-5}")["emitted"].number, 5);
    // No record has byte_seq 3, but the window only compares ranges: reaching 200 past 3 covers
    // 100 to 109, so all ten are emitted.
    EXPECT_EQ(ask_all("{\"cmd\":\"sio_ctrl_reg_window\",\"byte_seq\":3,\"before\":-1,\"after\":200}")["emitted"].number, 10);

    // Here before is an exclusive upper bound on seq and newest reverses the order: the four
    // records below 6 come out as 5, 4, 3, 2.
    const JsonValue m = ask_all("{\"cmd\":\"card_mgr_trace\",\"count\":4,\"before\":6,\"newest\":1}");
    ASSERT_EQ(m["entries"].items.size(), 4u);
    EXPECT_EQ(m["entries"][0]["seq"].number, 5);
    EXPECT_EQ(m["entries"][3]["seq"].number, 2);
    EXPECT_EQ(m["entries"][0]["s756c"].text, "0xABCD0005");
    // The word stored at index 23 is printed as the last key of an entry.
    EXPECT_EQ(m["entries"][0].keys.back(), "s756c");
    // A count above the number of records held is no error; the reply lists the ten there are.
    EXPECT_EQ(ask_all("{\"cmd\":\"card_mgr_trace\",\"count\":50}")["entries"].items.size(), 10u);

    dispatch("{\"cmd\":\"sio_ctrl_reg_clear\"}");
    dispatch("{\"cmd\":\"card_mgr_clear\"}");
    // A clear must reset the counter and wipe the records as well, so one ring is checked for
    // each.
    EXPECT_EQ(s_sio_ctrl_reg_trace_seq, 0u);
    EXPECT_EQ(s_card_mgr_trace[5].seq, 0u);
    EXPECT_EQ(ask_all("{\"cmd\":\"card_mgr_trace\"}")["total"].number, 0);
}

// Position 0 is a valid question even with nothing recorded, so it gets an ok reply with zero
// counts, while a missing or negative seq is an error.
TEST_F(DeviceCommands, SerialPortOnAnEmptyTrace) {
    const JsonValue w = ask_all("{\"cmd\":\"sio_trace_window\",\"seq\":0}");
    EXPECT_TRUE(w["ok"].boolean);
    EXPECT_EQ(w["total"].number, 0);
    EXPECT_EQ(w["oldest"].number, 0);
    EXPECT_EQ(w["emitted"].number, 0);
    EXPECT_TRUE(w["entries"].items.empty());
    EXPECT_EQ(error_of("{\"cmd\":\"sio_trace_window\"}"), "missing seq");
    EXPECT_EQ(error_of("{\"cmd\":\"sio_trace_window\",\"seq\":-2}"), "missing seq");

    const JsonValue h = ask_all("{\"cmd\":\"card_handoff\",\"count\":0}");
    EXPECT_EQ(h["count"].number, 0);
    EXPECT_TRUE(h["entries"].items.empty());
    const JsonValue txn = ask_all("{\"cmd\":\"card_txn_dump\"}");
    EXPECT_EQ(txn["emitted"].number, 0);
    EXPECT_FALSE(txn["open"].boolean);
    const JsonValue state = ask_all("{\"cmd\":\"sio_state\",\"id\":5}");
    // The key count and the last key pin the shape of the reply, so a field added to sio_state has
    // to be reflected here.
    EXPECT_EQ(state.keys.size(), 19u);
    EXPECT_EQ(state.keys.back(), "last_ctrl_on_tx");
    const JsonValue audit = ask_all("{\"cmd\":\"sio_arm_audit\"}");
    // The keys are compared as an ordered list, so a change of order fails as well as a missing
    // device.
    EXPECT_EQ(audit["by_device"].keys, (std::vector<std::string>{"card", "pad", "none"}));
}

TEST_F(DeviceCommands, CardImageChecksOnEmptySlots) {
    struct Case {
        // A fragment of JSON spliced in after the command name; keys left out take the command's
        // defaults.
        const char *keys;
        const char *error;
    };
    // The range checks come before the slot is looked at. A card image is 131072 bytes (128 KiB):
    // an offset of exactly that passes the range check and fails only on the empty slot, while
    // 131073 is already a bad offset.
    const Case cases[] = {
        {"\"slot\":2", "bad slot"},
        {"\"slot\":-1", "bad slot"},
        {"\"offset\":-1", "bad offset"},
        {"\"offset\":131073", "bad offset"},
        {"\"len\":0", "bad len"},
        {"\"len\":-5", "bad len"},
        {"\"offset\":131072", "slot empty or read failed"},
        {"\"slot\":1", "slot empty or read failed"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(error_of(std::string("{\"cmd\":\"card_buffer_dump\",") + c.keys + "}"), c.error) << c.keys;
    const JsonValue mc = ask_all("{\"cmd\":\"mc_status\"}");
    EXPECT_FALSE(mc["slot0"]["present"].boolean);
    // An empty slot still prints all five keys, so a client need not test for them.
    EXPECT_EQ(mc["slot1"].keys, (std::vector<std::string>{"present", "dirty", "path", "magic", "magic_hex"}));
}

TEST_F(DeviceCommands, PadStatusWithTheInputOverride) {
    JsonValue p = ask_all("{\"cmd\":\"pad_status\"}");
    // Pad buttons are active low, so all bits set means nothing is pressed; 128 is the centre of a
    // stick axis.
    EXPECT_EQ(p["slot1"]["buttons"].text, "0xFFFF");
    EXPECT_FALSE(p["slot1"]["connected"].boolean);
    EXPECT_FALSE(p["slot1"]["analog"].boolean);
    ASSERT_EQ(p["slot1"]["sticks"].items.size(), 4u);
    for (const JsonValue &s : p["slot1"]["sticks"].items) EXPECT_EQ(s.number, 128);
    // With no override in force the field is -1, which no 16-bit button mask can equal.
    EXPECT_EQ(p["override"].number, -1);
    EXPECT_FALSE(p["override_axes_valid"].boolean);

    // Only lx is given, so axis 0 becomes 3 and the other axes stay centred at 128.
    ASSERT_TRUE(ask_all("{\"cmd\":\"set_input\",\"buttons\":\"0xBFFF\",\"lx\":3}")["ok"].boolean);
    for (int i = 0; i < 2; ++i) p = ask_all("{\"cmd\":\"pad_status\"}");  // reading consumes no frame
    EXPECT_EQ(p["override"].number, 0xBFFF);
    EXPECT_EQ(p["override_frames"].number, 0) << "held";
    EXPECT_TRUE(p["override_axes_valid"].boolean);
    EXPECT_EQ(p["override_axes"][0].number, 3);
    EXPECT_EQ(p["override_axes"][1].number, 128);
    // A press replaces the held input whole: its mask and nine-frame count take over, and since it
    // names no axes, the earlier stick override is dropped.
    ASSERT_TRUE(ask_all("{\"cmd\":\"press\",\"buttons\":\"0xFFF7\",\"frames\":9}")["ok"].boolean);
    p = ask_all("{\"cmd\":\"pad_status\"}");
    EXPECT_EQ(p["override"].number, 0xFFF7);
    EXPECT_EQ(p["override_frames"].number, 9);
    EXPECT_FALSE(p["override_axes_valid"].boolean);
    // This reply ends in two line feeds, where the clear commands end in one.
    EXPECT_EQ(dispatch("{\"cmd\":\"pad_status\"}").substr(dispatch("{\"cmd\":\"pad_status\"}").size() - 2), "\n\n");
}

TEST_F(DeviceCommands, InterruptsTimersAndVideoTiming) {
    // Pending is the AND of the two registers: 0x5 & 0x4 leaves bit 2, printed as 0x00000004.
    i_stat = 0x5;
    i_mask = 0x4;
    JsonValue v = ask_all("{\"cmd\":\"irq_state\"}");
    EXPECT_EQ(v["pending"].text, "0x00000004");
    EXPECT_EQ(v["i_stat"].text, "0x00000005");
    // With no CPU attached the status register and its bits are reported as zero.
    EXPECT_EQ(v["cop0_sr"].text, "0x00000000");
    EXPECT_EQ(v["IEc"].number, 0);

    CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    // Bits 22, 10 and 0 are BEV, IM2 and IEc, which together make 0x00400401.
    cpu.cop0[12] = (1u << 22) | (1u << 10) | 1u;
    debug_server_set_cpu(&cpu);
    v = ask_all("{\"cmd\":\"irq_state\"}");
    // The CPU is a local of this test, so it is detached as soon as the reply is in and the server
    // keeps no pointer to a dead object.
    debug_server_set_cpu(nullptr);
    EXPECT_EQ(v["cop0_sr"].text, "0x00400401");
    EXPECT_EQ(v["IEc"].number, 1);
    EXPECT_EQ(v["IM2"].number, 1);
    EXPECT_EQ(v["BEV"].number, 1);

    i_stat = 0;
    i_mask = 0;  // the vblank bit clear, every device idle
    // 4294967295 is the largest 32-bit value and stands for no event due, both in the total and in
    // each device's own field.
    v = ask_all("{\"cmd\":\"cycles_to_next_event\"}");
    for (const char *k : {"cycles_to_next_event", "timers", "cdrom", "dma", "sio"})
        EXPECT_EQ(v[k].text, "4294967295") << k;

    // The standard is set explicitly because the figures depend on it: 33868800 / 60 is 564480
    // cycles a frame, and 564480 / 263 lines gives 2146 in whole cycles.
    psx_video_timing_set_pal(0);
    v = ask_all("{\"cmd\":\"vblank_rate\"}");
    EXPECT_EQ(v["video_standard"].text, "NTSC");
    EXPECT_EQ(v["vblank_cycles"].number, 564480);
    EXPECT_EQ(v["hblank_cycles"].number, 2146);
    EXPECT_EQ(v["lines_per_frame"].number, 263);

    v = ask_all("{\"cmd\":\"timers_state\"}");
    ASSERT_EQ(v["timers"].items.size(), 3u);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(v["timers"][ch]["ch"].number, ch);
        EXPECT_EQ(v["timers"][ch].keys,
                  (std::vector<std::string>{"ch", "counter", "mode", "target", "irq_line", "frac"}));
    }
}

TEST_F(DeviceCommands, ImaskTraceOverTheBus) {
    uint32_t index = 0;
    uint64_t before = 0;
    // The trace may already hold writes made earlier in the process, so later totals are compared
    // against this starting count, and the empty answer is checked only when it is 0.
    memory_get_imask_trace(&index, &before);
    if (before == 0) {
        const JsonValue empty = ask_all("{\"cmd\":\"imask_trace\"}");
        EXPECT_EQ(empty["total"].number, 0);
        EXPECT_EQ(empty["count"].number, 0);
        EXPECT_TRUE(empty["entries"].items.empty());
    }
    // Bit 7 set, cleared, set, then another bit.
    const uint32_t masks[] = {0x80, 0x01, 0x81, 0x85};
    // The writes go through the bus and not straight into i_mask, because the trace records bus
    // writes.
    for (uint32_t m : masks) psx_write_word(0x1F801074u, m);
    // A count of 0 is raised to 1, which leaves the newest write, 0x81 to 0x85.
    JsonValue v = ask_all("{\"cmd\":\"imask_trace\",\"count\":0}");
    EXPECT_EQ(v["total"].number, double(before + 4));
    ASSERT_EQ(v["entries"].items.size(), 1u);
    EXPECT_EQ(v["entries"][0]["old"].text, "0x081");
    EXPECT_EQ(v["entries"][0]["new"].text, "0x085");
    // The filter applies after the newest four are chosen: count still says 4, but only the step
    // from 0x80 to 0x01 clears bit 7.
    v = ask_all("{\"cmd\":\"imask_trace\",\"count\":4,\"only_b7c\":1}");
    EXPECT_EQ(v["count"].number, 4);
    ASSERT_EQ(v["entries"].items.size(), 1u);
    EXPECT_EQ(v["entries"][0]["new"].text, "0x001");
    EXPECT_EQ(v["entries"][0]["b7c"].number, 1);
    EXPECT_EQ(ask_all("{\"cmd\":\"imask_trace\",\"count\":3}")["entries"].items.size(), 3u);
    // Masks all interrupts again, so the enabled bits do not carry over.
    psx_write_word(0x1F801074u, 0);
}

TEST_F(DeviceCommands, IrqContextWindowInsideTheNewestRecords) {
    // Appending starts from the current counter, which need not be zero, and the slot is the
    // sequence number modulo the ring size.
    const uint64_t base = g_irqctx_seq;
    // Ten deliveries at frames 0..9.
    for (uint64_t k = 0; k < 10; ++k) {
        const uint64_t s = base + k;
        PsxIrqCtxRecord &r = g_irqctx_ring[s % PSX_IRQCTX_RING_SIZE];
        r = PsxIrqCtxRecord{};
        r.seq = s;
        r.frame = uint32_t(k);
    }
    // Moving the counter past the ten records makes them the newest in the ring.
    g_irqctx_seq = base + 10;
    JsonValue v = ask_all("{\"cmd\":\"irqctx_ring\",\"count\":3,\"frame_lo\":0,\"frame_hi\":5}");
    EXPECT_EQ(v["emitted"].number, 0) << "frames 0-5 lie outside the newest three";
    // The newest five are frames 5 to 9, and the range 3 to 6 keeps only 5 and 6 of them.
    v = ask_all("{\"cmd\":\"irqctx_ring\",\"count\":5,\"frame_lo\":3,\"frame_hi\":6}");
    ASSERT_EQ(v["emitted"].number, 2);
    EXPECT_EQ(v["entries"][0]["frame"].number, 5);
    v = ask_all("{\"cmd\":\"irqctx_ring\",\"count\":10}");
    EXPECT_EQ(v["emitted"].number, 10);
    EXPECT_EQ(v["entries"][9]["frame"].number, 9);
    EXPECT_EQ(v["entries"][0].keys.size(), 25u);
}

TEST_F(DeviceCommands, DmaStateListsTheChannelsInOrder) {
    const JsonValue v = ask_all("{\"cmd\":\"dma_state\"}");
    ASSERT_EQ(v["channels"].items.size(), 7u);
    for (int ch = 0; ch < 7; ++ch) EXPECT_EQ(v["channels"][ch]["ch"].number, ch);
    // 0x07654321 is the value of the DMA control register after a reset.
    EXPECT_EQ(v["dpcr"].text, "0x07654321");
    EXPECT_LE(v["gpu_ot_cancels"].items.size(), 8u);
    EXPECT_TRUE(v["gpu_ot"].has("active"));
    const JsonValue t = ask_all("{\"cmd\":\"dma_trace_dump\",\"count\":5}");
    EXPECT_TRUE(t["ok"].boolean);
    EXPECT_EQ(dispatch("{\"cmd\":\"dma_trace_clear\",\"id\":2}"), "{\"id\":2,\"ok\":true}\n");
    // Only the dump after the clear has a known total, so the earlier one is checked for success
    // alone.
    EXPECT_EQ(ask_all("{\"cmd\":\"dma_trace_dump\"}")["total"].number, 0);
}

TEST_F(DeviceCommands, DriveSwitchesCountersAndTheRosterError) {
    EXPECT_EQ(error_of("{\"cmd\":\"disc_select\",\"n\":1}"), "no multi-disc roster registered");
    // Without n the command only reports, which gives the value that 0 and -4 must leave
    // untouched.
    const int rate = int(ask_all("{\"cmd\":\"cdrom_instant_rate\"}")["instant_max_per_frame"].number);
    for (const char *n : {"0", "-4"})
        EXPECT_EQ(ask_all(std::string("{\"cmd\":\"cdrom_instant_rate\",\"n\":") + n + "}")["instant_max_per_frame"].number,
                  rate);
    // Values above 4096 are cut to 4096; one in range, such as 7, is taken as given.
    EXPECT_EQ(ask_all("{\"cmd\":\"cdrom_instant_rate\",\"n\":10000}")["instant_max_per_frame"].number, 4096);
    EXPECT_EQ(ask_all("{\"cmd\":\"cdrom_instant_rate\",\"n\":7}")["instant_max_per_frame"].number, 7);

    // Pairs a command with the global it controls, so both the reply and the variable can be
    // checked.
    struct Switch {
        const char *cmd;
        int *target;
    };
    for (const Switch &s : {Switch{"turbo_loads", &g_turbo_loads_enabled},
                            Switch{"turbo_audio_sink", &g_turbo_audio_sink_enabled}}) {
        *s.target = 1;
        // The switch starts at 1, and an n other than 0 or 1 must still report 1; only then does 0
        // turn it off.
        for (const char *n : {"2", "-1", "9"})
            EXPECT_EQ(ask_all(std::string("{\"cmd\":\"") + s.cmd + "\",\"n\":" + n + "}")["enabled"].number, 1)
                << s.cmd << " " << n;
        EXPECT_EQ(ask_all(std::string("{\"cmd\":\"") + s.cmd + "\",\"n\":0}")["enabled"].number, 0) << s.cmd;
        EXPECT_EQ(*s.target, 0);
    }

    const JsonValue o = ask_all("{\"cmd\":\"cd_overwrite\"}");
    EXPECT_EQ(o["overwrites"].number, 0);
    for (const char *k : {"first", "last"})
        for (const char *f : {"prev_int", "new_int", "frame"}) EXPECT_EQ(o[k][f].number, 0) << k << f;

    const JsonValue st = ask_all("{\"cmd\":\"cdrom_state\"}");
    EXPECT_FALSE(st["has_disc"].boolean);
    EXPECT_EQ(st["read_hold_cycles"].number, 0);
    EXPECT_EQ(st["read_hold_events"].number, 0);
    EXPECT_EQ(st.keys.back(), "i_stat");
    // An offset of 5000 yields a zero length and an empty string instead of an error.
    const JsonValue sd = ask_all("{\"cmd\":\"cdrom_sector_dump\",\"offset\":5000}");
    EXPECT_EQ(sd["len"].number, 0);
    EXPECT_EQ(sd["hex"].text, "");
    EXPECT_TRUE(ask_all("{\"cmd\":\"cdrom_timing\",\"reset\":1}").has("late_bins"));
    EXPECT_TRUE(ask_all("{\"cmd\":\"warm_cd_route\",\"enable\":7}").has("configured"));
    EXPECT_FALSE(ask_all("{\"cmd\":\"cd_reinsert\"}")["has_disc"].boolean);
    // Here a count of 0 means no entries, unlike imask_trace, which raises it to 1.
    EXPECT_EQ(ask_all("{\"cmd\":\"cd_read_log\",\"max_entries\":0}")["entries"].items.size(), 0u);
    EXPECT_TRUE(ask_all("{\"cmd\":\"cdrom_bursts\"}")["bursts"].items.empty());
    EXPECT_TRUE(ask_all("{\"cmd\":\"cdrom_timing_dump\"}")["entries"].items.empty());
    // The contents of these histories are left open; only success is required.
    for (const char *c : {"cdrom_sector_history", "cdrom_command_history", "cdrom_trace_dump"})
        EXPECT_TRUE(ask_all(std::string("{\"cmd\":\"") + c + "\"}")["ok"].boolean) << c;
    for (const char *c : {"cdrom_sector_history_clear", "cdrom_command_history_clear", "cdrom_trace_clear"})
        EXPECT_EQ(dispatch(std::string("{\"cmd\":\"") + c + "\",\"id\":6}"), "{\"id\":6,\"ok\":true}\n") << c;
}

}  // namespace
