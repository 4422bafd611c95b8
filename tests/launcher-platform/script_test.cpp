// Scripted runs on a real window and a real model: the commands in their
// order, waits, the quit after the last command, the 64-command limit, the
// events left in SDL's queue, resizing, and screenshots read back by the
// pictures script.
#include "window_support.h"

#include <filesystem>

#include "launcher/launcher_debug.h"
#include "tests/launcher-ops/ops_support.h"

namespace {

using namespace lptest;
namespace fs = std::filesystem;

// Drives the launcher's script runner against a real SDL window and the model of the ops fixture.
// A test opens a window, loads semicolon-separated commands through the LNG_SCRIPT variable, then
// calls step() repeatedly and checks what changed after it: model fields, window size, SDL's
// queue, a PNG or the text on standard error. A step starts at most one command, and a wait uses
// up further steps, so the expected values depend on counting steps exactly. When the commands run
// out, the following step sets the model's action to 2.
class LauncherScript : public opstest::OpsTest {
protected:
    void SetUp() override {
        opstest::OpsTest::SetUp();
        std::string why;
        ASSERT_TRUE(xvfb_use_display(PSX_XVFB_DIR, &why)) << why;
        clear_platform_env();
        // Must come after clear_platform_env(), which also unsets SDL_VIDEO_DRIVER.
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
        launcher_platform_set_quit_sdl(1);
        start();
    }
    void TearDown() override {
        // The window goes before SDL_Quit() shuts down the library that owns it, and the base
        // fixture is torn down last, the reverse of SetUp().
        launcher_platform_close(&platform);
        SDL_Quit();
        clear_platform_env();
        opstest::OpsTest::TearDown();
    }
    void open(int w, int h) {
        StderrCapture quiet;
        // The captured text is fetched only when the assertion fails; otherwise the destructor of
        // quiet puts standard error back.
        ASSERT_TRUE(launcher_platform_open(&platform, "Script", w, h)) << quiet.finish();
        // Pumping first brings the events of opening into the queue so that the flush can drop
        // them; otherwise they would mix with the events a script queues.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }
    // Loads the script; the init line.
    std::string load(const std::string &script) {
        // Set before launcher_debug_init(), which takes the script from the environment.
        setenv("LNG_SCRIPT", script.c_str(), 1);
        StderrCapture capture;
        launcher_debug_init();
        return capture.finish();
    }
    // One step; what it wrote to standard error.
    std::string step() {
        StderrCapture capture;
        launcher_debug_step(&platform, model.get());
        return capture.finish();
    }
    // The queued events without pumping, taken out of the queue.
    std::vector<SDL_Event> queued() {
        std::vector<SDL_Event> events(32);
        // Fills at most the 32 slots prepared above, in queue order. SDL answers a negative count
        // on error, which the resize below turns into an empty list.
        const int n = SDL_PeepEvents(events.data(), int(events.size()), SDL_GETEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST);
        events.resize(size_t(n < 0 ? 0 : n));
        return events;
    }

    // Starts zeroed, so TearDown() can close it even when a test stops before its window was
    // opened.
    LauncherPlatform platform{};
};

TEST_F(LauncherScript, ViewWaitShotThenQuit) {
    open(64, 48);
    const std::string shot = at("s.png");
    EXPECT_EQ(load("view:settings;wait:2;shot:" + shot), "[dbg] script: 3 commands\n");
    EXPECT_EQ(launcher_debug_active(), 1);
    // Painted before the first step, so the screenshot taken four steps later must come out green
    // throughout.
    clear_rows(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(step(), "");
    EXPECT_EQ(model->view, 1);
    // wait:2 costs three steps, one to take the command and two to count down, so shot runs on the
    // fifth step of the test.
    for (int i = 0; i < 3; ++i) {  // the wait command, then two waiting steps
        SCOPED_TRACE(i);
        EXPECT_EQ(step(), "");
        EXPECT_FALSE(fs::exists(shot));
    }
    const std::string line = step();
    EXPECT_EQ(line, "[dbg] shot -> " + shot + " (" + std::to_string(platform.pixel_width) + "x" +
                        std::to_string(platform.pixel_height) + ")\n");
    EXPECT_EQ(model->action, 0);
    ASSERT_TRUE(fs::exists(shot));
    // No file with the temporary suffix may stay behind next to the finished picture.
    EXPECT_FALSE(fs::exists(shot + ".tmp"));
    const std::vector<std::string> read = lines_of(pictures({"read", shot}));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], std::to_string(platform.pixel_width) + " " + std::to_string(platform.pixel_height) + " 8 2");
    std::string green;
    // The script prints six hex digits per pixel, so a 64x48 picture gives 64 * 48 * 6 = 18432
    // characters.
    for (int i = 0; i < platform.pixel_width * platform.pixel_height; ++i) green += "00ff00";
    EXPECT_EQ(read[1], green);
    // The sixth step finds no command left and raises the quit action.
    EXPECT_EQ(step(), "");
    EXPECT_EQ(model->action, 2);
    // Nothing more while the action is pending.
    model->view = 0;
    // The view was put back to 0 so that a replay of view:settings, which sets 1, would be
    // noticed.
    EXPECT_EQ(step(), "");
    EXPECT_EQ(model->view, 0);
}

TEST_F(LauncherScript, CommandsParsedAndLimited) {
    open(64, 48);
    // Seventy commands: the first 64 run, then the quit.
    std::string script;
    // wait:0 takes just its own step, so 63 of them put player:3 in the 64th and last place; a
    // player:5 that slipped past the limit would change the selection.
    for (int i = 0; i < 63; ++i) script += "wait:0;";
    script += "player:3;";
    for (int i = 0; i < 6; ++i) script += "player:5;";
    EXPECT_EQ(load(script), "[dbg] script: 64 commands\n");
    for (int i = 0; i < 64; ++i) step();
    EXPECT_EQ(model->selected_player, 3);
    EXPECT_EQ(model->action, 0);
    step();
    EXPECT_EQ(model->action, 2);
    EXPECT_EQ(model->selected_player, 3);

    // Empty pieces and leading spaces are dropped; a trailing space stays.
    model->action = 0;
    // The action is cleared first because a pending one stops the steps. Eight pieces remain, from
    // player:12 to frob.
    EXPECT_EQ(load(" ;;  player:12; quit ;player:-4;capbtn:2;caphk:3;view:nosuch;view:netplay;frob"),
              "[dbg] script: 8 commands\n");
    EXPECT_EQ(step(), "");
    // 12 is clamped to 7, and the -4 further on to 0.
    EXPECT_EQ(model->selected_player, 7);
    // The trailing space keeps this piece from matching quit, so the script goes on.
    EXPECT_EQ(step(), "[dbg] unknown command: quit \n");
    EXPECT_EQ(model->action, 0);
    step();
    EXPECT_EQ(model->selected_player, 0);
    step();
    EXPECT_EQ(model->capture_active, 1);
    EXPECT_EQ(model->capture_target, 2);
    step();
    EXPECT_EQ(model->hotkey_capture, 1);
    EXPECT_EQ(model->hotkey_target, 3);
    model->view = 2;
    EXPECT_EQ(step(), "");  // an unknown page is ignored silently
    EXPECT_EQ(model->view, 2);
    // Set to 1 so that the reset done by view:netplay can be seen.
    model->np_listing = 1;
    step();
    EXPECT_EQ(model->view, 3);
    EXPECT_EQ(model->np_listing, 0);
    EXPECT_EQ(step(), "[dbg] unknown command: frob\n");
    step();
    EXPECT_EQ(model->action, 2);

    // Without a script nothing runs.
    model->action = 0;
    EXPECT_EQ(load(""), "");
    EXPECT_EQ(launcher_debug_active(), 0);
    step();
    EXPECT_EQ(model->action, 0);
}

TEST_F(LauncherScript, SizeKeysClicksAndText) {
    open(64, 48);
    load("size:800x600;size:0x600;size:ax;key:escape;click:10,20;key:nosuchkey;key:Space;text:hello;quit");
    step();
    int w = 0, h = 0;
    SDL_GetWindowSize(platform.window, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(platform.width, 800);
    EXPECT_EQ(platform.pixel_height, 600);
    // These steps take size:0x600 and size:ax, which must both leave the window alone.
    // SDL_SyncWindow() waits for pending changes, so a late resize would still be caught.
    for (int i = 0; i < 2; ++i) {
        step();
        SDL_SyncWindow(platform.window);
        SDL_GetWindowSize(platform.window, &w, &h);
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
    }
    // Resizing leaves window events behind; they are dropped so that the counts below cover the
    // input commands alone.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);

    step();  // key:escape
    std::vector<SDL_Event> ev = queued();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, uint32_t(SDL_EVENT_KEY_DOWN));
    EXPECT_EQ(ev[1].type, uint32_t(SDL_EVENT_KEY_UP));
    for (const SDL_Event &e : ev) {
        EXPECT_EQ(e.key.key, SDLK_ESCAPE);
        EXPECT_EQ(e.key.scancode, SDL_SCANCODE_ESCAPE);
        // Scripted keys carry window 0, while clicks and text carry the real window's id.
        EXPECT_EQ(e.key.windowID, 0u);
    }
    EXPECT_TRUE(ev[0].key.down);
    EXPECT_FALSE(ev[1].key.down);

    step();  // click:10,20
    ev = queued();
    const SDL_WindowID id = SDL_GetWindowID(platform.window);
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].type, uint32_t(SDL_EVENT_MOUSE_MOTION));
    EXPECT_EQ(ev[0].motion.windowID, id);
    EXPECT_EQ(ev[0].motion.x, 10.0f);
    EXPECT_EQ(ev[0].motion.y, 20.0f);
    EXPECT_EQ(ev[1].type, uint32_t(SDL_EVENT_MOUSE_BUTTON_DOWN));
    EXPECT_EQ(ev[2].type, uint32_t(SDL_EVENT_MOUSE_BUTTON_UP));
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(ev[i].button.windowID, id);
        EXPECT_EQ(ev[i].button.button, SDL_BUTTON_LEFT);
        EXPECT_EQ(ev[i].button.clicks, 1);
        EXPECT_EQ(ev[i].button.x, 10.0f);
        EXPECT_EQ(ev[i].button.y, 20.0f);
    }
    EXPECT_TRUE(ev[1].button.down);
    EXPECT_FALSE(ev[2].button.down);

    // An unknown key name still uses up its step.
    EXPECT_EQ(step(), "[dbg] unknown key: nosuchkey\n");
    EXPECT_TRUE(queued().empty());
    step();  // key:Space, by the platform's name
    ev = queued();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].key.key, SDLK_SPACE);
    EXPECT_EQ(ev[0].key.scancode, SDL_SCANCODE_SPACE);

    step();  // text:hello
    ev = queued();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, uint32_t(SDL_EVENT_TEXT_INPUT));
    EXPECT_EQ(ev[0].text.windowID, id);
    EXPECT_STREQ(ev[0].text.text, "hello");
    step();
    EXPECT_EQ(model->action, 2);
}

TEST_F(LauncherScript, ShotOfATinyWindowAndAFailedShot) {
    open(3, 2);
    // The expected pixels below hold only if the window gets exactly this size. Three RGB pixels
    // make a 9-byte row, not a multiple of GL's default 4-byte packing, so row padding would show
    // up.
    ASSERT_EQ(platform.pixel_width, 3);
    ASSERT_EQ(platform.pixel_height, 2);
    const std::string shot = at("tiny.png");
    load("shot:/nonexistent_folder_of_tests/x.png;shot:" + shot + ";player:4");
    // Bottom row (GL row 0) blue, top row red.
    clear_rows(0.0f, 0.0f, 1.0f, 1, 1, 1.0f, 0.0f, 0.0f, 3);
    // A failed shot is reported and the script carries on with the next command.
    EXPECT_EQ(step(), "[dbg] shot FAILED -> /nonexistent_folder_of_tests/x.png\n");
    EXPECT_EQ(step(), "[dbg] shot -> " + shot + " (3x2)\n");
    step();
    EXPECT_EQ(model->selected_player, 4);
    const std::vector<std::string> read = lines_of(pictures({"read", shot}));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], "3 2 8 2");
    // PNG rows run from the top while GL rows run from the bottom, so red, painted in GL row 1,
    // comes first.
    EXPECT_EQ(read[1], "ff0000ff0000ff0000" "0000ff0000ff0000ff");
    EXPECT_EQ(launcher_capture_png(shot.c_str(), 0, 2), 0);
    EXPECT_EQ(launcher_capture_png(shot.c_str(), 3, -1), 0);
}

}  // namespace
