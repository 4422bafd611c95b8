// Rewind on a booted machine that is not running: captures at the poll (the
// intervals, video and the first frame, the resume pc they wait for, the
// ring and the thumbnail list at their depth), the strip's navigation with
// times handed in, its image at pixels worked out by hand, and loads that
// fail with the machine as it was.
#include <cstring>
#include <fstream>

#include "core/memory.h"
#include "core/traps.h"
#include "devices/mdec.h"
#include "gpu/gpu.h"
#include "rewind_world.h"
#include "state/host_keymap.h"
#include "tests/support/scratch_dir.h"

using namespace rwd;

namespace {

class Captures : public RewindWorld {};

// The gaps between the listed ticks.
std::vector<uint32_t> gaps() {
    const std::vector<uint32_t> t = listed_ticks();
    std::vector<uint32_t> out;
    for (size_t i = 1; i < t.size(); ++i) out.push_back(t[i] - t[i - 1]);
    return out;
}

TEST_F(Captures, EveryIntervalFromTheFirstFrameOn) {
    configure(15);
    frames(46);
    EXPECT_EQ(listed_ticks(), (std::vector<uint32_t>{1, 16, 31, 46}));
    EXPECT_EQ(rbe_snap_ring_count(psx_rewind_view_for_tests().ring), 4u);
    EXPECT_EQ(psx_rewind_view_for_tests().selected, 3) << "the selection follows the newest capture";
}

// Video: a 24-bit picture, or the MDEC's colour decode within the last
// eight frames' time. The video interval caps the player's interval; it
// never lengthens a shorter one.
TEST_F(Captures, TheVideoIntervalWhileVideoPlays) {
    struct Row {
        const char *label;
        int interval;
        std::function<void()> video;
        uint32_t gap;
    };
    const Row rows[] = {
        {"a 24-bit display", 15, [] { gpu_write_gp1(0x08000011u); }, 4},
        {"the MDEC decoding", 15, [] { mdec_last_color_decode_cycle = int64_t(psx_cycle_count); }, 4},
        {"interval 1 with video", 1, [] { gpu_write_gp1(0x08000011u); }, 1},
        {"a 15-bit display, no decode", 15, [] { gpu_write_gp1(0x08000001u); }, 15},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        psx_rewind_reset_for_tests();
        gpu_write_gp1(0x08000001u);
        mdec_last_color_decode_cycle = -1000;
        configure(r.interval);
        r.video();
        frames(int(4 * r.gap));
        EXPECT_EQ(gaps(), std::vector<uint32_t>(3, r.gap));
        EXPECT_EQ(listed_ticks().front(), 1u);
    }
    gpu_write_gp1(0x08000001u);
    mdec_last_color_decode_cycle = -1000;
}

// The resume pcs of the savestate save: with none usable the capture
// waits, still due, and is taken at a later poll under the tick it began
// with.
TEST_F(Captures, WaitForAUsableResumePc) {
    configure(15);
    cpu.pc = 0;
    cpu.gpr[31] = 0;
    psx_rewind_note_frame();
    for (uint32_t unusable : {0u, 0x80000080u, 0xBFC00180u, 0x80000000u, 0x80012342u}) {
        cpu.pc = unusable;
        psx_rewind_poll(&cpu, unusable);
    }
    psx_rewind_poll(nullptr, kResumePc);
    EXPECT_EQ(psx_rewind_view_for_tests().count, 0);
    psx_rewind_poll(&cpu, kResumePc);  // the hint is usable
    EXPECT_EQ(listed_ticks(), (std::vector<uint32_t>{1}));
    uint64_t length = 0;
    const uint8_t *data = rbe_snap_ring_peek(psx_rewind_view_for_tests().ring, 1, &length);
    uint32_t pc = 0;
    ASSERT_EQ(boot_state_peek_resume_pc(data, size_t(length), &pc), 1);
    EXPECT_EQ(pc, kResumePc) << "the snapshot resumes at the chosen pc";
    EXPECT_EQ(cpu.pc, 0x80012342u) << "the live machine keeps its own";
    frames(14);  // not due again until the interval has passed
    EXPECT_EQ(psx_rewind_view_for_tests().count, 1);
}

// At depth 50 the 51st capture drops the oldest thumbnail and snapshot.
TEST_F(Captures, TheDepthBoundsRingAndList) {
    configure(1, 50);
    frames(50);
    EXPECT_EQ(listed_ticks().size(), 50u);
    frame();
    const RewindTestView v = psx_rewind_view_for_tests();
    std::vector<uint32_t> want;
    for (uint32_t t = 2; t <= 51; ++t) want.push_back(t);
    EXPECT_EQ(listed_ticks(), want);
    EXPECT_EQ(rbe_snap_ring_count(v.ring), 50u);
    EXPECT_EQ(rbe_snap_ring_has(v.ring, 1), 0);
    EXPECT_EQ(rbe_snap_ring_oldest_tick(v.ring), 2u);
    EXPECT_EQ(rbe_snap_ring_newest_tick(v.ring), 51u);
    EXPECT_EQ(v.selected, 49);
}

// Nothing is counted or captured while the strip is open.
TEST_F(Captures, NoneWhileTheStripIsOpen) {
    configure(1);
    frames(2);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    frames(5);
    EXPECT_EQ(psx_rewind_view_for_tests().frame, 2u);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    frame();
    EXPECT_EQ(listed_ticks(), (std::vector<uint32_t>{1, 2, 3}));
}

// ---- the strip ----------------------------------------------------------------------------

class Strip : public RewindWorld {
protected:
    // The display: 320 x 240 from VRAM (0, 0), four 160 x 120 quarters of
    // red, green, blue and grey.
    static constexpr uint32_t kQuarter[4] = {0xFFF80000u, 0xFF00F800u, 0xFF0000F8u, 0xFF888888u};

    void show_quarters() {
        gpu_write_gp1(0x03000000u);  // display on
        gpu_write_gp1(0x08000001u);  // 320 wide, 240 lines
        gpu_write_gp1(0x05000000u);  // from VRAM (0, 0)
        const uint32_t fill[4] = {0x020000F8u, 0x0200F800u, 0x02F80000u, 0x02888888u};
        for (uint32_t q = 0; q < 4; ++q) {
            gpu_write_gp0(fill[q]);
            gpu_write_gp0((q / 2 * 120u) << 16 | (q % 2 * 160u));
            gpu_write_gp0(120u << 16 | 160u);
        }
        GpuDisplayInfo info{};
        gpu_get_display_info(&info);
        ASSERT_EQ(info.width, 320u);
        ASSERT_EQ(info.height, 240u);
        ASSERT_FALSE(info.disabled);
    }

    // The display pixel that thumbnail pixel (c, r) shows.
    static uint32_t thumb_pixel(int c, int r) {
        const int x = c * 320 / 128, y = r * 240 / 96;
        return kQuarter[(y >= 120 ? 2 : 0) + (x >= 160 ? 1 : 0)];
    }

    void open_and_show() {
        ASSERT_EQ(psx_rewind_toggle(), 1);
        psx_rewind_present_tick(1000);
        psx_rewind_present_tick(1200);
        ASSERT_FLOAT_EQ(psx_rewind_slide(), 1.0f);
    }
};

constexpr uint32_t kBg = 0xE0101218u, kGold = 0xFFFFD24Du, kEdge = 0xFF3A3A3Au, kWords = 0xFFE2E5EBu;

TEST_F(Strip, OpeningWithNoSnapshotsShowsSoAndAcceptDoesNothing) {
    configure();
    open_and_show();
    EXPECT_EQ(toasts(), (std::vector<Toast>{{"Rewind (no snaps yet)", 1200}}));
    EXPECT_EQ(text_mismatch(12, 8, "REWIND", kGold, kBg), "");
    EXPECT_EQ(text_mismatch(120, 8, "NO SNAPSHOTS YET", 0xFF888888u, kBg), "");
    psx_rewind_nav_held(0, 0, 0, 0, 2000);
    psx_rewind_nav_held(0, 0, 1, 0, 2010);
    EXPECT_EQ(psx_rewind_is_open(), 1);
    EXPECT_EQ(psx_rewind_view_for_tests().load_pending, 0);
    EXPECT_EQ(psx_rewind_accept(), 0);
    EXPECT_EQ(psx_rewind_is_open(), 1);
}

TEST_F(Strip, TheImageAtHandWorkedPixels) {
    show_quarters();
    configure(1);
    frames(6);
    open_and_show();
    EXPECT_EQ(toasts(), (std::vector<Toast>{{"Rewind", 1200}}));
    ASSERT_EQ(psx_rewind_move(-2), 1);  // entry 3 of 6, tick 4
    EXPECT_EQ(strip_pixel(2, 2), kBg);
    EXPECT_EQ(text_mismatch(12, 8, "REWIND", kGold, kBg), "");
    EXPECT_EQ(text_mismatch(120, 8, "4 / 6   F4", 0xFFE8E8E8u, kBg), "");

    // The selected thumbnail: 120 x 90 at (260, 20) in a 3-pixel frame.
    for (int r = 0; r < 90; r += 7)
        for (int c = 0; c < 120; c += 7)
            ASSERT_EQ(strip_pixel(260 + c, 20 + r), thumb_pixel(c * 128 / 120, r * 96 / 90)) << c << "," << r;
    EXPECT_EQ(strip_pixel(260 + 119, 20 + 89), thumb_pixel(127, 95));
    for (auto [x, y] : {std::pair{257, 17}, {259, 19}, {382, 112}, {380, 60}, {257, 110}, {300, 111}})
        EXPECT_EQ(strip_pixel(x, y), kGold) << x << "," << y;
    EXPECT_EQ(strip_pixel(256, 60), kBg);
    EXPECT_EQ(strip_pixel(383, 60), kBg);
    EXPECT_EQ(strip_pixel(300, 16), kBg);

    // Its neighbours: 96 x 72 at y 28 in a 1-pixel frame, every 106
    // pixels, those after it 24 further right: entries 2, 4 and 5 at x 154,
    // 390 and 496; entry 1 at 48; entry 0 at -58, cut at the left edge.
    for (int x : {48, 154, 390, 496}) {
        EXPECT_EQ(strip_pixel(x - 1, 27), kEdge) << x;
        EXPECT_EQ(strip_pixel(x + 96, 100), kEdge) << x;
        EXPECT_EQ(strip_pixel(x, 28), thumb_pixel(0, 0)) << x;
        EXPECT_EQ(strip_pixel(x + 95, 28 + 71), thumb_pixel(95 * 128 / 96, 71 * 96 / 72)) << x;
        EXPECT_EQ(strip_pixel(x + 60, 26), kBg) << x;
    }
    EXPECT_EQ(strip_pixel(0, 28), thumb_pixel(58 * 128 / 96, 0));
    EXPECT_EQ(strip_pixel(37, 99), thumb_pixel(95 * 128 / 96, 71 * 96 / 72));
    EXPECT_EQ(strip_pixel(38, 60), kEdge);
    EXPECT_EQ(strip_pixel(600, 60), kBg) << "nothing after the newest";

    // The footer: the glyphs' boxes at (x, 155), the words at y 159.
    EXPECT_EQ(text_mismatch(36, 159, "SEEK", kWords, kBg), "");
    EXPECT_EQ(text_mismatch(140, 159, "LOAD", kWords, kBg), "");
    EXPECT_EQ(text_mismatch(240, 159, "CLOSE", kWords, kBg), "");
    EXPECT_EQ(text_mismatch(512, 159, "F8 MENU", 0xFFAAAAAAu, kBg), "");
    const uint32_t pad = 0xFFD7DCE6u, cross = 0xFF5FA8FFu, circle = 0xFFFF6B6Bu;
    struct Dot {
        int x, y;
        uint32_t argb;
    };
    const Dot dots[] = {
        // The direction pad at 12: bars x 19..23 by y 156..170 and x 14..28 by y 161..165.
        {19, 156, pad}, {23, 170, pad}, {18, 156, kBg}, {24, 157, kBg}, {21, 171, kBg},
        {14, 161, pad}, {28, 165, pad}, {13, 163, kBg}, {29, 163, kBg}, {16, 160, kBg},
        // The Cross at 116: strokes from (120, 158) to (130, 168) and (130, 158) to (120, 168).
        {120, 158, cross}, {125, 163, cross}, {130, 168, cross}, {130, 158, cross}, {120, 168, cross},
        {125, 158, kBg}, {120, 163, kBg},
        // The Circle at 216: within 8 of (225, 163), not within 5.
        {233, 163, circle}, {225, 155, circle}, {231, 163, circle}, {225, 171, circle},
        {225, 163, kBg}, {230, 163, kBg}, {234, 163, kBg}, {231, 169, kBg},
    };
    for (const Dot &d : dots) EXPECT_EQ(strip_pixel(d.x, d.y), d.argb) << d.x << "," << d.y;

    // The rewind key's label, redrawn with the next change.
    ScratchDir dir("rewind_strip_keys");
    ASSERT_TRUE(dir.ok());
    std::ofstream(dir.file("keys.ini")) << "[KeyMap]\nRewind = F5\n";
    host_keymap_load(dir.file("keys.ini").c_str());
    psx_rewind_move(1);
    EXPECT_EQ(text_mismatch(512, 159, "F5 MENU", 0xFFAAAAAAu, kBg), "");
    host_keymap_load(nullptr);
}

TEST_F(Strip, ThumbnailsOfADisplayThatIsOffAreTransparent) {
    show_quarters();
    gpu_write_gp1(0x03000001u);  // display off
    configure(1);
    frame();
    open_and_show();
    EXPECT_EQ(strip_pixel(260, 20), 0x00000000u);
    EXPECT_EQ(strip_pixel(379, 109), 0x00000000u);
    EXPECT_EQ(strip_pixel(259, 20), kGold);
}

// ---- navigation ---------------------------------------------------------------------------

class Navigation : public RewindWorld {
protected:
    void SetUp() override {
        RewindWorld::SetUp();
        configure(1);
        frames(8);
        ASSERT_EQ(psx_rewind_toggle(), 1);
        ASSERT_EQ(psx_rewind_view_for_tests().selected, 7) << "opening selects the newest";
    }
    static int selected() { return psx_rewind_view_for_tests().selected; }
};

TEST_F(Navigation, HeldDirectionsStepAndRepeat) {
    struct Step {
        int left, right;
        uint64_t now;
        int selected;
    };
    ASSERT_EQ(psx_rewind_move(-7), 1);
    ASSERT_EQ(selected(), 0);
    const Step steps[] = {
        {0, 1, 1000, 0},  // held since the strip opened: waits for its release
        {0, 0, 1001, 0},
        {0, 1, 1002, 1},  // pressed: a step at once
        {0, 1, 1281, 1},
        {0, 1, 1282, 2},  // 280 ms on
        {0, 1, 1351, 2},
        {0, 1, 1352, 3},  // then every 70 ms
        {0, 1, 1422, 4},
        {1, 1, 1430, 3},  // left pressed while right is held: left
        {1, 1, 1709, 3},
        {1, 1, 1710, 2},  // and repeats left
        {1, 1, 1780, 1},
        {0, 1, 1790, 1},  // left released: the held right does not repeat
        {0, 1, 2500, 1},
        {0, 0, 2510, 1},
        {0, 1, 2520, 2},  // until pressed anew
        {1, 0, 2530, 1},
        {1, 0, 2810, 0},
        {1, 0, 2880, 0},  // clamped at the oldest
    };
    for (const Step &s : steps) {
        psx_rewind_nav_held(s.left, s.right, 0, 0, s.now);
        EXPECT_EQ(selected(), s.selected) << "at " << s.now;
    }
    ASSERT_EQ(psx_rewind_move(100), 1);
    EXPECT_EQ(selected(), 7) << "clamped at the newest";
}

TEST_F(Navigation, RepeatTimesWrapAt32Bits) {
    psx_rewind_nav_held(0, 0, 0, 0, 0);
    const uint64_t t0 = (1ull << 32) - 100;
    psx_rewind_nav_held(1, 0, 0, 0, t0);
    EXPECT_EQ(selected(), 6);
    psx_rewind_nav_held(1, 0, 0, 0, t0 + 279);
    EXPECT_EQ(selected(), 6);
    psx_rewind_nav_held(1, 0, 0, 0, t0 + 280);
    EXPECT_EQ(selected(), 5);
}

TEST_F(Navigation, CancelWinsOverASimultaneousAccept) {
    psx_rewind_nav_held(0, 0, 0, 0, 1000);
    psx_rewind_nav_held(0, 0, 1, 1, 1010);
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_EQ(psx_rewind_view_for_tests().load_pending, 0);
}

TEST_F(Navigation, InputsHeldAsItOpensCountAfterTheirRelease) {
    psx_rewind_nav_held(0, 0, 1, 1, 1000);  // held through the opening
    EXPECT_EQ(psx_rewind_is_open(), 1);
    psx_rewind_nav_held(1, 0, 1, 0, 1010);  // cancel released, left pressed
    EXPECT_EQ(selected(), 6);
    psx_rewind_nav_held(0, 0, 0, 0, 1020);
    psx_rewind_nav_held(0, 0, 1, 0, 1030);  // accept pressed anew
    const RewindTestView v = psx_rewind_view_for_tests();
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_EQ(v.load_pending, 1);
    EXPECT_EQ(v.load_tick, 7u);
}

// ---- loads that fail ----------------------------------------------------------------------

class FailedLoad : public RewindWorld {
protected:
    bxsp::Bytes before;

    void SetUp() override {
        RewindWorld::SetUp();
        configure(1);
        frames(3);
    }

    // The newest entry chosen, the live machine changed since.
    void choose_newest() {
        ASSERT_EQ(psx_rewind_toggle(), 1);
        ASSERT_EQ(psx_rewind_accept(), 1);
        memory_get_ram_ptr()[0x4000] = 0x99;
        gpu_write_gp0(0xE5000000u | 77u);
        cpu.gpr[9] = 0xCAFEu;
        before = bxsp::raw_snapshot(cpu);
        ASSERT_FALSE(before.empty());
    }

    // The ring's snapshot of tick 3 replaced by a changed copy.
    static void replace_newest(const std::function<void(bxsp::Bytes &)> &change) {
        RbeSnapRing *ring = psx_rewind_view_for_tests().ring;
        uint64_t length = 0;
        const uint8_t *data = rbe_snap_ring_peek(ring, 3, &length);
        ASSERT_NE(data, nullptr);
        bxsp::Bytes copy(data, data + length);
        change(copy);
        auto *owned = static_cast<uint8_t *>(std::malloc(copy.size()));
        std::memcpy(owned, copy.data(), copy.size());
        ASSERT_EQ(rbe_snap_ring_store(ring, 3, owned, copy.size()), 1);
    }

    void expect_unchanged(const std::string &err, const std::string &want_err) {
        EXPECT_EQ(err, want_err);
        EXPECT_TRUE(bxsp::raw_snapshot(cpu) == before)
            << "the machine changed:" << bxsp::differing_sections(bxsp::raw_snapshot(cpu), before);
        EXPECT_EQ(psx_rewind_is_open(), 0);
        EXPECT_EQ(psx_rewind_view_for_tests().load_pending, 0);
        EXPECT_EQ(listed_ticks(), (std::vector<uint32_t>{1, 2, 3})) << "nothing is forgotten";
        EXPECT_EQ(toasts().size(), 1u) << "only the opening's message";
    }

    std::string poll() {
        return captured_stderr([&] { psx_rewind_poll(&cpu, cpu.pc); });
    }
};

TEST_F(FailedLoad, ACorruptedSnapshotLeavesTheMachineAsItWas) {
    struct Row {
        const char *label;
        bool reader_refuses;  // else refused before the reader, silently
        std::function<void(bxsp::Bytes &)> change;
    };
    const Row rows[] = {
        {"a wrong magic", false, [](bxsp::Bytes &b) { b[0] ^= 0xFF; }},
        {"cut short", true, [](bxsp::Bytes &b) { b.resize(b.size() / 2); }},
        {"the VRAM section's length", true, [](bxsp::Bytes &b) {
             bxsp::Snapshot s;
             ASSERT_TRUE(bxsp::parse(b, s));
             bxsp::Section *vram = bxsp::find(s, 8);
             vram->payload.pop_back();
             vram->stored = vram->payload.size();
             b = bxsp::build(s);
         }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        toasts().clear();
        choose_newest();
        replace_newest(r.change);
        const std::string err = poll();
        EXPECT_EQ(err.find("boot_state: reject") != std::string::npos, r.reader_refuses) << err;
        expect_unchanged("", "");
        psx_rewind_reset_for_tests();
        configure(1);
        cpu.pc = kResumePc;
        frames(3);
    }
}

TEST_F(FailedLoad, ASnapshotResumingAtAnExceptionVectorIsRefusedBeforeItApplies) {
    choose_newest();
    replace_newest([](bxsp::Bytes &b) {
        bxsp::Snapshot s;
        ASSERT_TRUE(bxsp::parse(b, s));
        bxsp::Section *cpu_section = bxsp::find(s, 1);
        for (int i = 0; i < 4; ++i) cpu_section->payload[128 + i] = uint8_t(0x80000080u >> (8 * i));
        b = bxsp::build(s);
    });
    expect_unchanged(poll(), "");
}

TEST_F(FailedLoad, ATickGoneFromTheRingIsDroppedSilently) {
    choose_newest();
    ASSERT_EQ(rbe_snap_ring_drop_tick(psx_rewind_view_for_tests().ring, 3), 1);
    expect_unchanged(poll(), "");
}

TEST_F(FailedLoad, WithoutTheHleSchedulerTheLoadSaysSo) {
    choose_newest();
    setenv("PSX_HLE_SCHEDULER", "0", 1);
    psx_hle_scheduler_set_default(1);  // read anew
    const std::string err = poll();
    unsetenv("PSX_HLE_SCHEDULER");
    psx_hle_scheduler_set_default(1);
    expect_unchanged(err, "tolvane: rewind load needs HLE scheduler\n");
}

}  // namespace
