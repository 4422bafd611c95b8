// The shell's widgets as tables: left-elided paths, emoji sprites turned
// back into their sequences, the assist shortcuts' pad labels and the
// mods status line; a mod option's text field under real typing; and a
// disabled call-to-action button that never answers and never glows.
#include <stb_image.h>

#include <cstring>

#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"
#include "tests/launcher-frame/frame_world.h"

namespace frame_test {
namespace {

// The sprite list is global, so it is emptied first: the one sprite added must have index 0, which
// is what U+F0000 refers to.
TEST(ShellText, EmojiRestore) {
    g_emoji_sprites.clear();
    EmojiSprite grin;
    grin.text = "\xF0\x9F\x98\x80";  // U+1F600
    grin.code_point = 0xF0000;
    g_emoji_sprites.push_back(grin);
    const std::string glyph0 = "\xF3\xB0\x80\x80";  // U+F0000
    const std::string glyph5 = "\xF3\xB0\x80\x85";  // U+F0005, beyond the list
    const std::string x1100(1100, 'x');
    // The output holds 1023 bytes of text and a terminator, and a character is copied whole or not
    // at all. After 1021 bytes a two-byte character just fits; after 1022 it is dropped, as is a
    // four-byte sprite after 1020. The sprite's expected text is split before "b" because b is a
    // hex digit and would join the escape.
    const struct {
        const char *name;
        std::string in, out;
    } cases[] = {
        {"plain", "Brimwald \xC3\xA9t\xC3\xA9", "Brimwald \xC3\xA9t\xC3\xA9"},
        {"sprite", "a" + glyph0 + "b", "a\xF0\x9F\x98\x80" "b"},
        {"beyond the list", "a" + glyph5, "a" + glyph5},
        {"truncated at the end", "ab\xF0\x9F", "ab\xF0\x9F"},
        {"too long", x1100, std::string(1023, 'x')},
        {"a character that would not fit", std::string(1022, 'x') + "\xC3\xA9", std::string(1022, 'x')},
        {"a character that just fits", std::string(1021, 'x') + "\xC3\xA9", std::string(1021, 'x') + "\xC3\xA9"},
        {"a sprite that would not fit", std::string(1020, 'x') + glyph0, std::string(1020, 'x')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        char out[kEmojiRestoreBytes];
        // Filled with a visible letter, so that a missing terminator or a byte left unwritten
        // shows up in the comparison instead of passing as a zero.
        std::memset(out, 'z', sizeof out);
        emoji_restore(c.in.c_str(), out);
        EXPECT_EQ(std::string(out), c.out);
    }
    // Emptied again so that no later test in this process finds the sprite.
    g_emoji_sprites.clear();
}

TEST(ShellText, AssistPadLabel) {
    LauncherModel psx{}, snes{};
    psx.profile = &kSystemProfilePsx;
    snes.profile = &kSystemProfileSnes;
    // A single input on the PlayStation profile is held with select; the
    // rest read as the code's own text.
    const struct {
        // The PlayStation rows try both ends of the prefixed range, 1 and 999, and the codes just
        // outside it, 0 and 1000. The SNES row shows that an ordinary single input gets no prefix
        // on another profile.
        const LauncherModel *model;
        int code;
        bool prefixed;
    } cases[] = {{&psx, 5, true},     {&psx, 1, true},  {&psx, 999, true},
                 {&psx, 1000, false}, {&psx, 0, false}, {&snes, 5, false}};
    for (const auto &c : cases) {
        char out[kAssistPadLabelBytes], plain[kAssistPadLabelBytes];
        assist_pad_label(c.model, c.code, out);
        // The expected text is built from the settings page's own label, so the test checks the
        // prefix and does not depend on how an input is worded.
        settings_pad_label(c.code, plain, sizeof plain);
        EXPECT_EQ(std::string(out), (c.prefixed ? "select + " : "") + std::string(plain)) << c.code;
    }
}

// An empty error counts as no error text, so the status line gets the general message instead of
// going blank.
const char *empty_error(void *) { return ""; }
const char *some_error(void *) { return "brimwald-hd: bad manifest"; }

// Goes from no provider, through one with nothing to say, to one with a text. Each call overwrites
// the status line the previous one left.
TEST(ShellText, ModNoteError) {
    LauncherModel m{};
    mod_note_error(&m);
    EXPECT_STREQ(m.mods_status, "The mod operation failed.");
    VorlinLauncherCModProvider p{};
    m.mod_provider = &p;
    p.error = empty_error;
    mod_note_error(&m);
    EXPECT_STREQ(m.mods_status, "The mod operation failed.");
    p.error = some_error;
    mod_note_error(&m);
    EXPECT_STREQ(m.mods_status, "brimwald-hd: bad manifest");
    // A null model has no status line to check; the call only has to return.
    mod_note_error(nullptr);
}

using Widgets = FrameWorld;

TEST_F(Widgets, ElideLeft) {
    // This runs as a step of the launcher because measuring text needs a live frame and its font.
    const ChildEnd end = run_steps(nullptr, {[](LauncherModel *, Checks &c) {
                                       const std::string path =
                                           "/home/player/games/brimwald/discs/Brimwald (Disc 1).cue";
                                       char out[384];
                                       elide_left("short.cue", 300.0f, out, sizeof out);
                                       c.eq(std::string(out), std::string("short.cue"), "fitting text");
                                       // Narrow enough that the path above cannot fit whole and
                                       // has to lose its beginning.
                                       const float width = 200.0f;
                                       elide_left(path.c_str(), width, out, sizeof out);
                                       const std::string got = out;
                                       c.yes(got.rfind("\xE2\x80\xA6", 0) == 0, "no ellipsis: " + got);
                                       // The ellipsis takes three bytes in UTF-8, so what follows
                                       // it is got.size() - 3 bytes long and must equal the same
                                       // number of bytes at the path's end. A result of 9 bytes is
                                       // compared with the last 6 of the path.
                                       c.yes(got.size() > 3 && path.compare(path.size() - (got.size() - 3),
                                                                            std::string::npos, got, 3) == 0,
                                             "not the path's tail: " + got);
                                       c.yes(ImGui::CalcTextSize(out).x <= width, "too wide: " + got);
                                       // The longest tail that fits: one more byte would not.
                                       const std::string longer =
                                           "\xE2\x80\xA6" + path.substr(path.size() - (got.size() - 3) - 1);
                                       // Puts back one more byte of the path, which is one
                                       // character because the path is plain ASCII, and expects it
                                       // to be too wide. Without this, a result cut far too short
                                       // would pass the checks above.
                                       c.yes(ImGui::CalcTextSize(longer.c_str()).x > width, "not the longest tail");
                                       // With no room for even one character, the ellipsis alone
                                       // is the answer. The character is three bytes long and must
                                       // not be cut in the middle.
                                       elide_left("\xEF\xBC\xB7", 1.0f, out, sizeof out);
                                       c.eq(std::string(out), std::string("\xE2\x80\xA6"), "one wide character");
                                   }});
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// Two text options on one page, each handed its new text when its edit
// ends (as the caller hands it to the provider).
struct OptionRow {
    // What the field is drawn from; ended counts how often its edit was reported as finished, and
    // last keeps the text handed over then.
    VorlinLauncherCModOption option{};
    int ended = 0;
    std::string last;
};
// Shared by the draw hook, which is a plain function, and the steps that check it.
OptionRow s_rows[2];

void draw_options(LauncherModel *, const LauncherTheme *, int) {
    ImGui::SetNextWindowPos(ImVec2(40, 120));
    ImGui::SetNextWindowSize(ImVec2(560, 120));
    ImGui::Begin("Options", nullptr, ImGuiWindowFlags_NoDecoration);
    for (OptionRow &row : s_rows) {
        char out[kModTextBytes];
        // True only in the frame where an edit ends, with the finished text in out. While the user
        // is still typing nothing is handed over, and the steps below check exactly that.
        if (draw_mod_text_option(row.option, out)) {
            ++row.ended;
            row.last = out;
            // Stores the finished text as the option's value, as a provider would, so that the
            // following frames draw the field from the new text.
            std::snprintf(row.option.value, sizeof row.option.value, "%s", out);
        }
    }
    ImGui::End();
}

// The centre of the Options window's n-th field (230 wide).
bool click_field(int n) {
    // A missing window leaves this null; no item matches then and the function returns false,
    // which the step reports.
    const UiProbeWindow *w = window_named("Options");
    int seen = 0;
    // Only items of the field's width are counted, since seen++ is reached after the other tests
    // have passed. For n = 1 the first field compares 0 with 1 and the second 1 with 1. The item's
    // place is relative to its window, so the window's is added for the click.
    for (const UiProbeItem &item : ui_probe_last().items)
        if (w && item.window == "Options" && item.w == 230.0f && seen++ == n)
            return page_input::button(w->x + item.x + item.w / 2, w->y + item.y + item.h / 2);
    return false;
}

TEST_F(Widgets, ModTextOptionEndsOnceAndKeepsEachFieldsText) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    g_after = draw_options;
    const ChildEnd end = run_steps(
        [](LauncherModel *) {
            // Each row starts with no ended edits and no last text, whatever an earlier run in
            // this process left.
            for (int i = 0; i < 2; ++i) s_rows[i] = OptionRow{};
            std::snprintf(s_rows[0].option.id, 96, "speed");
            std::snprintf(s_rows[0].option.label, 128, "Speed");
            std::snprintf(s_rows[0].option.value, 128, "10");
            std::snprintf(s_rows[1].option.id, 96, "name");
            std::snprintf(s_rows[1].option.label, 128, "Name");
            std::snprintf(s_rows[1].option.value, 128, "Ann");
        },
        {
            [](LauncherModel *, Checks &c) { c.yes(click_field(0), "no first field"); },
            [](LauncherModel *, Checks &c) {
                // A click may put the caret anywhere in the text, so End moves it behind "10"
                // before typing. The 5 gives "105" and the 7 in the next step "1057".
                c.yes(page_input::key(SDLK_END, SDL_SCANCODE_END) && page_input::text("5"), "no typing");
            },
            [](LauncherModel *, Checks &c) {
                c.eq(s_rows[0].ended, 0, "ended while typing");
                c.yes(page_input::text("7"), "no typing");
            },
            [](LauncherModel *, Checks &c) {
                c.eq(s_rows[0].ended, 0, "ended while typing");
                // Clicking the other field is what ends the first edit. The finished text must go
                // to the first row although the second field is the active one by then.
                c.yes(click_field(1), "no second field");
            },
            [](LauncherModel *, Checks &c) {
                c.eq(s_rows[0].ended, 1, "first field's edit ended once");
                c.eq(s_rows[0].last, std::string("1057"), "first field's text");
                c.eq(s_rows[1].ended, 0, "second field ended");
                c.yes(page_input::key(SDLK_END, SDL_SCANCODE_END) && page_input::text("x"), "no typing");
            },
            [](LauncherModel *, Checks &c) {
                // The second edit ends by Return instead, so both ways of finishing are covered.
                c.yes(page_input::key(SDLK_RETURN, SDL_SCANCODE_RETURN), "no Return");
            },
            [](LauncherModel *, Checks &c) {
                c.eq(s_rows[1].ended, 1, "second field's edit ended once");
                c.eq(s_rows[1].last, std::string("Annx"), "second field's text");
                c.eq(s_rows[0].ended, 1, "first field ended again");
                c.eq(std::string(s_rows[0].option.value), std::string("1057"), "first field's value");
            },
            [](LauncherModel *, Checks &c) {
                // Nothing is pressed in the step before this one, so a report that came a second
                // time in a later frame would be counted here.
                c.eq(s_rows[0].ended, 1, "first field ended later");
                c.eq(s_rows[1].ended, 1, "second field ended later");
            },
        });
    // Cleared before the assertions, since a failing one returns at once and would leave the hook
    // to later tests.
    g_after = nullptr;
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

int s_off_presses = 0;
void draw_ctas(LauncherModel *, const LauncherTheme *, int) {
    ImGui::SetNextWindowPos(ImVec2(60, 140));
    ImGui::SetNextWindowSize(ImVec2(520, 120));
    ImGui::Begin("Ctas", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    ImGui::SetCursorPos(ImVec2(40, 30));
    // Disabled by the last argument. Its answer is counted, while the enabled button beside it is
    // drawn only to compare the glow.
    if (neon_cta("##cta_off", "OFF", ImVec2(160, 46), false, true)) ++s_off_presses;
    ImGui::SetCursorPos(ImVec2(300, 30));
    neon_cta("##cta_on", "ON", ImVec2(160, 46), true, false);
    ImGui::End();
}

TEST_F(Widgets, ADisabledCallToActionNeverAnswersAndNeverGlows) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    const std::string shot = kept_shot("cta.png");
    setenv("LNG_SCRIPT", shot_script(18, shot).c_str(), 1);
    g_after = draw_ctas;
    const ChildEnd end = run_steps(
        [](LauncherModel *) { s_off_presses = 0; },
        {
            [](LauncherModel *, Checks &c) { c.yes(page_input::click_label("OFF"), "no OFF to click"); },
            [](LauncherModel *, Checks &c) {
                const UiProbeItem *off = item_in("OFF");
                c.yes(off && off->disabled, "OFF not disabled");
                // A second click on the same button, so that a press that would only register once
                // the pointer already rests there is caught as well.
                c.yes(page_input::click_label("OFF"), "no OFF to click");
            },
            [](LauncherModel *, Checks &c) {
                c.eq(s_off_presses, 0, "a disabled button answered");
                // Takes the pointer away from both buttons, so hovering does not colour the
                // screenshot. The empty step after this one lets further frames pass.
                c.yes(page_input::move(20, 400), "no pointer");
            },
            [](LauncherModel *, Checks &) {},
        },
        [&](LauncherModel *, int) {
            int w = 0, h = 0, n = 0;
            unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
            if (!px) return std::string("no screenshot\n");
            auto at = [&](int x, int y) { return px + 3 * (y * w + x); };
            // The largest difference in any one channel, so a glow that shifts a single colour is
            // not averaged away.
            auto diff = [&](const unsigned char *a, const unsigned char *b) {
                int d = 0;
                for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
                return d;
            };
            std::string r;
            // Row through the buttons' middles; OFF spans x 100..260, ON 360..520.
            const int y = 140 + 30 + 23;
            // The row is at 140 + 30 + 23 = 193: the window, the button's offset and half its
            // height. A pixel 3 outside the edge is compared with one 30 outside; around a button
            // without glow both show the page, and a difference of 1 is allowed.
            if (diff(at(100 - 3, y), at(100 - 30, y)) > 1) r += "glow around the disabled button\n";
            if (diff(at(260 + 3, y), at(260 + 30, y)) > 1) r += "glow right of the disabled button\n";
            // The counterpart: the enabled button must differ by at least 2 at the same distances,
            // x 357 against 330. It shows that the comparison can see a glow at all.
            if (diff(at(360 - 3, y), at(360 - 30, y)) < 2) r += "no glow around the enabled button\n";
            stbi_image_free(px);
            return r;
        });
    g_after = nullptr;
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace frame_test
