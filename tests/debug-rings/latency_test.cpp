// The latency ring through the diagnostics clock, which the test drives:
// frames stamped at times of the test's choosing, the summary's figures
// worked out by hand, the listing, and the ring's overwritten records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "debug/latency_ring.h"
#include "host/diag_clock.h"
#include "tests/core-clock/json_lite.h"

namespace {

// Puts two functions in place of the diagnostics clock so that each stamp is exactly the tick a
// test left in s_now. The frame helper opens a record, which stamps its input, and then marks
// points 1 to 3 on that newest record; the summary and dump helpers parse the ring's JSON so that
// tests can compare single figures. The ring and the clock are shared by the whole process, so
// SetUp installs the fakes and resets the ring for each test, and TearDown resets the clock.
uint64_t s_now = 0;
// Ticks per second: at 1000000 a tick is one microsecond. A test may change it, so SetUp puts it
// back.
uint64_t s_frequency = 1000000;
uint64_t fake_counter() { return s_now; }
uint64_t fake_frequency() { return s_frequency; }

class LatencyRing : public ::testing::Test {
protected:
    void SetUp() override {
        g_diag_clock.counter = fake_counter;
        g_diag_clock.frequency = fake_frequency;
        s_frequency = 1000000;
        latency_ring_reset();
    }
    void TearDown() override { diag_clock_reset(); }

    // One frame: input, paced, swap_begin, swap_end (0: not stamped).
    static void frame(uint64_t input, uint64_t paced, uint64_t swap_begin, uint64_t swap_end) {
        // latency_ring_frame_begin reads the clock for the input stamp, so the time has to be set
        // first.
        s_now = input;
        latency_ring_frame_begin();
        const uint64_t at[] = {paced, swap_begin, swap_end};
        // Each point is stamped on its own, so swap_end can be set on a frame that has no
        // swap_begin.
        for (unsigned point = 1; point <= 3; ++point)
            if (at[point - 1]) {
                s_now = at[point - 1];
                EXPECT_EQ(latency_ring_mark(point), 1);
            }
    }

    static JsonValue summary(int window = 0) {
        char buf[4096];
        const int n = latency_ring_summary_json(buf, sizeof buf, window);
        // The returned length leaves out the terminator.
        EXPECT_EQ(n, int(std::strlen(buf)));
        JsonValue v;
        std::string error;
        EXPECT_TRUE(json_parse(buf, &v, &error)) << error << "\n" << buf;
        return v;
    }

    static JsonValue dump(int count = 0) {
        // Static keeps a megabyte off the stack.
        static char buf[1 << 20];
        const int n = latency_ring_dump_json(buf, sizeof buf, count);
        EXPECT_EQ(n, int(std::strlen(buf)));
        JsonValue v;
        std::string error;
        EXPECT_TRUE(json_parse(buf, &v, &error)) << error << "\n" << std::string(buf).substr(0, 300);
        return v;
    }
};

// In the order of the rows of want in the test worked out by hand, which pairs the two by index.
const char *const kSets[] = {"frame_period", "input_to_swap", "swap_block", "input_to_paced"};

TEST_F(LatencyRing, NoFramesGivesZeroes) {
    latency_ring_set_backend("opengl");
    latency_ring_set_present_mode(1);
    const JsonValue v = summary();
    EXPECT_EQ(v.keys, (std::vector<std::string>{"backend", "present_mode", "frames", "frame_period", "input_to_swap",
                                                "swap_block", "input_to_paced"}));
    EXPECT_EQ(v["backend"].text, "opengl");
    EXPECT_EQ(v["present_mode"].number, 1);
    EXPECT_EQ(v["frames"].number, 0);
    for (const char *set : kSets) {
        const JsonValue &s = v[set];
        EXPECT_EQ(s.keys, (std::vector<std::string>{"mean_us", "min_us", "max_us", "p50_us", "p95_us", "n"}));
        // Compares the text, not the number, so the single decimal is part of what is checked.
        for (const char *k : {"mean_us", "min_us", "max_us", "p50_us", "p95_us"}) EXPECT_EQ(s[k].text, "0.0") << set;
        EXPECT_EQ(s["n"].text, "0");
    }
    EXPECT_EQ(latency_ring_mark(1), 0) << "no record to stamp";
    latency_ring_restamp_input();  // nothing to restamp
    EXPECT_EQ(latency_ring_frames(), 0u);
    char buf[16];
    EXPECT_EQ(latency_ring_dump_json(buf, sizeof buf, 0), 2);
    EXPECT_STREQ(buf, "[]");
}

// Five frames; the expected figures by hand (ticks at 1 MHz are
// microseconds):
//   inputs 1000 1016 1034 1050 1070: periods 16 18 16 20
//     sorted 16 16 18 20: mean 17.5, min 16, max 20, p50 [2] 18, p95 [3] 20
//   swap_begin - input 5 6 7 8 14: mean 8, p50 [2] 7, p95 [4] 14
//   swap_end - swap_begin 1 1 2 3 3: mean 2, p50 2, p95 3
//   paced - input 2 4 1 3 5: mean 3, min 1, max 5, p50 3, p95 5
TEST_F(LatencyRing, FiveFramesWorkedOutByHand) {
    const uint64_t input[] = {1000, 1016, 1034, 1050, 1070};
    // Offsets, not times: paced and to_swap count from the frame's input and block from its
    // swap_begin. Frame 4 is stamped at 1070, 1075, 1084 and 1087.
    const uint64_t paced[] = {2, 4, 1, 3, 5};
    const uint64_t to_swap[] = {5, 6, 7, 8, 14};
    const uint64_t block[] = {1, 1, 2, 3, 3};
    struct Want {
        double mean, min, max, p50, p95;
        int n;
    };
    // The period has four samples, not five, because frame 0 has no predecessor.
    const Want want[] = {{17.5, 16, 20, 18, 20, 4}, {8, 5, 14, 7, 14, 5}, {2, 1, 3, 2, 3, 5}, {3, 1, 5, 3, 5, 5}};
    const struct {
        uint64_t frequency;
        double per_tick;
    } clocks[] = {{1000000, 1.0}, {0, 1.0} /* 1 MHz taken */, {500000, 2.0}, {250000, 4.0}};
    for (const auto &clock : clocks) {
        latency_ring_reset();
        for (int i = 0; i < 5; ++i)
            frame(input[i], input[i] + paced[i], input[i] + to_swap[i], input[i] + to_swap[i] + block[i]);
        // Set after the frames are stamped: stamps are kept in ticks and turned into microseconds
        // when the summary is asked for. At 500000 the mean period of 17.5 ticks reads as 35
        // microseconds.
        s_frequency = clock.frequency;
        const JsonValue v = summary();
        EXPECT_EQ(v["frames"].number, 5);
        for (int s = 0; s < 4; ++s) {
            const JsonValue &set = v[kSets[s]];
            const Want &w = want[s];
            EXPECT_DOUBLE_EQ(set["mean_us"].number, w.mean * clock.per_tick) << kSets[s] << " at " << clock.frequency;
            EXPECT_DOUBLE_EQ(set["min_us"].number, w.min * clock.per_tick) << kSets[s];
            EXPECT_DOUBLE_EQ(set["max_us"].number, w.max * clock.per_tick) << kSets[s];
            EXPECT_DOUBLE_EQ(set["p50_us"].number, w.p50 * clock.per_tick) << kSets[s];
            EXPECT_DOUBLE_EQ(set["p95_us"].number, w.p95 * clock.per_tick) << kSets[s];
            EXPECT_EQ(set["n"].number, w.n) << kSets[s];
        }
        // A window of two frames: two of each, the first listed frame's
        // period taken from its predecessor before the window.
        const JsonValue two = summary(2);
        EXPECT_EQ(two["frame_period"]["n"].number, 2);
        // Frames 3 and 4 have periods of 16 and 20, the first of them reaching back to frame 2.
        EXPECT_DOUBLE_EQ(two["frame_period"]["mean_us"].number, 18 * clock.per_tick);
        EXPECT_EQ(two["input_to_paced"]["n"].number, 2);
    }

    // The listing, in microseconds from the first listed input.
    s_frequency = 1000000;
    const JsonValue d = dump();
    ASSERT_EQ(d.items.size(), 5u);
    EXPECT_EQ(d[0].keys, (std::vector<std::string>{"f", "input", "paced", "swap_begin", "swap_end"}));
    EXPECT_EQ(d[0]["f"].number, 0);
    EXPECT_EQ(d[0]["input"].text, "0.0");
    EXPECT_EQ(d[0]["paced"].text, "2.0");
    EXPECT_EQ(d[4]["f"].number, 4);
    EXPECT_EQ(d[4]["input"].text, "70.0");
    // Frame 4's swap_end is at tick 1087, less the 1000 of frame 0's input.
    EXPECT_EQ(d[4]["swap_end"].text, "87.0");
    const JsonValue last2 = dump(2);
    ASSERT_EQ(last2.items.size(), 2u);
    // Frames keep their overall number in a shorter listing; only the times start again, here from
    // 1050.
    EXPECT_EQ(last2[0]["f"].number, 3);
    EXPECT_EQ(last2[0]["input"].text, "0.0") << "measured from the first record listed";
    EXPECT_EQ(last2[1]["input"].text, "20.0");
}

TEST_F(LatencyRing, AFrameNotStampedAtSwapBegin) {
    frame(1000, 1003, 1006, 1008);
    frame(1020, 1024, 0, 1030);  // swap_end stamped, swap_begin never
    const JsonValue v = summary();
    EXPECT_EQ(v["frame_period"]["n"].number, 1);
    EXPECT_EQ(v["input_to_paced"]["n"].number, 2);
    // Both intervals that touch swap_begin lose the second frame, while the period and
    // input_to_paced keep it.
    EXPECT_EQ(v["input_to_swap"]["n"].number, 1);
    EXPECT_EQ(v["swap_block"]["n"].number, 1);
    EXPECT_DOUBLE_EQ(v["swap_block"]["mean_us"].number, 2);
    const JsonValue d = dump();
    ASSERT_EQ(d.items.size(), 2u);
    // An unstamped point is listed as -1.0, which can't be mistaken for a stamp at the listing's
    // start, 0.0.
    EXPECT_EQ(d[1]["swap_begin"].text, "-1.0");
    EXPECT_EQ(d[1]["swap_end"].text, "30.0");

    // A later stamp earlier than its start is no sample either; a restamped
    // input moves the newest record.
    frame(1040, 1035, 0, 0);
    EXPECT_EQ(summary()["input_to_paced"]["n"].number, 2);
    s_now = 1050;
    latency_ring_restamp_input();
    EXPECT_EQ(dump()[2]["input"].text, "50.0");
}

TEST_F(LatencyRing, MarksOnlyPointsOneToThree) {
    // Opens a record first, so that the marks below are refused for their point and not for want
    // of a record.
    frame(500, 0, 0, 0);
    s_now = 600;
    for (unsigned point : {0u, 4u, 100u}) EXPECT_EQ(latency_ring_mark(point), 0) << point;
    const JsonValue d = dump();
    EXPECT_EQ(d[0]["paced"].text, "-1.0");
    EXPECT_EQ(d[0]["swap_begin"].text, "-1.0");
    EXPECT_EQ(d[0]["swap_end"].text, "-1.0");
}

TEST_F(LatencyRing, AnOverwrittenRecordIsNotCounted) {
    // One frame more than the ring holds, so the last one takes the place of frame 0.
    for (uint64_t f = 0; f <= LATENCY_RING_SIZE; ++f) frame(1000 + f * 10, 1000 + f * 10 + 3, 0, 0);
    // Counts every frame begun, including those no longer held.
    EXPECT_EQ(latency_ring_frames(), uint64_t(LATENCY_RING_SIZE + 1));
    // A window wider than the ring takes just the records that are left.
    const JsonValue v = summary(10000);
    EXPECT_EQ(v["frames"].number, LATENCY_RING_SIZE + 1);
    EXPECT_EQ(v["input_to_paced"]["n"].number, LATENCY_RING_SIZE) << "frame 0 was overwritten";
    EXPECT_EQ(v["frame_period"]["n"].number, LATENCY_RING_SIZE - 1) << "frame 1's predecessor is gone";
    // Inputs are 10 ticks apart. Pairing frame 1 with the newest frame, which now sits in frame
    // 0's place, would show up here as a far larger figure.
    EXPECT_DOUBLE_EQ(v["frame_period"]["max_us"].number, 10);
    const JsonValue d = dump(10000);
    ASSERT_EQ(d.items.size(), size_t(LATENCY_RING_SIZE));
    EXPECT_EQ(d[0]["f"].number, 1);
    // A window of 0 selects the default, as a count of 0 does for the listing.
    EXPECT_EQ(summary()["input_to_paced"]["n"].number, 240) << "the default window";
    EXPECT_EQ(dump().items.size(), 120u) << "the default count";
}

TEST_F(LatencyRing, BackendNameIsCutAndNullIgnored) {
    latency_ring_set_backend("abcdefghijklmnopqrst");
    // 15 of the 20 letters are kept.
    EXPECT_EQ(summary()["backend"].text, "abcdefghijklmno");
    latency_ring_set_backend(nullptr);
    EXPECT_EQ(summary()["backend"].text, "abcdefghijklmno");
    // A shorter name replaces the old one whole, with none of its tail left behind.
    latency_ring_set_backend("vulkan");
    latency_ring_set_present_mode(-1);
    EXPECT_EQ(summary()["backend"].text, "vulkan");
    EXPECT_EQ(summary()["present_mode"].number, -1);
}

TEST_F(LatencyRing, SmallBuffersAreNeverOverrun) {
    // Enough frames that the full listing is longer than the buffers tried here, so the listing
    // has to stop early.
    for (int f = 0; f < 40; ++f) frame(1000 + f * 16, 1002 + f * 16, 1004 + f * 16, 1006 + f * 16);
    constexpr size_t kGuard = 64;
    for (int size = 0; size <= 1200; ++size) {
        for (int which = 0; which < 2; ++which) {
            // The guard bytes past the stated size must keep their fill; the size passed on leaves
            // them out.
            std::vector<char> buf(size_t(size) + kGuard, '\x5A');
            const int n = which ? latency_ring_dump_json(buf.data(), size, 0)
                                : latency_ring_summary_json(buf.data(), size, 0);
            for (size_t i = size_t(size); i < buf.size(); ++i)
                if (buf[i] != '\x5A') {
                    ADD_FAILURE() << (which ? "dump" : "summary") << " size " << size << " wrote at " << i;
                    break;
                }
            if (n == 0) {
                // When nothing fits the result is 0 and the buffer holds an empty string, which
                // itself needs one byte, so size 0 is left out.
                if (size > 0) {
                    EXPECT_EQ(buf[0], '\0');
                }
                continue;
            }
            // A length below the size leaves room for the terminator.
            ASSERT_LT(n, size);
            JsonValue v;
            std::string error;
            // Text that is returned has to be complete JSON at every size, never a cut-off piece.
            EXPECT_TRUE(json_parse(std::string(buf.data(), size_t(n)), &v, &error)) << size << ": " << error;
        }
    }
    // The listing stops with fewer than 128 characters of room.
    char buf[400];
    const int n = latency_ring_dump_json(buf, sizeof buf, 0);
    JsonValue v;
    std::string error;
    ASSERT_TRUE(json_parse(buf, &v, &error)) << error;
    EXPECT_GE(v.items.size(), 1u);
    EXPECT_LT(v.items.size(), 40u);
    const std::string text(buf, size_t(n));
    const size_t last = text.rfind(",{");
    ASSERT_NE(last, std::string::npos);
    // With 400 bytes, the last record's comma is at offset 272 or lower.
    EXPECT_GE(int(sizeof buf) - int(last), 128) << "the last record began with 128 characters of room or more";
    // The text ends past offset 272, so the listing didn't stop while another record still had
    // room to begin.
    EXPECT_LT(int(sizeof buf) - n, 128) << "no further record began";
}

}  // namespace
