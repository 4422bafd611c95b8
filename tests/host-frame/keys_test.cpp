// The host frame's key shortcuts through a double of the host keymap:
// which repeats act, Ctrl+C's disc reinsert before the later actions,
// scanlines, fullscreen, volume, and Escape outside netplay.
#include "tests/host-frame/frame_world.h"

namespace frame_test {
namespace {

class Keys : public FrameWorld {};

// SDL may apply a fullscreen change asynchronously, so the sync waits for pending window changes
// first; without it the flags could still show the old state.
bool fullscreen() {
    SDL_SyncWindow(sdl_window);
    return (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// All seven events are queued before a single frame, which handles them together. The volume
// record shows one step per event: a press and two repeats give 5, 5, 5, and a lone repeat of the
// down key gives -5 without a first press.
TEST_F(Keys, RepeatsOfFullscreenScanlinesAndTheMenuDoNothingWhileAHeldVolumeKeyKeepsStepping) {
    push_key(kKeyFullscreen, true, 0, true);
    push_key(kKeyScanlines, true, 0, true);
    push_key(kKeyMenu, true, 0, true);
    push_key(kKeyVolumeUp);
    push_key(kKeyVolumeUp, true, 0, true);
    push_key(kKeyVolumeUp, true, 0, true);
    push_key(kKeyVolumeDown, true, 0, true);
    frame();
    const Records &r = records();
    EXPECT_FALSE(fullscreen());
    EXPECT_EQ(g_video_scanlines, 0);
    EXPECT_TRUE(r.menu.empty()) << "the menu did not open";
    EXPECT_TRUE(r.osd.empty());
    EXPECT_EQ(r.volume, (std::vector<int>{5, 5, 5, -5}));
}

// The scanline key is bound to C itself, so this covers the same key code that Ctrl+C uses. Each
// press gets its own frame because the flag is checked after each flip, 0 to 1 and back to 0.
TEST_F(Keys, CWithoutCtrlReachesTheLaterActionsAndScanlinesFlipWithTheirMessage) {
    push_key(SDLK_C);
    frame();
    EXPECT_EQ(g_video_scanlines, 1);
    push_key(SDLK_C, true, SDL_KMOD_LSHIFT);  // Shift is not Ctrl
    frame();
    EXPECT_EQ(g_video_scanlines, 0);
    const Records &r = records();
    EXPECT_EQ(r.reinserts, 0);
    EXPECT_EQ(r.osd, (std::vector<Osd>{{"Scanlines on", 1200}, {"Scanlines off", 1200}}));
    EXPECT_EQ(r.scanlines, (std::vector<std::pair<int, float>>{{1, 0.5f}, {0, 0.5f}}));
}

TEST_F(Keys, CtrlCReinsertsTheDiscBeforeAnyLaterActionAndRepeats) {
    ::testing::internal::CaptureStdout();
    push_key(SDLK_C, true, SDL_KMOD_LCTRL);
    push_key(SDLK_C, true, SDL_KMOD_RCTRL, true);
    frame();
    // The capture ends before the first expectation, so that a failure message is printed and not
    // swallowed with the captured text.
    const std::string out = ::testing::internal::GetCapturedStdout();
    const Records &r = records();
    EXPECT_EQ(r.reinserts, 2);
    EXPECT_EQ(r.osd, (std::vector<Osd>{{"CD reinsert", 1500}, {"CD reinsert", 1500}}));
    // The first event is no repeat, so had it gone on to the scanline action the flag would now be
    // 1; the second, a repeat, could not have flipped it back.
    EXPECT_EQ(g_video_scanlines, 0) << "Ctrl+C is not the scanline key";
    EXPECT_EQ(out, "[DEBUG] Forzando reinserción de CD...\n[DEBUG] Forzando reinserción de CD...\n");
}

TEST_F(Keys, FullscreenTogglesTheWindowWithItsMessage) {
    push_key(kKeyFullscreen);
    frame();
    EXPECT_TRUE(fullscreen());
    push_key(kKeyFullscreen);
    frame();
    EXPECT_FALSE(fullscreen());
    EXPECT_EQ(records().osd, (std::vector<Osd>{{"Fullscreen", 1500}, {"Windowed", 1500}}));
}

TEST_F(Keys, EscapeOutsideNetplayDoesNothing) {
    push_key(SDLK_ESCAPE);
    push_key(SDLK_ESCAPE, true, 0, true);
    const HostFrameOutcome out = frame();
    EXPECT_EQ(out.netplay, 0);
    EXPECT_EQ(out.skipped, 0);
    const Records &r = records();
    EXPECT_TRUE(r.osd.empty());
    EXPECT_TRUE(r.menu.empty());
    EXPECT_TRUE(r.volume.empty());
    EXPECT_FALSE(fullscreen());
}

TEST_F(Keys, TheMenuKeyOpensTheMenuUnlessTheRewindViewIsOpen) {
    records().rewind_open = 1;
    // Runs after a modal pause, so the view holds the frame for one pass and then finds itself
    // closed.
    g_between_passes = [](int) { records().rewind_open = 0; };  // the rewind view's loop ends at once
    push_key(kKeyMenu);
    frame();
    EXPECT_TRUE(records().menu.empty());

    g_between_passes = [](int) { push_key(SDLK_ESCAPE); };
    push_key(kKeyMenu);
    frame();
    // The comparison ignores the tick in the third field; only open and slot count.
    EXPECT_EQ(records().menu, (std::vector<MenuState>{{1, 0, 0}, {0, 0, 0}}));
}

}  // namespace
}  // namespace frame_test
