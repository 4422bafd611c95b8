// The GPU's 288-byte register record: its layout, round trips (also in the
// middle of a command or an upload), refusal of other sizes, of fields out
// of range and of states no GPU holds (a command collecting other than its
// word count, an upload expecting other than the words its rectangle and
// cursor leave) with the live state unchanged and the reason given, every
// real collecting and upload state accepted, and the renderer drawing with
// the restored draw offset, mask bits and texture window.
#include <cstring>
#include <string>
#include <vector>

#include "core/psx_video_timing.h"
#include "gpu_test_util.h"

using namespace gpu_test;

namespace {

std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> s(gpu_snapshot_bytes());
    gpu_snapshot_write(s.data());
    return s;
}

uint32_t get32(const std::vector<uint8_t> &s, size_t off) {
    return uint32_t(s[off]) | uint32_t(s[off + 1]) << 8 | uint32_t(s[off + 2]) << 16 |
           uint32_t(s[off + 3]) << 24;
}
uint16_t get16(const std::vector<uint8_t> &s, size_t off) {
    return uint16_t(s[off] | s[off + 1] << 8);
}
void put(std::vector<uint8_t> &s, size_t off, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[off + size_t(i)] = uint8_t(v >> (8 * i));
}

class Snapshot : public GpuTest {};

TEST_F(Snapshot, SizeAndLayout) {
    EXPECT_EQ(gpu_snapshot_bytes(), 288u);
    EXPECT_EQ(gpu_cosim_snapshot_bytes(), 288u);
    gp0(0xE1000000u | 0x3u | 0x10u | 0x40u | 0x100u | 0x200u);
    gp0(0xE5000000u | ((uint32_t(-3) & 0x7FF) << 11) | 7u);
    gp1(0x05000000u | 100u | 200u << 10);
    gp1(0x10000007u);
    gp0({0x02123456u, xy(16, 32)});  // a fill waiting for its last word
    const std::vector<uint8_t> s = snapshot();
    EXPECT_EQ(get32(s, 0), 3u);                  // texpage_x
    EXPECT_EQ(get32(s, 4), 1u);                  // texpage_y
    EXPECT_EQ(get32(s, 8), 2u);                  // semi_transparency
    EXPECT_EQ(get32(s, 12), 2u);                 // texpage_colors
    EXPECT_EQ(get32(s, 16), 1u);                 // dither
    EXPECT_EQ(get32(s, 64), 7u);                 // draw_offset_x
    EXPECT_EQ(get32(s, 68), uint32_t(-3));       // draw_offset_y
    EXPECT_EQ(get32(s, 96), 1u);                 // display_disabled
    EXPECT_EQ(get32(s, 112), 100u);              // display_area_x
    EXPECT_EQ(get32(s, 116), 200u);              // display_area_y
    EXPECT_EQ(get32(s, 120), 0x200u);            // h_display_x1
    EXPECT_EQ(get32(s, 136), 2u);                // gpuread_latch
    EXPECT_EQ(get32(s, 140), 1u);                // gp0_state: collecting
    EXPECT_EQ(get32(s, 144), 0x02123456u);       // gp0_cmd_buf[0]
    EXPECT_EQ(get32(s, 148), xy(16, 32));        // gp0_cmd_buf[1]
    EXPECT_EQ(get32(s, 208), 2u);                // collected
    EXPECT_EQ(get32(s, 212), 3u);                // needed
    EXPECT_EQ(get32(s, 216), 0xFFFFFFFFu);       // next source
    EXPECT_EQ(get32(s, 220), 0xFFFFFFFFu);       // command source
}

TEST_F(Snapshot, RoundTripRestoresEveryField) {
    gp0(0xE1000000u | 0x7FFu);
    gp0({0xE2012345u, 0xE3000000u | (17u << 10) | 33u, 0xE4000000u | (200u << 10) | 300u});
    gp0({0xE5000000u | (5u << 11) | 9u, 0xE6000003u});
    gp1(0x08000000u | 0x7Fu);
    gp1(0x06000000u | 0x123u | 0x456u << 12);
    gp1(0x07000000u | 0x21u | 0x101u << 10);
    gp0({0x58000000u | 0x123456u, xy(3, 4), 0x00654321u});  // a shaded polyline in progress
    const std::vector<uint8_t> a = snapshot();
    const uint32_t stat = gpu_read_gpustat();

    gpu_init();
    EXPECT_NE(snapshot(), a);
    ASSERT_EQ(gpu_snapshot_read(a.data(), uint32_t(a.size())), 1);
    EXPECT_EQ(snapshot(), a);
    EXPECT_EQ(gpu_read_gpustat(), stat);
    EXPECT_EQ(get16(a, 224), gp0_color15(0x654321u));  // polyline_color
    EXPECT_EQ(int32_t(get32(a, 226)), 3 + 9);           // prev x with the offset
    EXPECT_EQ(get32(a, 240), 2u);                        // phase: next a vertex
}

TEST_F(Snapshot, ACommandResumesAfterARestore) {
    open_draw_area();
    gp0({0x020000FFu, xy(16, 32)});
    const std::vector<uint8_t> a = snapshot();
    gpu_init();
    ASSERT_EQ(gpu_snapshot_read(a.data(), uint32_t(a.size())), 1);
    gp0(xy(16, 2));
    EXPECT_EQ(count_not(16, 32, 31, 33, rgb15(31, 0, 0)), 0);
    EXPECT_EQ(count_eq_all(rgb15(31, 0, 0)), 32);
}

TEST_F(Snapshot, AnUploadResumesAfterARestore) {
    gp0({0xA0000000u, xy(100, 100), xy(3, 2), 0x00020001u});
    const std::vector<uint8_t> a = snapshot();
    EXPECT_EQ(get32(a, 140), 2u);
    EXPECT_EQ(get16(a, 252), 2u);  // column
    EXPECT_EQ(get32(a, 256), 2u);  // words still expected
    gp1(0x01000000u);
    ASSERT_EQ(gpu_snapshot_read(a.data(), uint32_t(a.size())), 1);
    gp0(0x00040003u);
    gp0(0x00060005u);
    EXPECT_EQ(px(100, 100), 1);
    EXPECT_EQ(px(102, 100), 3);
    EXPECT_EQ(px(100, 101), 4);
    EXPECT_EQ(px(102, 101), 6);
    gp0({0x020000FFu, xy(0, 0), xy(16, 1)});  // back to commands
    EXPECT_EQ(px(0, 0), rgb15(31, 0, 0));
}

TEST_F(Snapshot, RestoresTheVideoStandard) {
    gp1(0x08000008u);  // PAL
    const std::vector<uint8_t> pal = snapshot();
    gp1(0x08000000u);
    EXPECT_EQ(g_psx_vblank_cycles, 564480u);
    ASSERT_EQ(gpu_snapshot_read(pal.data(), uint32_t(pal.size())), 1);
    EXPECT_EQ(g_psx_vblank_cycles, 677376u);
    EXPECT_EQ(psx_video_timing_is_pal(), 1);
    EXPECT_EQ(gpu_read_gpustat() & (1u << 20), 1u << 20);
    gp1(0x08000000u);
}

TEST_F(Snapshot, OtherSizesAreRefused) {
    gp0(0xE5000000u | 12u);
    std::vector<uint8_t> other = snapshot();
    gp0(0xE5000000u | 34u);
    const std::vector<uint8_t> live = snapshot();
    other.push_back(0);
    EXPECT_EQ(gpu_snapshot_read(other.data(), 289), 0);
    EXPECT_EQ(gpu_snapshot_read(other.data(), 287), 0);
    EXPECT_EQ(gpu_snapshot_read(other.data(), 0), 0);
    EXPECT_EQ(gpu_snapshot_read(nullptr, 288), 0);
    EXPECT_EQ(snapshot(), live);
}

struct BadField {
    const char *name;
    size_t offset;
    int bytes;
    uint32_t value;
};

TEST_F(Snapshot, FieldsOutOfRangeAreRefused) {
    const BadField cases[] = {
        {"texpage_x", 0, 4, 16},
        {"texpage_y", 4, 4, 2},
        {"semi_transparency", 8, 4, 4},
        {"texpage_colors", 12, 4, 4},
        {"texture_disable", 24, 4, 2},
        {"texture_window_value", 28, 4, 0x100000},
        {"check_mask_bit", 36, 4, 2},
        {"draw_area_left", 48, 4, 1024},
        {"draw_area_bottom", 60, 4, 0xFFFFFFFF},
        {"draw_offset_x", 64, 4, 1024},
        {"draw_offset_y", 68, 4, uint32_t(-1025)},
        {"hres1", 72, 4, 4},
        {"video_mode", 84, 4, 2},
        {"dma_direction", 104, 4, 4},
        {"lcf", 108, 4, 2},
        {"display_area_x", 112, 4, 1024},
        {"display_area_y", 116, 4, 512},
        {"h_display_x2", 124, 4, 0x1000},
        {"v_display_y1", 128, 4, 0x400},
        {"gp0_state", 140, 4, 5},
        {"gp0_words_collected", 208, 4, 17},
        {"gp0_words_needed", 212, 4, uint32_t(-1)},
        {"polyline_color", 224, 2, 0x8000},
        {"polyline_prev_x", 226, 4, 0x7FFFFFFF},
        {"polyline_has_prev", 240, 4, 4},
        {"vram_write_x", 244, 2, 1024},
        {"vram_write_w", 248, 2, 1025},
        {"vram_write_h", 250, 2, 513},
        {"vram_read_active", 260, 4, 2},
        {"vram_read_y", 266, 2, 512},
        {"vram_read_h", 270, 2, 600},
        {"s_d24_upload_x1", 276, 4, 1025},
        {"s_d24_present_hold", 280, 4, 4},
        {"s_d24_present_hold", 280, 4, uint32_t(-1)},
    };
    gp0(0xE5000000u | 12u);
    const std::vector<uint8_t> good = snapshot();
    ASSERT_EQ(gpu_snapshot_read(good.data(), 288), 1);  // the unmodified record is fine
    gp0(0xE5000000u | 34u);
    const std::vector<uint8_t> live = snapshot();
    for (const BadField &c : cases) {
        std::vector<uint8_t> bad = good;
        put(bad, c.offset, c.value, c.bytes);
        EXPECT_EQ(gpu_snapshot_read(bad.data(), 288), 0) << c.name << " = " << c.value;
        EXPECT_EQ(snapshot(), live) << c.name;
    }
}

TEST_F(Snapshot, InconsistentMachineStatesAreRefused) {
    const std::vector<uint8_t> live = snapshot();
    auto refused = [&](auto &&edit) {
        std::vector<uint8_t> bad = live;
        edit(bad);
        return gpu_snapshot_read(bad.data(), 288) == 0 && snapshot() == live;
    };
    // Collecting with nothing left to collect.
    EXPECT_TRUE(refused([](auto &s) {
        put(s, 140, 1, 4);
        put(s, 208, 3, 4);
        put(s, 212, 3, 4);
    }));
    // An upload whose cursor lies outside its rectangle, or that expects no
    // more words, or more than the rectangle holds.
    auto upload = [](std::vector<uint8_t> &s, int w, int h, int col, int row, uint32_t remaining) {
        put(s, 140, 2, 4);
        put(s, 248, uint32_t(w), 2);
        put(s, 250, uint32_t(h), 2);
        put(s, 252, uint32_t(col), 2);
        put(s, 254, uint32_t(row), 2);
        put(s, 256, remaining, 4);
    };
    EXPECT_TRUE(refused([&](auto &s) { upload(s, 4, 4, 4, 0, 4); }));
    EXPECT_TRUE(refused([&](auto &s) { upload(s, 4, 4, 0, 4, 4); }));
    EXPECT_TRUE(refused([&](auto &s) { upload(s, 4, 4, 0, 0, 0); }));
    EXPECT_TRUE(refused([&](auto &s) { upload(s, 4, 4, 0, 0, 9); }));
    EXPECT_TRUE(refused([&](auto &s) { upload(s, 0, 4, 0, 0, 1); }));
    // An active read with an empty rectangle or a cursor past it.
    EXPECT_TRUE(refused([](auto &s) {
        put(s, 260, 1, 4);
        put(s, 268, 0, 2);
        put(s, 270, 4, 2);
    }));
    EXPECT_TRUE(refused([](auto &s) {
        put(s, 260, 1, 4);
        put(s, 268, 4, 2);
        put(s, 270, 4, 2);
        put(s, 274, 4, 2);
    }));
    // A consistent upload in the middle is accepted: 4 x 4 pixels, ten of
    // them (five words) in, three words to go.
    std::vector<uint8_t> ok = live;
    upload(ok, 4, 4, 2, 2, 3);
    EXPECT_EQ(gpu_snapshot_read(ok.data(), 288), 1);
}

// ---- states that no GPU combines -----------------------------------------------

// Record offsets of the GP0 and upload fields.
constexpr size_t kState = 140, kCmd0 = 144, kCollected = 208, kNeeded = 212;
constexpr size_t kWriteW = 248, kWriteH = 250, kWriteCol = 252, kWriteRow = 254, kRemaining = 256;

void collecting(std::vector<uint8_t> &s, uint32_t word0, int collected, int needed) {
    put(s, kState, 1, 4);
    put(s, kCmd0, word0, 4);
    put(s, kCollected, uint32_t(collected), 4);
    put(s, kNeeded, uint32_t(needed), 4);
}
void uploading(std::vector<uint8_t> &s, int w, int h, int col, int row, uint32_t remaining) {
    put(s, kState, 2, 4);
    put(s, kWriteW, uint32_t(w), 2);
    put(s, kWriteH, uint32_t(h), 2);
    put(s, kWriteCol, uint32_t(col), 2);
    put(s, kWriteRow, uint32_t(row), 2);
    put(s, kRemaining, remaining, 4);
}

struct BadRecord {
    const char *name;
    void (*edit)(std::vector<uint8_t> &);
    const char *reason_part;  // in gpu_snapshot_refusal()
};

TEST_F(Snapshot, RecordsNoGpuHoldsAreRefusedWithTheirReason) {
    const BadRecord cases[] = {
        // Collecting for a command byte that is not collected at all: 1Fh
        // would reach the executor's fatal stop, E1h and polylines never
        // collect, F0h is no command.
        {"collecting_1Fh", [](auto &s) { collecting(s, 0x1F000000u, 1, 2); },
         "command 1Fh, a one-word command"},
        {"collecting_E1h", [](auto &s) { collecting(s, 0xE1000000u, 1, 3); },
         "command E1h, a one-word command"},
        {"collecting_polyline", [](auto &s) { collecting(s, 0x48000000u, 1, 3); },
         "command 48h, a polyline"},
        {"collecting_no_command", [](auto &s) { collecting(s, 0xF0000000u, 1, 3); },
         "command F0h, which is no command"},
        // Collecting more or fewer words than the command takes: too few
        // leave its last words to be read as commands.
        {"collecting_too_few", [](auto &s) { collecting(s, 0x2C808080u, 2, 3); },
         "collecting 3 words for command 2Ch, which takes 9"},
        {"collecting_too_many", [](auto &s) { collecting(s, 0x02000000u, 1, 4); },
         "collecting 4 words for command 02h, which takes 3"},
        {"collecting_all_in", [](auto &s) { collecting(s, 0x02000000u, 3, 3); },
         "collecting with 3 of 3 words already in"},
        {"collecting_nothing_in", [](auto &s) { collecting(s, 0x02000000u, 0, 3); },
         "collecting with 0 of 3 words already in"},
        // Uploads whose words still expected disagree with the rectangle and
        // the cursor: fewer end the upload early, more are never taken.
        {"upload_one_word_short", [](auto &s) { uploading(s, 4, 4, 2, 2, 2); },
         "expects 2 more words where its rectangle and cursor leave 3"},
        {"upload_one_word_over", [](auto &s) { uploading(s, 4, 4, 2, 2, 4); },
         "expects 4 more words where its rectangle and cursor leave 3"},
        {"upload_whole_rectangle_midway", [](auto &s) { uploading(s, 4, 4, 0, 3, 8); },
         "expects 8 more words where its rectangle and cursor leave 2"},
        {"upload_odd_rectangle_rounded_down", [](auto &s) { uploading(s, 3, 3, 0, 0, 4); },
         "expects 4 more words where its rectangle and cursor leave 5"},
        {"upload_odd_tail_rounded_down", [](auto &s) { uploading(s, 3, 3, 2, 1, 2); },
         "between the two pixels"},
        {"upload_full_vram_short", [](auto &s) { uploading(s, 1024, 512, 0, 0, 262143); },
         "expects 262143 more words where its rectangle and cursor leave 262144"},
        // Each data word moves two pixels: the cursor is never on an odd one.
        {"upload_cursor_between_pixels", [](auto &s) { uploading(s, 4, 4, 1, 2, 3); },
         "between the two pixels of a data word"},
        {"upload_cursor_odd_in_odd_row", [](auto &s) { uploading(s, 5, 2, 0, 1, 3); },
         "between the two pixels of a data word"},
        // Words expected with no upload running.
        {"remaining_without_upload", [](auto &s) { put(s, kRemaining, 5, 4); },
         "5 upload words are expected with no upload running"},
    };
    gp0(0xE5000000u | 12u);
    const std::vector<uint8_t> base = snapshot();
    ASSERT_EQ(get32(base, kState), 0u);
    ASSERT_EQ(gpu_snapshot_read(base.data(), 288), 1);
    EXPECT_EQ(gpu_snapshot_refusal(), nullptr);
    gp0({0x02000000u | 0x00FF00u, xy(16, 8)});  // the live GPU collects a fill
    const std::vector<uint8_t> live = snapshot();
    for (const BadRecord &c : cases) {
        std::vector<uint8_t> bad = base;
        c.edit(bad);
        EXPECT_EQ(gpu_snapshot_read(bad.data(), 288), 0) << c.name;
        const char *why = gpu_snapshot_refusal();
        ASSERT_NE(why, nullptr) << c.name;
        EXPECT_NE(std::string(why).find(c.reason_part), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(snapshot(), live) << c.name;
    }
    // The live fill still completes with its third word.
    gp0(xy(16, 1));
    EXPECT_EQ(get32(snapshot(), kState), 0u);
    EXPECT_EQ(px(16, 8), rgb15(0, 31, 0));
    EXPECT_EQ(px(32, 8), 0);
}

TEST_F(Snapshot, RefusalsOfSizeAndRangeGiveTheirReason) {
    std::vector<uint8_t> s = snapshot();
    EXPECT_EQ(gpu_snapshot_read(s.data(), 287), 0);
    EXPECT_STREQ(gpu_snapshot_refusal(), "the record is 287 bytes, not 288");
    EXPECT_EQ(gpu_snapshot_read(nullptr, 288), 0);
    EXPECT_STREQ(gpu_snapshot_refusal(), "no record was given");
    put(s, 0, 16, 4);
    EXPECT_EQ(gpu_snapshot_read(s.data(), 288), 0);
    EXPECT_STREQ(gpu_snapshot_refusal(), "texpage_x is 16, above 15");
    put(s, 0, 0, 4);
    put(s, 64, 1024, 4);
    EXPECT_EQ(gpu_snapshot_read(s.data(), 288), 0);
    EXPECT_STREQ(gpu_snapshot_refusal(), "the draw offset (1024, 0) lies outside -1024..1023");
    put(s, 64, 0, 4);
    EXPECT_EQ(gpu_snapshot_read(s.data(), 288), 1);
    EXPECT_EQ(gpu_snapshot_refusal(), nullptr);
}

// Every state the GPU passes through while collecting a command is one the
// reader takes: each command byte of two words or more, stopped after each
// of its words but the last.
TEST_F(Snapshot, EveryCollectingStateIsAccepted) {
    int checked = 0;
    for (int op = 0; op < 256; ++op) {
        const int n = gp0_command_word_count(uint8_t(op));
        if (n < 2) continue;
        gp0(uint32_t(op) << 24);
        for (int k = 1; k < n; ++k) {
            const std::vector<uint8_t> s = snapshot();
            ASSERT_EQ(get32(s, kState), 1u) << std::hex << op;
            ASSERT_EQ(gpu_snapshot_read(s.data(), 288), 1)
                << std::hex << op << " after " << k << ": " << gpu_snapshot_refusal();
            ++checked;
            if (k + 1 < n) gp0(0);
        }
        gp1(0x01000000u);  // abandoned before its last word
    }
    EXPECT_GT(checked, 200);
}

// Every state of a real upload is one the reader takes, and a record taken
// after any word resumes to the same pixels and ends on the same word.
TEST_F(Snapshot, EveryUploadStateIsAcceptedAndResumes) {
    const int sizes[][2] = {{1, 1}, {2, 1}, {3, 1}, {3, 3}, {4, 4}, {5, 2}, {7, 3}, {17, 5}};
    for (const auto &wh : sizes) {
        const int w = wh[0], h = wh[1];
        const uint32_t words = uint32_t(w * h + 1) / 2;
        for (uint32_t cut = 0; cut < words; ++cut) {
            gpu_init();
            gp0({0xA0000000u, xy(40, 30), xy(w, h)});
            for (uint32_t i = 0; i < cut; ++i) gp0(0x00010001u * (i + 1));
            const std::vector<uint8_t> s = snapshot();
            ASSERT_EQ(get32(s, kState), 2u);
            ASSERT_EQ(get32(s, kRemaining), words - cut);
            gpu_init();
            ASSERT_EQ(gpu_snapshot_read(s.data(), 288), 1)
                << w << "x" << h << " after " << cut << ": " << gpu_snapshot_refusal();
            for (uint32_t i = cut; i < words; ++i) {
                ASSERT_EQ(get32(snapshot(), kState), 2u) << w << "x" << h << " word " << i;
                gp0(0x00010001u * (i + 1));
            }
            EXPECT_EQ(get32(snapshot(), kState), 0u) << w << "x" << h << " cut " << cut;
            // Only the pixels uploaded after the restore are in VRAM (it was
            // cleared): pixel p came with word p / 2 + 1.
            for (int p = 0; p < w * h; ++p) {
                const uint32_t word = uint32_t(p / 2);
                const uint16_t want = word >= cut ? uint16_t(word + 1) : 0;
                EXPECT_EQ(px(40 + p % w, 30 + p / w), want) << w << "x" << h << " cut " << cut << " p " << p;
            }
        }
    }
}

// The renderer keeps its own drawing state; after a restore it must draw
// with the restored one.
class RestoreRenderer : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        open_draw_area();
        // A 15-bit texture at page x 5 (column 320), row 0: texels 0-7 are
        // 0x0001..0x0008, texels 8-15 are 0x0011..0x0018.
        std::vector<uint16_t> t(16);
        for (int i = 0; i < 8; ++i) t[i] = uint16_t(1 + i), t[8 + i] = uint16_t(0x11 + i);
        upload(320, 0, 16, 1, t);
        gp0(0xE1000105u);  // page x 5, 15-bit
    }
    // State A: no offset, no mask bits, no texture window.
    static void state_a() {
        gp0({0xE5000000u, 0xE6000000u, 0xE2000000u});
    }
    // State B: offset (100, 50), set and check the mask bit, a window that
    // folds u 8-15 onto 0-7 (mask x 1, offset 0).
    static void state_b() {
        gp0({0xE5000000u | (50u << 11) | 100u, 0xE6000003u, 0xE2000001u});
    }
    // A raw 8x1 textured rectangle from u = 8 at (10, 10), and a red 2x1
    // rectangle at (20, 10) over a protected pixel.
    static void draw() {
        gp0({0x65000000u, xy(10, 10), 0x00000008u, xy(8, 1)});
        gp0({0x600000FFu, xy(20, 10), xy(2, 1)});
    }
    static void mark_protected() {
        set_px(20, 10, 0x8000 | 0x0123);
        set_px(120, 60, 0x8000 | 0x0123);
    }
};

TEST_F(RestoreRenderer, RestoredUnmaskedStateIsUsed) {
    state_a();
    const std::vector<uint8_t> a = snapshot();
    state_b();
    ASSERT_EQ(gpu_snapshot_read(a.data(), 288), 1);
    mark_protected();
    draw();
    // No offset: drawn at (10, 10); no window: texels 0x11..0x18; no mask
    // check: the protected pixel is overwritten; no set mask: bit 15 clear.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(px(10 + i, 10), 0x11 + i) << i;
    EXPECT_EQ(px(20, 10), rgb15(31, 0, 0));
    EXPECT_EQ(px(21, 10), rgb15(31, 0, 0));
    EXPECT_EQ(px(110, 60), 0);
}

TEST_F(RestoreRenderer, RestoredMaskedStateIsUsed) {
    state_b();
    const std::vector<uint8_t> b = snapshot();
    state_a();
    ASSERT_EQ(gpu_snapshot_read(b.data(), 288), 1);
    mark_protected();
    draw();
    // Offset (100, 50); the window folds u 8-15 onto 0-7; texels drawn with
    // the set-mask bit; the protected pixel at (120, 60) survives.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(px(110 + i, 60), 0x8000 | (1 + i)) << i;
    EXPECT_EQ(px(120, 60), 0x8000 | 0x0123);
    EXPECT_EQ(px(121, 60), 0x8000 | rgb15(31, 0, 0));
    EXPECT_EQ(px(10, 10), 0);
}

// ---- render-pass checkpoint, hash and dump -------------------------------------

TEST_F(Snapshot, CheckpointRestoresOnce) {
    gp0(0xE5000000u | 12u);
    gpu_read_gpustat();
    ASSERT_EQ(gpu_pass_checkpoint_save(), 1);
    const std::vector<uint8_t> saved = snapshot();
    const uint32_t polls = gpustat_poll_count;
    gp0(0xE5000000u | 40u);
    gpu_read_gpustat();
    gpu_pass_checkpoint_restore();
    EXPECT_EQ(snapshot(), saved);
    EXPECT_EQ(gpustat_poll_count, polls);
    gp0(0xE5000000u | 41u);
    const std::vector<uint8_t> after = snapshot();
    gpu_pass_checkpoint_restore();  // consumed: nothing happens
    EXPECT_EQ(snapshot(), after);
}

TEST_F(Snapshot, StateHashFollowsTheRecordAndThePollCount) {
    const uint64_t h0 = gpu_pass_state_hash();
    EXPECT_EQ(gpu_pass_state_hash(), h0);
    gpu_read_gpustat();
    const uint64_t h1 = gpu_pass_state_hash();
    EXPECT_NE(h1, h0);
    // FNV-1a over the record from the basis 0x14650FB0739D0383, then the
    // poll count folded in.
    const std::vector<uint8_t> s = snapshot();
    uint64_t h = 0x14650FB0739D0383ull;
    for (uint8_t b : s) h = (h ^ b) * 0x100000001B3ull;
    EXPECT_EQ(h1, (h ^ gpustat_poll_count) * 0x100000001B3ull);
    gp0(0xE5000001u);
    EXPECT_NE(gpu_pass_state_hash(), h1);
}

TEST_F(Snapshot, CosimDump) {
    char buf[8192];
    gp0(0xE1000003u);
    gpu_cosim_dump(buf, sizeof buf);
    const std::string text(buf);
    EXPECT_EQ(text.rfind(" texpage_x 3 texpage_y 0 semi_transparency 0", 0), 0u);
    EXPECT_NE(text.find(" gp0_cmd_buf0 e1000003 gp0_cmd_buf1 00000000"), std::string::npos);
    EXPECT_NE(text.find(" s_d24_prev_disp_h 0\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    char small[20];
    std::memset(small, 'x', sizeof small);
    gpu_cosim_dump(small, sizeof small);
    EXPECT_STREQ(small, " texpage_x 3");
    gpu_cosim_dump(nullptr, 10);
    gpu_cosim_dump(small, 0);
}

}  // namespace
