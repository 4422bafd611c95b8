// The frame loop through the entry point and over a window of its own:
// the smoke limit with its presents and boot-timing marks, the result
// rules with the mods commit over a running game, a model that starts
// with an action, the scripted shot of an empty page frame, a window close
// event, the pictures, and the asset paths.
#include <SDL3/SDL.h>
#include <stb_image.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/launcher_loop_harness.h"

namespace loop_test {
namespace {

// The marks of one run, in their order.
const char *const kMarks[] = {"vui:backend_run:begin", "vui:imgui_gl_ready", "vui:textures_loaded",
                              "vui:fonts_built",       "vui:first_swap",     "vui:action_requested",
                              "vui:input_closed",      "vui:backend_closed"};

using Loop = LoopWorld;

// The run happens in a child process, so g_frames and the answer are checked there and come back
// as the report, while the marks are read from its stderr. An empty report means that all checks
// held.
TEST_F(Loop, SmokeLimitPresentsExactlyThreeFramesWithEveryMarkOnceInOrder) {
    setenv("LNG_SMOKE_FRAMES", "3", 1);
    setenv("PSX_LAUNCHER_BOOT_TIMING", "1", 1);
    const ChildEnd end = in_child(scratch.path(), [&] {
        char out[512] = "";
        Checks checks;
        // Reaching the frame limit counts as closing the window, so without a running game the
        // answer is quit.
        checks.eq(vorlin_launcher_run_window("Brimwald", &settings, &config, nullptr, nullptr, out, sizeof out),
                  int(LAUNCHER_RUN_QUIT), "answer");
        checks.eq(g_frames, 3, "frames");
        return checks.text();
    });
    unsetenv("LNG_SMOKE_FRAMES");
    unsetenv("PSX_LAUNCHER_BOOT_TIMING");
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
    // This moves forward from mark to mark, and a mark found before it is out of order. The count
    // of one makes the first find() the right one, and the added line break keeps a mark from
    // matching the start of a longer one.
    size_t at = 0;
    for (const char *mark : kMarks) {
        EXPECT_EQ(count_of(end.err, std::string(mark) + "\n"), 1) << mark << "\n" << end.err;
        const size_t next = end.err.find(std::string(mark) + "\n");
        EXPECT_TRUE(next != std::string::npos && next >= at) << mark << " out of order\n" << end.err;
        // A missing mark leaves the position where it was, so the marks after it are still judged
        // against the last one found.
        if (next != std::string::npos) at = next;
    }
}

// A recording mods provider.
struct Provider {
    // The table holds the object's own address as user_data, so a Provider must stay where it was
    // made: a copy would still report to the first one. Entries that are not set stay null.
    VorlinLauncherCModProvider table{};
    int answer = 1;
    const char *error = nullptr;
    int commits = 0;
    std::string disc;
    Provider() {
        table.user_data = this;
        // The C table takes plain function pointers, so the lambda captures nothing and gets back
        // to its object through the user pointer.
        table.commit = [](void *user, const char *disc) {
            Provider *self = static_cast<Provider *>(user);
            ++self->commits;
            // A string made from a null pointer is undefined, so null is recorded as a text that
            // no real path would equal.
            self->disc = disc ? disc : "(null)";
            return self->answer;
        };
        table.error = [](void *user) { return static_cast<Provider *>(user)->error; };
    }
};

TEST_F(Loop, ClosingOverARunningGameResumesAndCommitsTheMods) {
    const std::string image = scratch.file("game.cue");
    // The stream is a temporary that closes at the end of the statement, so the sheet is complete
    // on disk before a child opens it.
    std::ofstream(image) << "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    // The running game changes what closing means: the same frame limit that gives 2 elsewhere
    // gives 1, resume, here.
    config.in_game = 1;
    setenv("LNG_SMOKE_FRAMES", "2", 1);
    struct Case {
        const char *name;
        int answer;
        const char *error;
        const char *status;
    };
    // The result is 1 in all four rows: a refused commit does not hold back the game, it just
    // leaves its text in the status. An empty error text is treated like none.
    const Case cases[] = {
        {"accepted", 1, nullptr, ""},
        {"refused with a text", 0, "disc hash mismatch", "disc hash mismatch"},
        {"refused with an empty text", 0, "", "The mod operation failed."},
        {"refused without a text", 0, nullptr, "The mod operation failed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new provider for each case starts the commit count at 0. The commit changes the
        // child's copy, so the count is checked in the child as well.
        Provider provider;
        provider.answer = c.answer;
        provider.error = c.error;
        const ChildEnd end = run_loop(
            [&](LauncherModel *model) {
                launcher_model_set_rom(model, image.c_str());
                model->mod_provider = &provider.table;
            },
            [&](LauncherModel *model, int result) {
                Checks checks;
                checks.eq(result, 1, "result");
                checks.eq(provider.commits, 1, "commits");
                // The expected path is what the model resolves and not the string set above, so
                // the check does not depend on how the path is written.
                checks.eq(provider.disc, std::string(launcher_model_effective_rom_path(model)), "commit path");
                checks.eq(std::string(model->mods_status), std::string(c.status), "mods status");
                return checks.text();
            });
        ASSERT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.report, "") << end.err;
    }
    // Through the entry point: play, with the effective image in the out path.
    Provider provider;
    const ChildEnd end = in_child(scratch.path(), [&] {
        // Set inside the child, so the fixture's config in the parent never gets this pointer.
        config.mod_provider = &provider.table;
        char out[512] = "";
        Checks checks;
        checks.eq(vorlin_launcher_run_window("Brimwald", &settings, &config, nullptr, image.c_str(), out, sizeof out),
                  int(LAUNCHER_RUN_PLAY), "answer");
        checks.eq(provider.commits, 1, "commits");
        checks.eq(std::string(out), provider.disc, "out path");
        // Without this the comparison before it would also hold for two empty strings.
        checks.yes(!provider.disc.empty(), "the commit had no image");
        return checks.text();
    });
    unsetenv("LNG_SMOKE_FRAMES");
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Loop, AModelWithAnActionPresentsNothingAndAnswersIt) {
    for (int action : {1, 2, 3}) {
        SCOPED_TRACE(action);
        // The action is set before the loop starts, so the loop has to return it unchanged without
        // drawing; all three values are tried, so a fixed answer would fail.
        const ChildEnd end = run_loop([&](LauncherModel *model) { model->action = action; },
                                      [&](LauncherModel *, int result) {
                                          Checks checks;
                                          checks.eq(result, action, "result");
                                          checks.eq(g_frames, 0, "frames");
                                          return checks.text();
                                      });
        ASSERT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.report, "") << end.err;
    }
}

TEST_F(Loop, ScriptedShotOfTheEmptyPageFrameIsTheThemeBackground) {
    const std::string shot = scratch.file("a.png");
    setenv("LNG_SCRIPT", ("wait:2;shot:" + shot).c_str(), 1);
    int pixel_w = 0, pixel_h = 0;
    const ChildEnd end = in_child(scratch.path(), [&] {
        LauncherPlatform platform{};
        // The window is opened here and not through run_loop because the test needs the platform's
        // pixel size. A failure returns a text without numbers, which the sscanf check below
        // rejects and prints.
        if (!launcher_platform_open(&platform, "Loop", 640, 480)) return std::string("no window");
        auto model = std::make_unique<LauncherModel>();
        launcher_model_init(model.get(), &settings, &config, nullptr);
        const LauncherTheme theme = launcher_theme_from_key("psx");
        launcher_backend_run(&platform, model.get(), &theme);
        // Read after the run and before the close, while the platform still describes the window
        // that was drawn.
        const std::string size = std::to_string(platform.pixel_width) + "x" + std::to_string(platform.pixel_height);
        launcher_platform_close(&platform);
        return size;
    });
    unsetenv("LNG_SCRIPT");
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    ASSERT_EQ(std::sscanf(end.report.c_str(), "%dx%d", &pixel_w, &pixel_h), 2) << end.report << end.err;
    int w = 0, h = 0, n = 0;
    unsigned char *pixels = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr) << end.err;
    // The shot is compared with the size in pixels, not with the 640 by 480 asked for, as the two
    // can differ on a scaled display.
    EXPECT_EQ(w, pixel_w);
    EXPECT_EQ(h, pixel_h);
    int off = 0;
    // Differing pixels are counted and not asserted one by one, so a failure gives one number
    // instead of a message for each.
    for (int i = 0; i < w * h; ++i)
        if (pixels[3 * i] != 10 || pixels[3 * i + 1] != 12 || pixels[3 * i + 2] != 20) ++off;
    stbi_image_free(pixels);
    EXPECT_EQ(off, 0) << "pixels that are not the background (10, 12, 20)";
}

TEST_F(Loop, AWindowCloseEventEndsTheLoopAfterItsFrame) {
    const ChildEnd end = run_loop(
        [&](LauncherModel *) {
            g_draw = [](LauncherModel *, const LauncherTheme *, int) {
                // Pushed while g_frames is 2, the event is read on the next frame. That frame is
                // still drawn to its end, so the count stops at 3.
                if (g_frames != 2) return;
                SDL_Event close{};
                close.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
                // The event has to name the launcher's window, and the callback is given no handle
                // to it, so the window with the keyboard focus is used.
                close.window.windowID = SDL_GetWindowID(SDL_GetKeyboardFocus());
                SDL_PushEvent(&close);
            };
        },
        [&](LauncherModel *, int result) {
            Checks checks;
            checks.eq(result, 2, "result");
            checks.eq(g_frames, 3, "frames");
            return checks.text();
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Loop, EveryPictureOfThePlayStationProfileHasATexture) {
    setenv("LNG_SMOKE_FRAMES", "1", 1);
    const ChildEnd end = run_loop(
        [&](LauncherModel *) {
            g_draw = [](LauncherModel *, const LauncherTheme *, int) {
                struct Row {
                    const char *name;
                    const LauncherTexture *t;
                };
                const Row rows[] = {{"boxart", &g_boxart},         {"pad", &g_pad},
                                    {"pad_analog", &g_pad_analog}, {"pad_digital", &g_pad_digital},
                                    {"brand", &g_brand},           {"memcard", &g_memcard},
                                    {"verdict_ok", &g_verdict_ok}, {"verdict_warn", &g_verdict_warn},
                                    {"verdict_bad", &g_verdict_bad}, {"verdict_none", &g_verdict_none}};
                // A name of 0 means that no texture was made. Nothing is printed when all is well,
                // and both messages start with the same words, so one count covers a missing
                // picture and an unwanted one.
                for (const Row &r : rows)
                    if (r.t->name == 0 || r.t->width <= 0) std::fprintf(stderr, "absent picture %s\n", r.name);
                // No accessory-pak ports on this profile: no cartridges.
                if (g_tpak.name || g_cart[0].name) std::fprintf(stderr, "absent picture expected: cartridges\n");
            };
        },
        [&](LauncherModel *, int) { return std::string(); });
    unsetenv("LNG_SMOKE_FRAMES");
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(count_of(end.err, "absent picture"), 0) << end.err;
    EXPECT_EQ(count_of(end.err, "[vui] no flag sheet"), 0) << end.err;
    // The line must appear exactly once, so printing it again on a later load would fail as well.
    EXPECT_EQ(count_of(end.err, "[vui] color emoji backend: none; flags: bundled sheet\n"), 1) << end.err;
}

TEST(LoopAsset, PathsAgainstTheExecutablesFolder) {
    const char *base_text = SDL_GetBasePath();
    ASSERT_NE(base_text, nullptr);
    const std::string base = base_text;
    // The expected paths are built by plain joining, which needs the folder to end in a slash.
    ASSERT_EQ(base.back(), '/');
    struct Case {
        const char *in;
        std::string want;
    };
    // Backslashes become slashes, and a path is left without the folder if it starts with a slash
    // or with a letter, a colon and a slash. "C:" lacks the slash and "1:/x" the letter, so both
    // are relative; null is taken as empty.
    const Case cases[] = {
        {"assets\\img\\pad.tga", base + "assets/img/pad.tga"},
        {"/abs", "/abs"},
        {"C:/x", "C:/x"},
        {"c:\\x", "c:/x"},
        {"rel/x", base + "rel/x"},
        {"C:", base + "C:"},
        {"1:/x", base + "1:/x"},
        {"", base},
        {nullptr, base},
    };
    for (const Case &c : cases) EXPECT_EQ(asset(c.in), c.want) << (c.in ? c.in : "(null)");
    EXPECT_STREQ(launcher_backend_name(), "Dear ImGui");
}

TEST(LoopModNote, ProviderErrorOrTheDefaultText) {
    struct Case {
        const char *name;
        bool provider, entry;
        const char *error;
        const char *want;
    };
    const Case cases[] = {
        {"no provider", false, false, nullptr, "The mod operation failed."},
        {"no error entry", true, false, nullptr, "The mod operation failed."},
        {"null text", true, true, nullptr, "The mod operation failed."},
        {"empty text", true, true, "", "The mod operation failed."},
        {"a text", true, true, "package x: bad version", "package x: bad version"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = std::make_unique<LauncherModel>();
        std::memset(model.get(), 0, sizeof *model);
        // An old text is put in first, so a row passes only if the call really replaces it.
        std::strcpy(model->mods_status, "old");
        VorlinLauncherCModProvider table{};
        // Static, so that the lambda below can read it without a capture and still become a plain
        // function pointer. It is assigned again for each row.
        static const char *s_error;
        s_error = c.error;
        if (c.entry) table.error = [](void *) { return s_error; };
        if (c.provider) model->mod_provider = &table;
        mod_note_error(model.get());
        EXPECT_STREQ(model->mods_status, c.want);
    }
    // Cut to the 256-byte line.
    auto model = std::make_unique<LauncherModel>();
    std::memset(model.get(), 0, sizeof *model);
    // 400 characters are more than the line holds; 255 of them and the terminator fill its 256
    // bytes.
    static std::string s_long(400, 'e');
    VorlinLauncherCModProvider table{};
    table.error = [](void *) { return s_long.c_str(); };
    model->mod_provider = &table;
    mod_note_error(model.get());
    EXPECT_EQ(std::string(model->mods_status), s_long.substr(0, 255));
}

}  // namespace
}  // namespace loop_test
