// The shell's netplay functions against a client table the test scripts
// (this build has no netplay library): the effective name, the name
// modal's opening, the copyable read-only field and the network settings
// file, written whole.
#include <stb_image.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/file_write.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_shell_frame.h"
#include "launcher/launcher_shell_netplay.h"
#include "launcher/launcher_shell_widgets.h"
#include "tests/launcher-frame/frame_world.h"
#include "tests/support/scratch_cwd.h"

namespace frame_test {
namespace {

// The client's callbacks are plain functions, so the test hands them their answers through
// file-level variables. In the cases below 0 is signed out, 1 waiting and 2 signed in.
int s_state = 0;
const char *s_account = "";
int sign_in_state(void *) { return s_state; }
const char *account_name(void *) { return s_account; }

// The account's name wins only with a client table, state 2 and a name that is not empty;
// otherwise the typed name is used, even if that is empty. The modal has to open with the same
// result.
TEST(ShellNetplay, EffectiveNameAndTheNameModal) {
    static VorlinLauncherCNetplayCallbacks client{};
    client.sign_in_state = sign_in_state;
    client.account_name = account_name;
    // The first two rows set state 2 and an account although there is no table, which shows that
    // the account counts for nothing without one.
    const struct {
        const char *name;
        bool table;
        int state;
        const char *account, *typed, *want;
    } cases[] = {
        {"no table", false, 2, "Osric", "Ann", "Ann"},
        {"no table, nothing typed", false, 2, "Osric", "", ""},
        {"signed in", true, 2, "Osric", "Ann", "Osric"},
        {"signed in without a name", true, 2, "", "Ann", "Ann"},
        {"waiting", true, 1, "Osric", "Ann", "Ann"},
        {"signed out, nothing typed", true, 0, "Osric", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh zeroed model for each row, so that no name or message carries over from the row
        // before.
        LauncherModel m{};
        m.netplay = c.table ? &client : nullptr;
        s_state = c.state;
        s_account = c.account;
        std::snprintf(m.settings.lobby_player_name, sizeof m.settings.lobby_player_name, "%s", c.typed);
        EXPECT_STREQ(np_effective_name(&m), c.want);
        // An old message is planted here, because opening the modal has to clear it.
        std::snprintf(m.np_name_message, sizeof m.np_name_message, "Name taken");
        np_open_name_modal(&m);
        EXPECT_STREQ(m.np_name_edit, c.want);
        EXPECT_EQ(m.np_name_open, 1);
        EXPECT_STREQ(m.np_name_message, "");
        // Without a client the others leave the model as it is.
        if (!c.table) {
            // Comparing the bytes of the whole model catches a change in any field, without a list
            // of fields to keep up to date.
            const LauncherModel before = m;
            np_connect_and_list(&m);
            np_automatch_queue(&m, "default");
            EXPECT_EQ(std::memcmp(&before, &m, sizeof m), 0);
        }
    }
    // A null model gives an empty string and not a null pointer, so callers can print the result
    // directly.
    EXPECT_STREQ(np_effective_name(nullptr), "");
}

class NetworkSettingsFile : public ScratchCwdTest {
protected:
    NetworkSettingsFile() : ScratchCwdTest("network_settings") {}
    // Binary mode keeps the line ends as they were written. A missing file reads as an empty
    // string and so shows up as a mismatch in the comparison.
    static std::string read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Saves twice and then fails a save at each of three steps of the write. The text of the second
// save is the reference that has to survive the failures.
TEST_F(NetworkSettingsFile, WritesTheThreeLinesWhole) {
    LauncherModel m{};
    std::snprintf(m.np_lobby_address, sizeof m.np_lobby_address, "wss://lobby.example.net/v1");
    // The preferred address is still empty here, so the host address is what ends up in the
    // preferred_ip line.
    std::snprintf(m.np_host_address, sizeof m.np_host_address, "192.168.1.20");
    std::snprintf(m.np_port, sizeof m.np_port, "7777");
    np_save_network_settings(&m);
    // The test makes no folder itself; the save has to create it.
    EXPECT_TRUE(std::filesystem::is_directory("saves/netplay"));
    EXPECT_EQ(read(kNpNetworkSettingsPath),
              "lobby_url=wss://lobby.example.net/v1\npreferred_ip=192.168.1.20\npreferred_port=7777\n");
    // Once this field is set it takes the place of the host address, which stays filled in.
    std::snprintf(m.np_preferred_ip, sizeof m.np_preferred_ip, "203.0.113.9");
    std::snprintf(m.np_port, sizeof m.np_port, "7790");
    np_save_network_settings(&m);
    const std::string second = read(kNpNetworkSettingsPath);
    EXPECT_EQ(second, "lobby_url=wss://lobby.example.net/v1\npreferred_ip=203.0.113.9\npreferred_port=7790\n");
    // A failed write leaves the previous file as it was.
    const FileWriteStep steps[] = {FILE_WRITE_STEP_CREATE, FILE_WRITE_STEP_WRITE, FILE_WRITE_STEP_RENAME};
    for (FileWriteStep step : steps) {
        // A different port, so that a save which replaced the file despite the failure would show
        // in the text.
        std::snprintf(m.np_port, sizeof m.np_port, "1");
        file_write_inject_failure(step, ENOSPC);
        np_save_network_settings(&m);
        // Disarmed after each round, so that a failure set for one step does not reach a later
        // write.
        file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
        EXPECT_EQ(read(kNpNetworkSettingsPath), second) << int(step);
    }
    // The settings file is the one entry expected. A temporary file left by any of the failed
    // saves would raise the count.
    int entries = 0;
    for (const auto &e : std::filesystem::directory_iterator("saves/netplay")) entries += e.exists();
    EXPECT_EQ(entries, 1) << "a temporary file was left";
}

using Readonly = FrameWorld;

// These variables link the drawing function, the steps and the screenshot check, since the drawing
// function is a plain function and cannot capture.
char s_address[64];
// Once false it stays false, so a single bad frame is still seen by the later check. The setup
// sets it back to true.
bool s_colours_kept = true;
float s_field_x = 0, s_field_y = 0, s_field_h = 0;

// Called through g_after to draw a small window of its own with the field in it. It compares the
// style colours before and after the field, which would reveal a pushed colour that was not
// popped.
void draw_readonly(LauncherModel *, const LauncherTheme *theme, int) {
    ImGui::SetNextWindowPos(ImVec2(60, 140));
    ImGui::SetNextWindowSize(ImVec2(400, 80));
    ImGui::Begin("Readonly", nullptr, ImGuiWindowFlags_NoDecoration);
    const ImGuiStyle &style = ImGui::GetStyle();
    const ImVec4 before[4] = {style.Colors[ImGuiCol_Text], style.Colors[ImGuiCol_FrameBg],
                              style.Colors[ImGuiCol_FrameBgHovered], style.Colors[ImGuiCol_FrameBgActive]};
    ImGui::SetNextItemWidth(300);
    np_copyable_readonly_input("Address", s_address, sizeof s_address, *theme);
    const ImVec4 after[4] = {style.Colors[ImGuiCol_Text], style.Colors[ImGuiCol_FrameBg],
                             style.Colors[ImGuiCol_FrameBgHovered], style.Colors[ImGuiCol_FrameBgActive]};
    // Each colour is compared in the style and through GetStyleColorVec4. Index 0 is the text; 1
    // to 3 map to the frame background, its hovered and its active colour, which follow one
    // another in the enum.
    for (int i = 0; i < 4; ++i)
        s_colours_kept = s_colours_kept && std::memcmp(&before[i], &after[i], sizeof before[i]) == 0 &&
                         std::memcmp(&before[i], &ImGui::GetStyleColorVec4(i == 0 ? ImGuiCol_Text
                                                                                  : ImGuiCol(ImGuiCol_FrameBg + i - 1)),
                                     sizeof before[i]) == 0;
    ImGui::End();
}

TEST_F(Readonly, CopyableReadOnlyField) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    const std::string shot = kept_shot("readonly.png");
    setenv("LNG_SCRIPT", shot_script(20, shot).c_str(), 1);
    const LauncherTheme th = launcher_theme_from_key(config.theme_key);
    g_after = draw_readonly;
    const ChildEnd end = run_steps(
        [](LauncherModel *) {
            std::snprintf(s_address, sizeof s_address, "10.0.0.7:7777");
            s_colours_kept = true;
        },
        {
            [](LauncherModel *, Checks &c) { c.yes(page_input::click_label("Address"), "no field"); },
            [](LauncherModel *, Checks &c) {
                // Two letters and one backspace do not cancel out: an editable field would end up
                // changed. The next step expects the text as it was set.
                c.yes(page_input::text("zz") && page_input::key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE), "no typing");
            },
            [](LauncherModel *, Checks &c) {
                c.eq(std::string(s_address), std::string("10.0.0.7:7777"), "typed into a read-only field");
                c.yes(s_colours_kept, "colours not restored");
                const UiProbeItem *field = item_in("Address");
                const UiProbeWindow *w = window_named("Readonly");
                c.yes(field && w, "no field");
                // Stored as screen positions, for the pixel that is read from the screenshot after
                // the last step.
                if (field && w) s_field_x = w->x + field->x, s_field_y = w->y + field->y, s_field_h = field->h;
            },
            [](LauncherModel *, Checks &) {},
        },
        [&](LauncherModel *, int) {
            int w = 0, h = 0, n = 0;
            unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
            if (!px) return std::string("no screenshot\n");
            // Inside the 300-wide frame, right of the text.
            const int x = int(s_field_x + 280), y = int(s_field_y + s_field_h / 2);
            // The frame is the raised background with each channel at 65 %: a channel of 0.4
            // becomes 0.26.
            const LauncherColor frame{th.bg_raised.r * 0.65f, th.bg_raised.g * 0.65f, th.bg_raised.b * 0.65f, 1};
            std::string r = pixel_near(px + 3 * (y * w + x), frame, 2, "read-only frame");
            stbi_image_free(px);
            return r;
        });
    // Cleared before the assertion, which leaves the function when it fails; the hook would
    // otherwise still be set for later tests.
    g_after = nullptr;
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace frame_test

namespace frame_test {
namespace {

TEST(ShellNetplay, LobbyInputDelayAndPredictionWindow) {
    // Several rows sit on both sides of a step. With rollback, 49 gives 3 and 50 gives 4, 79 gives
    // 4 and 80 gives 6, and 259 gives 9 and 260 gives 10.
    const struct {
        int latency;
        bool rollback;
        int delay;
    } cases[] = {{100, false, 7}, {0, false, 4},   {1, false, 4},   {34, false, 5},  {1000, false, 20},
                 {100, true, 6},  {49, true, 3},   {50, true, 4},   {79, true, 4},   {80, true, 6},
                 {159, true, 7},  {199, true, 8},  {259, true, 9},  {260, true, 10}};
    for (const auto &c : cases)
        EXPECT_EQ(np_lobby_input_delay(c.latency, c.rollback), c.delay) << c.latency << " " << c.rollback;
    // The expected window is the delay plus 4, held between 6 and 16: a delay of 1 gives 5 and is
    // raised to 6, 6 gives 10, and 20 gives 24 and is cut to 16.
    const int windows[][2] = {{0, 6}, {1, 6}, {2, 6}, {6, 10}, {12, 16}, {20, 16}};
    for (const auto &w : windows) EXPECT_EQ(np_lobby_prediction_window(w[0]), w[1]) << w[0];
}

// The steps move this clock by hand, so ten seconds pass without a real wait.
double s_now = 1000.0;
double test_clock() { return s_now; }
int s_signin = 1;
int signin_state(void *) { return s_signin; }
int s_begun = 0;
// Counts the calls, and returns a value that is not zero.
int begin_signin(void *) { return ++s_begun; }

using SignIn = FrameWorld;

TEST_F(SignIn, TheWaitOffersARetryAfterTenSecondsOnTheShellsClock) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    static VorlinLauncherCNetplayCallbacks client;
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            // Emptied first, so that the callbacks not set below are null.
            client = VorlinLauncherCNetplayCallbacks{};
            client.sign_in_state = signin_state;
            client.begin_sign_in = begin_signin;
            // Still connecting when the lobby list shows: the list keeps
            // the sign-in's status.
            client.is_connecting = [](void *) { return 1; };
            m->netplay = &client;
            // Installed before the sign-in page is opened, so that the wait is timed on the test's
            // clock from its start.
            launcher_shell_set_clock(test_clock);
            s_now = 1000.0;
            s_signin = 1;
            launcher_model_set_view(m, 9);
        },
        {
            [](LauncherModel *, Checks &c) {
                c.yes(has_text("SIGN IN"), "no heading");
                c.yes(has_text_part("Waiting for Discord"), "no wait line");
                c.yes(!item_in("Retry Discord Sign In"), "retry before ten seconds");
                // Brings the wait to 9.5 seconds, just short of the limit; the next step's second
                // takes it to 10.5.
                s_now += 9.5;
            },
            [](LauncherModel *, Checks &c) {
                c.yes(!item_in("Retry Discord Sign In"), "retry before ten seconds");
                s_now += 1.0;
            },
            [](LauncherModel *, Checks &c) {
                c.yes(has_text_part("Still waiting."), "no still-waiting line");
                c.yes(page_input::click_label("Retry Discord Sign In"), "no retry");
            },
            [](LauncherModel *, Checks &c) {
                // Exactly one call also shows that the page did not begin a sign-in by itself
                // while one was already waiting.
                c.eq(s_begun, 1, "retry restarts the sign-in");
                // The clock still stands at 1010.5, so the button can be gone only because the
                // wait is now counted from the retry.
                c.yes(!item_in("Retry Discord Sign In"), "retry right after restarting the wait");
                s_signin = 2;
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(m->view, 3, "signed in returns to the Netplay page");
                c.eq(std::string(m->np_status), std::string("Connecting to lobby server\xE2\x80\xA6"), "status");
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace frame_test
