// The frame recorder called by the test on a device world: the history
// record (registers, display, pad) as get_frame, frame_range and
// frame_timeseries print it, the span of 36,000 frames, snapshot windows
// copied without side effects and read_frame_ram's window test, the
// display ring's slot, the FMV-quiet branch, the fingerprint ring and its
// reset on a savestate load; the frame-read capture and its dumps; the
// answers of an empty history.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cdrom/cdrom.h"
#include "debug/debug_server_start.h"
#include "devices/sio.h"
#include "frames_world.h"
#include "gpu/gpu.h"
#include "gpu/gpu_vram_dirty.h"
#include "tests/support/device_world.h"

namespace {

using namespace frames_world;

// The fixture gives the recorder known registers, display position and pad buttons. The tests then
// choose the frame number and call the recorder themselves, so no emulation runs between records.
class FrameHistory : public ::testing::Test {
protected:
    void SetUp() override {
        device_world_init(&cpu_, 0);
        reset_all();
        // The stores have to exist before they are seeded or recorded into. A failed ASSERT in
        // SetUp also keeps the test body from running.
        ASSERT_TRUE(debug_stores_allocate_traces());
        debug_stores_seed_reads_and_slots();
        // Each register holds 0x1000 plus its number, so a misplaced one shows up: register 31
        // must print 0x0000101F. Register 0 is put back to zero, as it is on a MIPS CPU.
        for (int i = 0; i < 32; ++i) cpu_.gpr[i] = 0x1000u + uint32_t(i);
        cpu_.gpr[0] = 0;
        cpu_.cop0[12] = 0x40000401u;
        cpu_.cop0[13] = 0x00000400u;
        cpu_.cop0[14] = 0x80012344u;
        // The recorder does nothing without a CPU, so this must precede the first record_at.
        debug_server_set_cpu(&cpu_);
        // In FMV-quiet mode frames are counted but not stored, so it is switched off for the tests
        // that read records.
        debug_server_set_fmv_quiet(0);
        gpu_write_gp1(0x05000000u | 64u | (32u << 10));  // display start (64, 32)
        gpu_write_gp1(0x03000000u);                      // display on
        // The mask is active low: bits 14 and 3 are clear, which means Cross and Start are held.
        sio_set_pad_state(0xBFF7u);
    }
    void TearDown() override {
        // The server holds a pointer to cpu_, which dies with the fixture, so it is detached
        // first.
        debug_server_set_cpu(nullptr);
        reset_all();
    }
    // Records under the given number, after which the recorder advances the counter:
    // record_at(100) leaves 101. Jumping ahead leaves the slots in between unwritten, and several
    // tests rely on that.
    void record_at(uint64_t frame) {
        s_frame_count = frame;
        debug_server_record_frame();
    }
    CPUState cpu_{};
};

TEST_F(FrameHistory, GetFrameHoldsTheRegistersDisplayAndPad) {
    put_word(0x80010000u, 0xDDCCBBAAu);
    record_at(100);
    EXPECT_EQ(s_frame_count, 101u);
    JsonValue h = ask("{\"cmd\":\"history\",\"id\":1}");
    EXPECT_EQ(h["count"].number, 101);
    // The count follows the frame counter and not the number of records made, so one record at
    // frame 100 reports 101 frames, 0 to 100.
    EXPECT_EQ(h["oldest"].number, 0);
    EXPECT_EQ(h["newest"].number, 100);
    EXPECT_EQ(ask("{\"cmd\":\"frame\",\"id\":2}")["frame"].number, 101);

    JsonValue f = ask("{\"cmd\":\"get_frame\",\"id\":3,\"frame\":100}");
    ASSERT_TRUE(f["ok"].boolean) << dispatch("{\"cmd\":\"get_frame\",\"id\":3,\"frame\":100}");
    EXPECT_EQ(f["frame"].number, 100);
    // -1 means the frame was not compared with anything; a failed comparison is 0.
    EXPECT_EQ(f["verify_pass"].number, -1);
    EXPECT_EQ(f["diff_count"].number, 0);
    EXPECT_EQ(f["cop0_sr"].text, "0x40000401");
    EXPECT_EQ(f["cop0_cause"].text, "0x00000400");
    EXPECT_EQ(f["cop0_epc"].text, "0x80012344");
    ASSERT_EQ(f["gpr"].items.size(), 32u);
    EXPECT_EQ(f["gpr"].items[0].text, "0x00000000");
    EXPECT_EQ(f["gpr"].items[31].text, "0x0000101F");
    // Width and height are taken from the GPU, so the test holds for whatever display mode the
    // reset leaves.
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    EXPECT_EQ(f["display"]["x"].number, 64);
    EXPECT_EQ(f["display"]["y"].number, 32);
    EXPECT_EQ(f["display"]["w"].number, double(d.width));
    EXPECT_EQ(f["display"]["h"].number, double(d.height));
    EXPECT_EQ(f["display"]["disabled"].number, 0);
    char pad[8];
    std::snprintf(pad, sizeof pad, "0x%04X", sio_get_pad_buttons());
    EXPECT_EQ(f["pad_buttons"].text, pad);
    EXPECT_EQ(f["total_dispatches"].number, 100);
    EXPECT_EQ(f["last_func"].text, "(no tracking)");

    // The display ring's slot: the displayed area and the whole VRAM.
    ASSERT_NE(s_disp_ring_px, nullptr);
    // The display ring has 64 slots, so frame 100 lands in slot 100 & 63 = 36.
    const DebugDispSlot &slot = s_disp_ring[100 & 63];
    EXPECT_EQ(slot.frame, 100u);
    EXPECT_EQ(slot.valid, 1);
    // A slot stores at most 640 pixels of width.
    EXPECT_EQ(slot.width, d.width < 640 ? d.width : 640);
    const uint16_t *px = debug_disp_slot_pixels(100 & 63);
    // The first stored pixel must come from the display start (64, 32), not from the corner of
    // VRAM.
    EXPECT_EQ(px[0], gpu_vram_peek(64, 32));
    // 1048576 bytes is the whole VRAM, 1024 by 512 pixels of two bytes.
    EXPECT_EQ(std::memcmp(debug_disp_slot_vram(100 & 63), gpu_get_vram(), 1048576), 0);

    // Missing and old frames.
    EXPECT_EQ(ask("{\"cmd\":\"get_frame\",\"id\":4}")["error"].text, "missing frame");
    // Frame 101 is the counter's current value and has no record yet, so it is out of range.
    EXPECT_EQ(ask("{\"cmd\":\"get_frame\",\"id\":5,\"frame\":101}")["error"].text, "frame not in buffer");
    // Frame 99 is within the range, but its slot was never written under that number; the stored
    // number is compared to catch this.
    EXPECT_EQ(ask("{\"cmd\":\"get_frame\",\"id\":6,\"frame\":99}")["error"].text, "frame record mismatch");
    // Frame 36100 shares the slot of frame 100, since the history wraps after 36,000 frames. The
    // older one must then be refused and not answered with the newer record.
    record_at(100 + DEBUG_FRAME_HISTORY);
    EXPECT_EQ(ask("{\"cmd\":\"get_frame\",\"id\":7,\"frame\":100}")["error"].text, "frame not in buffer");
    EXPECT_TRUE(ask("{\"cmd\":\"get_frame\",\"id\":8,\"frame\":36100}")["ok"].boolean);
}

TEST_F(FrameHistory, RangesAndTimeSeries) {
    record_at(12);
    record_at(13);
    struct Case {
        const char *cmd, *keys, *error;
    };
    // The limit is probed on both sides: 10 to 208 covers 199 frames and is answered, 10 to 209 is
    // refused. A negative start counts as missing.
    const Case cases[] = {
        {"frame_range", ",\"start\":10,\"end\":209", "max 200 frames per request"},
        {"frame_timeseries", ",\"start\":10,\"end\":209", "max 200 frames per request"},
        {"frame_range", ",\"start\":10", "missing start/end"},
        {"frame_timeseries", ",\"start\":-1,\"end\":3", "missing start/end"},
        {"frame_range", ",\"start\":10,\"end\":208", nullptr},
        {"frame_timeseries", ",\"start\":10,\"end\":208", nullptr},
    };
    for (const Case &c : cases) {
        const JsonValue v = ask(std::string("{\"cmd\":\"") + c.cmd + "\",\"id\":9" + c.keys + "}");
        SCOPED_TRACE(std::string(c.cmd) + c.keys);
        if (c.error) {
            EXPECT_FALSE(v["ok"].boolean);
            EXPECT_EQ(v["error"].text, c.error);
            continue;
        }
        ASSERT_TRUE(v["ok"].boolean);
        const bool range = std::string(c.cmd) == "frame_range";
        const std::vector<JsonValue> &items = v[range ? "frames" : "ts"].items;
        ASSERT_EQ(items.size(), 199u);
        for (size_t i = 0; i < items.size(); ++i) {
            // The list starts at frame 10, so items 2 and 3 are the recorded frames 12 and 13.
            const bool held = i == 2 || i == 3;
            if (range) {
                EXPECT_EQ(items[i]["frame"].number, double(10 + i));
                // Only a frame without a record carries the available key; looking it up on a held
                // frame finds nothing, which reads as null.
                EXPECT_EQ(items[i]["available"].kind, held ? JsonValue::kNull : JsonValue::kBool);
            } else {
                // The time series marks a gap with a plain null, so an item's position still gives
                // its frame.
                EXPECT_EQ(items[i].kind, held ? JsonValue::kObject : JsonValue::kNull) << i;
            }
        }
        if (range) {
            EXPECT_EQ(items[2]["verify"].number, -1);
            EXPECT_EQ(items[2]["sr"].text, "0x40000401");
        } else {
            EXPECT_EQ(items[3]["f"].number, 13);
            EXPECT_EQ(items[3]["dc"].number, 0);
        }
    }
    // end before start: an empty list.
    EXPECT_EQ(ask("{\"cmd\":\"frame_range\",\"id\":9,\"start\":20,\"end\":3}")["frames"].items.size(), 0u);
}

TEST_F(FrameHistory, SnapshotsAndReadFrameRam) {
    EXPECT_EQ(ask("{\"cmd\":\"set_snapshot\",\"id\":1,\"slot\":4,\"addr\":\"0x80010000\"}")["error"].text,
              "invalid slot (0-3)");
    EXPECT_EQ(ask("{\"cmd\":\"set_snapshot\",\"id\":1,\"slot\":0}")["error"].text, "missing addr");
    EXPECT_EQ(ask("{\"cmd\":\"set_snapshot\",\"id\":2,\"slot\":1,\"addr\":\"0x80010000\"}")["addr"].text,
              "0x80010000");
    // An address is read as hexadecimal with or without the 0x prefix. This slot points at the
    // CD-ROM registers, to test that recording leaves devices alone.
    ask("{\"cmd\":\"set_snapshot\",\"id\":3,\"slot\":2,\"addr\":\"1F801800\"}");
    ask("{\"cmd\":\"set_snapshot\",\"id\":3,\"slot\":3,\"addr\":\"0x80020000\"}");
    // Address 0 switches a slot off, so slot 3 holds no window when frame 50 is recorded.
    JsonValue cleared = ask("{\"cmd\":\"set_snapshot\",\"id\":4,\"slot\":3,\"addr\":\"0\"}");
    EXPECT_EQ(cleared["addr"].text, "0x00000000");
    JsonValue snaps = ask("{\"cmd\":\"get_snapshots\",\"id\":5}");
    ASSERT_EQ(snaps["snapshots"].items.size(), 4u);
    EXPECT_EQ(snaps["snapshots"].items[1]["active"].number, 1);
    EXPECT_EQ(snaps["snapshots"].items[2]["addr"].text, "0x1F801800");
    EXPECT_EQ(snaps["snapshots"].items[3]["active"].number, 0);

    // Each byte of the 128-byte window holds its own offset: the word at offset 4 is 0x07060504,
    // stored little-endian as 04 05 06 07.
    for (uint32_t i = 0; i < 128; i += 4) put_word(0x80010000u + i, 0x03020100u + 0x04040404u * (i / 4));
    // A response waiting in the CD-ROM's FIFO: GetStat.
    cdrom_write(CDROM_REG_BASE, 0);
    // With index 0 selected by the write before, this register takes a command, and 0x01 is
    // GetStat.
    cdrom_write(CDROM_REG_BASE + 1, 0x01);
    const uint32_t status = cdrom_read(CDROM_REG_BASE);
    ASSERT_NE(status & 0x20u, 0u);  // response FIFO not empty
    record_at(50);
    // Reading the response port would take bytes out of the FIFO, so an unchanged status shows
    // that the snapshot did not touch the drive.
    EXPECT_EQ(cdrom_read(CDROM_REG_BASE), status);
    const DebugFrameRecord &r = s_frame_history[50];
    for (int i = 0; i < 128; ++i) ASSERT_EQ(r.snapshot_data[2][i], 0) << i;  // a device block reads nothing

    struct Case {
        const char *keys, *error, *hex;
    };
    // The whole span must lie in one window: 16 bytes at offset 0x70 end exactly at 128 and pass,
    // the same length at 0x78 runs over by 8. At 0xFFFFFFF0 the end wraps to 0 in 32 bits and must
    // not pass as a small address. Without len a single byte is read.
    const Case cases[] = {
        {",\"addr\":\"0x80010004\",\"len\":4", nullptr, "04050607"},
        {",\"addr\":\"80010070\",\"len\":16", nullptr, "707172737475767778797a7b7c7d7e7f"},
        {",\"addr\":\"0x80010000\"", nullptr, "00"},
        {",\"addr\":\"0x80010078\",\"len\":16", "address not in any snapshot region for this frame", nullptr},
        {",\"addr\":\"0xFFFFFFF0\",\"len\":16", "address not in any snapshot region for this frame", nullptr},
        {",\"addr\":\"0x80020000\",\"len\":4", "address not in any snapshot region for this frame", nullptr},
        {"", "missing addr", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        const JsonValue v = ask(std::string("{\"cmd\":\"read_frame_ram\",\"id\":6,\"frame\":50") + c.keys + "}");
        if (c.error) {
            EXPECT_EQ(v["error"].text, c.error);
        } else {
            EXPECT_EQ(v["hex"].text, c.hex);
        }
    }
    EXPECT_EQ(ask("{\"cmd\":\"read_frame_ram\",\"id\":7,\"addr\":\"0x80010000\"}")["error"].text, "missing frame");
    // For a frame that was skipped this command says "frame not in buffer", where get_frame
    // reports a mismatch.
    EXPECT_EQ(ask("{\"cmd\":\"read_frame_ram\",\"id\":7,\"frame\":49,\"addr\":\"0x80010000\"}")["error"].text,
              "frame not in buffer");
}

TEST_F(FrameHistory, FmvQuietOnlyAdvancesTheCounter) {
    debug_server_set_fmv_quiet(1);
    // Kept to show that a quiet frame adds no fingerprint, although both frame counters move on to
    // 31.
    const uint64_t fp = s_fp_total;
    record_at(30);
    debug_server_set_fmv_quiet(0);
    EXPECT_EQ(s_frame_count, 31u);
    EXPECT_EQ(s_history_count, 31u);
    EXPECT_EQ(s_fp_total, fp);
    // The slot must not carry number 30, since a quiet frame writes no record.
    EXPECT_NE(s_frame_history[30].frame, 30u);
    // Without a CPU nothing moves.
    debug_server_set_cpu(nullptr);
    record_at(40);
    // record_at itself set the counter to 40; had the recorder run on, it would be 41.
    EXPECT_EQ(s_frame_count, 40u);
    EXPECT_EQ(s_history_count, 31u);
}

TEST_F(FrameHistory, FingerprintsAndTheirResetOnLoad) {
    record_at(7);
    record_at(8);
    record_at(9);
    // A fingerprint is filed under the counter's value after the advance, so recording 7, 8 and 9
    // yields 8, 9 and 10. A lower bound of 9 leaves two, an upper bound of 8 leaves one.
    JsonValue v = ask("{\"cmd\":\"frame_fingerprint\",\"id\":1,\"frame_lo\":9}");
    ASSERT_EQ(v["entries"].items.size(), 2u);  // frames 9 and 10 (the new frame numbers)
    EXPECT_EQ(v["entries"].items[0]["frame"].number, 9);
    EXPECT_EQ(v["entries"].items[0]["wr"].text, "0x14650fb0739d0383");
    EXPECT_EQ(v["entries"].items[0]["wc"].number, 0);
    EXPECT_EQ(ask("{\"cmd\":\"frame_fingerprint\",\"id\":2,\"frame_hi\":8}")["entries"].items.size(), 1u);
    EXPECT_EQ(ask("{\"cmd\":\"frame_fingerprint\",\"id\":3,\"count\":1}")["entries"].items.size(), 1u);
    // The reset works once per arming: a load before it returns 0, the first load after it returns
    // 1 and empties the ring, and the next returns 0 again.
    EXPECT_EQ(debug_server_note_savestate_loaded(), 0);
    EXPECT_EQ(ask("{\"cmd\":\"frame_fingerprint\",\"id\":4,\"reset_on_load\":1}")["armed"].number, 1);
    EXPECT_EQ(debug_server_note_savestate_loaded(), 1);
    EXPECT_EQ(debug_server_note_savestate_loaded(), 0);
    JsonValue empty = ask("{\"cmd\":\"frame_fingerprint\",\"id\":5}");
    EXPECT_EQ(empty["total"].number, 0);
    EXPECT_EQ(empty["entries"].items.size(), 0u);
}

TEST_F(FrameHistory, AnEmptyHistoryAndTheFreezeMarker) {
    JsonValue f = ask("{\"cmd\":\"first_failure\",\"id\":1}");
    EXPECT_EQ(f["frame"].number, -1);
    EXPECT_EQ(f["message"].text, "no failures found");
    record_at(3);
    // The result is written by hand, since the recorder leaves verify at -1 and first_failure
    // looks for a failed comparison.
    s_frame_history[3].verify = 0;
    s_frame_history[3].diff_count = 5;
    JsonValue found = ask("{\"cmd\":\"first_failure\",\"id\":2}");
    EXPECT_EQ(found["frame"].number, 3);
    EXPECT_EQ(found["diff_count"].number, 5);

    g_capture_freeze_frame = 0;
    s_frame_count = 20;
    JsonValue set = ask("{\"cmd\":\"capture_freeze\",\"id\":3,\"frame\":25}");
    EXPECT_EQ(set["freeze_frame"].number, 25);
    EXPECT_EQ(set["frozen"].number, 0);
    // The capture counts as frozen once the counter reaches the marker: not at 20, but already at
    // 25 itself.
    s_frame_count = 25;
    // Without a frame argument the command only reports, so the marker stays at 25.
    JsonValue kept = ask("{\"cmd\":\"capture_freeze\",\"id\":4}");
    EXPECT_EQ(kept["freeze_frame"].number, 25);
    EXPECT_EQ(kept["cur_frame"].number, 25);
    EXPECT_EQ(kept["frozen"].number, 1);
    // The marker is a global, so it is cleared here for the tests that follow.
    g_capture_freeze_frame = 0;
}

TEST_F(FrameHistory, FrameReadCaptureKeepsOneFrame) {
    // A negative frame disarms the capture and is reported as -1, whatever the number was.
    EXPECT_EQ(ask("{\"cmd\":\"record_frame\",\"id\":1,\"frame\":-5}")["armed_frame"].number, -1);
    s_frame_count = 60;
    JsonValue armed = ask("{\"cmd\":\"record_frame\",\"id\":2,\"frame\":61}");
    EXPECT_EQ(armed["armed_frame"].number, 61);
    EXPECT_EQ(armed["cur_frame"].number, 60);
    debug_server_rec_append(4, 0x1000, 1, 0, 0);  // frame 60: not kept
    s_frame_count = 61;
    // Every third record, starting with 0, gets kind 0 and the rest kind 4; the address carries
    // the index, so record 1 must print 0x00002001.
    for (uint32_t i = 0; i < 4500; ++i) debug_server_rec_append(i % 3 == 0 ? 0 : 4, 0x2000 + i, i, 0, 0);
    s_frame_count = 62;
    debug_server_rec_append(4, 0x3000, 1, 0, 0);  // frame 62: not kept
    EXPECT_EQ(s_rec_count, 4500u);

    JsonValue all = ask("{\"cmd\":\"record_frame_dump\",\"id\":3,\"count\":5000}");
    EXPECT_EQ(all["frame"].number, 61);
    EXPECT_EQ(all["total"].number, 4500);
    EXPECT_EQ(all["overflow"].number, 0);
    // One reply lists at most 4000 entries even when 5000 are asked for, while total still reports
    // all 4500.
    ASSERT_EQ(all["entries"].items.size(), 4000u);
    EXPECT_EQ(all["entries"].items[0]["kind"].text, "ramw");
    EXPECT_EQ(all["entries"].items[1]["kind"].text, "ramr");
    EXPECT_EQ(all["entries"].items[1]["addr"].text, "0x00002001");

    // The offset counts records and not matches: the search starts at record 10 and takes the
    // first three of kind 0, which are 12, 15 and 18.
    JsonValue window = ask("{\"cmd\":\"record_frame_dump\",\"id\":4,\"offset\":10,\"count\":3,\"kind\":0}");
    EXPECT_EQ(window["offset"].number, 10);
    ASSERT_EQ(window["entries"].items.size(), 3u);
    const int expected[] = {12, 15, 18};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(window["entries"].items[i]["i"].number, expected[i]);
    // A negative offset is raised to 0, and without a kind each record is listed.
    JsonValue plain = ask("{\"cmd\":\"record_frame_dump\",\"id\":5,\"offset\":-4,\"count\":2}");
    EXPECT_EQ(plain["offset"].number, 0);
    EXPECT_EQ(plain["entries"].items[1]["i"].number, 1);
    // Neither kind 0 nor kind 4 is listed by this dump, so the list is empty while total still
    // counts the whole capture.
    JsonValue reads = ask("{\"cmd\":\"record_reads_dump\",\"id\":6}");
    EXPECT_EQ(reads["entries"].items.size(), 0u);
    EXPECT_EQ(reads["total"].number, 4500);
    // Both dumps carry a line feed of their own.
    const std::string text = dispatch("{\"cmd\":\"record_reads_dump\",\"id\":7}");
    EXPECT_EQ(text.substr(text.size() - 3), "}\n\n");

    // The counter still stands at 62, so the capture is armed for the current frame and the
    // appends below are kept.
    ask("{\"cmd\":\"record_frame\",\"id\":8,\"frame\":62}");
    // One record more than the buffer holds: the total stops at DEBUG_REC_RECORDS and the extra
    // one shows up only as an overflow of 1.
    for (uint32_t i = 0; i < DEBUG_REC_RECORDS + 1; ++i) debug_server_rec_append(4, i, i, 0, 0);
    JsonValue full = ask("{\"cmd\":\"record_frame_dump\",\"id\":9,\"count\":1}");
    EXPECT_EQ(full["total"].number, double(DEBUG_REC_RECORDS));
    EXPECT_EQ(full["overflow"].number, 1);
}

}  // namespace
