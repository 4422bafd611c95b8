// The pad's rumble on a virtual gamepad, the motors set as a game sets
// them through the serial port: the resend every frame, the single stop,
// nothing on a first frame at rest, a refusing pad reported once, and the
// trace of changes (PSX_RUMBLE_TRACE is on in this program).
#include "tests/host-frame/frame_world.h"

namespace frame_test {
namespace {

class RumbleOnPad : public FrameWorld {
protected:
    void SetUp() override {
        FrameWorld::SetUp();
        use_gamepad();
        records().rumbles.clear();  // opening the pad stops a rumble left over
        pad_->rumbles.clear();
    }
};

TEST_F(RumbleOnPad, RunningMotorsAreSentEveryFrameAndOneStopWhenTheyDrop) {
    ::testing::internal::CaptureStdout();
    frame();  // at rest on the first frame: nothing
    EXPECT_TRUE(records().rumbles.empty());

    set_motors(1, 0x80);
    for (int i = 0; i < 3; ++i) frame();
    const Rumble running = {0x80 * 257, 0xFFFF, 100};
    EXPECT_EQ(records().rumbles, (std::vector<Rumble>{running, running, running}));
    ASSERT_FALSE(pad_->rumbles.empty());
    EXPECT_EQ(pad_->rumbles[0], (std::pair<uint16_t, uint16_t>(0x80 * 257, 0xFFFF)));

    set_motors(0, 0xFF);  // the small motor off, the large one full
    frame();
    EXPECT_EQ(records().rumbles.back(), (Rumble{0xFFFF, 0, 100}));

    set_motors(0, 0);
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_EQ(records().rumbles.size(), 5u);
    EXPECT_EQ(records().rumbles.back(), (Rumble{0, 0, 0})) << "exactly one stop";

    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "tolvane rumble: slot=1 small=0 large=0\n"
              "tolvane rumble: slot=1 small=1 large=128\n"
              "tolvane rumble: slot=1 small=0 large=255\n"
              "tolvane rumble: slot=1 small=0 large=0\n");
}

TEST_F(RumbleOnPad, ARefusingPadIsReportedOnce) {
    pad_->refuse_rumble = true;
    set_motors(1, 0x10);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) frame();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "tolvane runtime: controller for slot 1 rejected rumble: no motors in this pad\n");
    EXPECT_EQ(records().rumbles.size(), 4u) << "it is still asked every frame";
}

TEST_F(FrameWorld, WithoutAGamepadTheMotorsAreOnlyNoted) {
    set_motors(1, 0x40);
    frame();
    EXPECT_TRUE(records().rumbles.empty());
    EXPECT_EQ(g_players.rumble_small, 1);
    EXPECT_EQ(g_players.rumble_large, 0x40);
}

// PSX_RUMBLE_TRACE is read once, at the first rumble step of the program.
class TraceOn : public ::testing::Environment {
public:
    void SetUp() override { setenv("PSX_RUMBLE_TRACE", "1", 1); }
};
::testing::Environment *const g_trace_on = ::testing::AddGlobalTestEnvironment(new TraceOn);

}  // namespace
}  // namespace frame_test
