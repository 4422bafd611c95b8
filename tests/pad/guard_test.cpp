// The save-state input guard: after a state load the game must not see the
// press that confirmed it. With the host frame's ticks set (now + 90 and
// now + 700 ms) the pad gets the neutral state for 90 ms, then while a
// confirming key, a bound key or a gamepad button is held, and never past
// 700 ms. Frames are sampled every 16 ms of the test's own clock.
#include <functional>

#include "tests/pad/recorders.h"

namespace pad_test {
namespace {

class Guard : public RecordedWorld {
protected:
    void SetUp() override {
        RecordedWorld::SetUp();
        gamepad_player(PAD_MODE_DIGITAL);
    }
    // The host frame closing the save-state menu with a load.
    void load_state() {
        load_at_ = g_now_ms;
        g_savestate_input_guard_min_until = uint32_t(g_now_ms + 90);
        g_savestate_input_guard_max_until = uint32_t(g_now_ms + 700);
    }
    // Samples one frame at `at` ms after the load; the port's word.
    uint16_t frame_at(uint64_t at) {
        g_now_ms = load_at_ + at;
        sample_pad_into_sio(0);
        return port_word();
    }
    // The first frame time (ms after the load) whose word is not 0xFFFF.
    uint64_t first_seen(const std::function<void(uint64_t)> &hold, uint16_t *word = nullptr) {
        for (uint64_t at = 0; at <= 2000; at += 16) {
            hold(at);
            const uint16_t w = frame_at(at);
            if (w != 0xFFFF) {
                if (word) *word = w;
                return at;
            }
        }
        return UINT64_MAX;
    }
    bool guard_set() const { return g_savestate_input_guard_max_until || g_savestate_input_guard_min_until; }

    VirtualPad pad_{"Test Pad", 1};
    uint64_t load_at_ = 0;
};

TEST_F(Guard, AHeldConfirmKeyKeepsThePadNeutralUpTo700ms) {
    // Start held on the keyboard the whole time: released only by the maximum.
    load_state();
    uint16_t word = 0;
    EXPECT_EQ(first_seen([](uint64_t) { g_keys[KEY_RETURN] = true; }, &word), 704u);  // the first frame at 700 or later
    EXPECT_EQ(word, 0xFFF7);
    EXPECT_FALSE(guard_set());
}

struct Holder {
    const char *what;
    void (*hold)(VirtualPad &pad, bool down);
};

void PrintTo(const Holder &h, std::ostream *out) { *out << h.what; }

const Holder kHolders[] = {
    {"Return", [](VirtualPad &, bool d) { g_keys[KEY_RETURN] = d; }},
    {"keypad Enter", [](VirtualPad &, bool d) { g_keys[KEY_KP_ENTER] = d; }},
    {"Space", [](VirtualPad &, bool d) { g_keys[KEY_SPACE] = d; }},
    {"L", [](VirtualPad &, bool d) { g_keys[KEY_L] = d; }},
    {"a key bound for player 1", [](VirtualPad &, bool d) { g_keys[KEY_X] = d; }},
    {"a gamepad button", [](VirtualPad &p, bool d) { p.button(SOUTH, d); }},
    {"a button no map presses", [](VirtualPad &p, bool d) { p.button(GUIDE, d); }},
};

class GuardRelease : public Guard, public ::testing::WithParamInterface<Holder> {};

TEST_P(GuardRelease, EndsAtTheFirstFrameAfter90msWithNothingHeld) {
    // The left stick pushed up all along: a digital pad's Up, which the
    // guard does not count, shows when the guard ends.
    pad_.axis(LEFTY, -32768);
    load_state();
    const Holder &h = GetParam();
    EXPECT_EQ(first_seen([&](uint64_t at) { h.hold(pad_, at < 200); }), 208u) << "released at 200";
    EXPECT_FALSE(guard_set());
    EXPECT_EQ(port_word(), 0xFFEF);
}

INSTANTIATE_TEST_SUITE_P(Inputs, GuardRelease, ::testing::ValuesIn(kHolders));

TEST_F(Guard, NothingHeldStillWaitsTheMinimum) {
    pad_.axis(LEFTY, -32768);
    load_state();
    EXPECT_EQ(first_seen([](uint64_t) {}), 96u) << "the first frame at 90 or later";
}

TEST_F(Guard, AnUnboundKeyDoesNotHoldIt) {
    pad_.axis(LEFTY, -32768);
    load_state();
    EXPECT_EQ(first_seen([](uint64_t) { g_keys[KEY_F1] = true; }), 96u);
}

TEST_F(Guard, TheSticksAreCentredWhileItHolds) {
    gamepad_player(PAD_MODE_ANALOG);
    pad_.axis(LEFTX, 32767);
    pad_.button(SOUTH, true);
    load_state();
    frame_at(0);
    EXPECT_EQ(port_word(), 0xFFFF);
    EXPECT_EQ(port_sticks(), (std::vector<int>{128, 128, 128, 128}));
    EXPECT_EQ(g_rec.pad_notes.back().buttons, 0xFFFF);
    EXPECT_EQ(g_rec.pad_notes.back().analog, 1) << "the pad keeps its type";
    frame_at(704);
    EXPECT_EQ(port_word(), 0xBFFF);
    EXPECT_EQ(port_sticks()[0], 255);
}

TEST_F(Guard, TicksCompareAcrossTheWrapOfTheirLow32Bits) {
    g_now_ms = 0x1FFFFFFF0ull;  // low 32 bits 0xFFFFFFF0: both ticks wrap past 0
    load_state();
    g_keys[KEY_RETURN] = true;
    EXPECT_EQ(frame_at(0), 0xFFFF);
    EXPECT_EQ(frame_at(400), 0xFFFF);
    EXPECT_EQ(frame_at(700), 0xFFF7);
}

TEST_F(Guard, WithoutGuardTicksNothingIsWithheld) {
    pad_.button(SOUTH, true);
    EXPECT_EQ(frame_at(0), 0xBFFF);
}

}  // namespace
}  // namespace pad_test
