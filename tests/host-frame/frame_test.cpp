// The host frame as a whole: a headless frame, the mod frame hooks between
// pacing and the present, the paced frame, and a closed window, which ends
// the process.
#include <unistd.h>

#include <chrono>

#include "devices/memcard.h"
#include "host/crash_report.h"
#include "host/present_ring.h"
#include "tests/host-frame/frame_world.h"

namespace frame_test {
namespace {

class Frame : public FrameWorld {};

TEST_F(Frame, AHeadlessFramePollsNoEventReleasesBothPadsNeverRumblesOrPresentsAndIsSkipped) {
    use_gamepad();
    records().rumbles.clear();
    set_motors(1, 0x80);
    sio_set_pad_state_slot(0, 0x1234);
    push_key(kKeyFullscreen);
    g_headless = 1;
    const uint64_t presents = present_ring_total();
    const HostFrameOutcome out = frame();
    g_headless = 0;
    EXPECT_EQ(out.skipped, 1);
    EXPECT_EQ(out.netplay, 0);
    EXPECT_EQ(out.admit_slot, -1);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF);
    EXPECT_TRUE(records().rumbles.empty());
    EXPECT_EQ(present_ring_total(), presents);
    SDL_Event event;
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_EVENT_KEY_DOWN, SDL_EVENT_KEY_DOWN), 1)
        << "the pushed event is still queued";
}

TEST_F(Frame, AWindowedFramePresentsCountsItselfAndSamplesThePad) {
    use_gamepad();
    const uint64_t presents = present_ring_total();
    const uint64_t count = s_frame_count;
    pad_->button(SOUTH, true);  // cross on the default map
    const HostFrameOutcome out = frame();
    EXPECT_EQ(out.skipped, 0);
    EXPECT_EQ(s_frame_count, count + 1);
    EXPECT_EQ(present_ring_total(), presents + 1);
    EXPECT_EQ(sio_get_pad_buttons_slot(0) & 0x4000, 0) << "cross reached the pad (active low)";
}

void hook_a() {
    records().steps.push_back("a" + std::to_string(present_ring_total()));
}
void hook_b() { records().steps.push_back("b"); }

TEST_F(Frame, FrameHooksRunInRegistrationOrderAfterPacingAndBeforeThePresent) {
    mod_register_frame_hook(hook_a);
    mod_register_frame_hook(nullptr);
    mod_register_frame_hook(hook_b);
    g_guest_frame_period_ms = g_frame_period_ms = 20.0;
    frame();  // anchors the pacer
    const uint64_t before = present_ring_total();
    std::vector<std::string> &steps = records().steps;
    steps.clear();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) frame();
    const auto took = std::chrono::steady_clock::now() - start;
    // Each frame: the pacer, then the hooks in order, with its present
    // still to come.
    const std::string n0 = std::to_string(before), n1 = std::to_string(before + 1), n2 = std::to_string(before + 2);
    EXPECT_EQ(steps, (std::vector<std::string>{"pace", "a" + n0, "b", "pace", "a" + n1, "b", "pace", "a" + n2, "b"}));
    EXPECT_EQ(present_ring_total(), before + 3);
    // Three frames paced at 20 ms: at least two whole periods.
    EXPECT_GE(took, std::chrono::milliseconds(40)) << "the frames waited in the pacer";

    // A headless frame runs no hooks and does not pace.
    steps.clear();
    g_headless = 1;
    frame();
    g_headless = 0;
    EXPECT_TRUE(steps.empty());
}

// The process ends from inside the frame, after the runtime's shutdown:
// the memory card the game wrote to (in memory, not yet in its file) is in
// its file; nothing else here writes the cards back.
TEST_F(Frame, AQuitOutsideNetplayEndsTheProcessWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DeathDir dir("host_frame_quit");
    uint8_t sector[MEMCARD_SECTOR_BYTES];
    for (size_t i = 0; i < sizeof sector; ++i) sector[i] = uint8_t(0xA0 ^ i);
    constexpr int kSector = 70;  // block 1's second sector
    EXPECT_EXIT(
        {
            dir.enter();
            psx_crash_trace_install_handlers();
            memcard_init_slots(dir.path().c_str(), nullptr);
            if (memcard_write_sector(0, kSector, sector) != 0) std::_Exit(97);
            SDL_Event quit = {};
            quit.type = SDL_EVENT_QUIT;
            SDL_PushEvent(&quit);
            frame();
            std::_Exit(98);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string report = dir.read("psx_last_run_report.json");
    EXPECT_NE(report.find("\"exit_origin\": \"sdl_window_close\""), std::string::npos) << report.substr(0, 400);
    EXPECT_NE(report.find("\"reason\": \"atexit\""), std::string::npos);
    const std::string card = dir.read("card1.mcd");
    ASSERT_EQ(card.size(), MEMCARD_IMAGE_BYTES);
    EXPECT_EQ(card.substr(size_t(kSector) * MEMCARD_SECTOR_BYTES, MEMCARD_SECTOR_BYTES),
              std::string(reinterpret_cast<const char *>(sector), sizeof sector))
        << "the card's write reached its file";
}

}  // namespace
}  // namespace frame_test
