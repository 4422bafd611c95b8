// The pages' emoji widgets in the launcher window, drawn by the test after
// the real page frame: a run of this executable, which has no assets
// beside it, so the launcher starts without a flag sheet and the test
// loads its own. The country flag of "jp" is its letters in brackets
// without a sheet, then the sheet's flag as one glyph in the sheet's
// colour (screenshot) with the tooltip "JP"; "j1", "j" and "" draw
// nothing. Typing a flag into a field with the callback leaves one glyph
// with the caret after it.
#include <imgui.h>
#include <imgui_internal.h>
#include <stb_image.h>

#include <cstring>

#include "launcher/launcher_shell_pages.h"
#include "tests/launcher-frame/frame_world.h"
#include "tests/launcher-moderation-emoji/emoji_atlas.h"

namespace frame_test {
namespace {

using emoji_test::flag;
using emoji_test::glyph;
using loop_test::count_of;

struct Probe {
    bool drawing = false;
    const char *codes[4] = {"jp", "j1", "j", ""};
    ImVec2 before[4], after[4];
    ImVec2 flag_min, flag_max;   // the "jp" flag's rectangle
    ImVec2 field_min, field_max; // the text field's
    char field[64] = {};
    int caret = -1;
};
Probe s_probe;

void draw_probe(LauncherModel *, const LauncherTheme *theme, int) {
    if (!s_probe.drawing) return;
    ImGui::SetNextWindowPos(ImVec2(40.0f, 200.0f));
    ImGui::SetNextWindowSize(ImVec2(420.0f, 160.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 1));
    ImGui::Begin("EmojiProbe", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
    for (int i = 0; i < 4; i++) {
        s_probe.before[i] = ImGui::GetCursorScreenPos();
        np_draw_country_flag(theme, s_probe.codes[i]);
        s_probe.after[i] = ImGui::GetCursorScreenPos();
        if (i == 0) {
            s_probe.flag_min = ImGui::GetItemRectMin();
            s_probe.flag_max = ImGui::GetItemRectMax();
        }
    }
    ImGui::NewLine();
    ImGui::InputText("##emoji_field", s_probe.field, sizeof s_probe.field, ImGuiInputTextFlags_CallbackEdit,
                     emoji_input_callback);
    s_probe.field_min = ImGui::GetItemRectMin();
    s_probe.field_max = ImGui::GetItemRectMax();
    if (const ImGuiInputTextState *state = ImGui::GetInputTextState(ImGui::GetItemID()))
        s_probe.caret = state->GetCursorPos();
    ImGui::End();
    ImGui::PopStyleColor(2);
}

bool same(ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }

// The texts of the last frame (one a line of the UI), for a message.
std::string all_texts() {
    std::string out;
    for (const std::string &t : ui_probe_last().texts) out += "[" + t + "]";
    return out;
}

void nothing_for_the_odd_codes(Checks &c) {
    for (int i = 1; i < 4; i++)
        c.yes(same(s_probe.before[i], s_probe.after[i]),
              std::string("the code \"") + s_probe.codes[i] + "\" moved the line on");
}

int jp_sprite() {
    const auto found = g_emoji_lookup.find(flag('J', 'P'));
    return found == g_emoji_lookup.end() ? -1 : found->second;
}

using EmojiPage = FrameWorld;

TEST_F(EmojiPage, CountryFlagsAndTheFieldCallback) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    const std::string sheet = scratch.file("flags.png");
    const std::string shot = kept_shot("emoji_flag.png");
    std::remove(shot.c_str());
    static const std::string typed = "x" + flag('J', 'P');
    setenv("LNG_SCRIPT", shot_script(kFirstStep + 3 * kStepFrames - 1, shot).c_str(), 1);
    const std::vector<Step> steps = {
        [](LauncherModel *, Checks &) {
            s_probe = Probe{};
            s_probe.drawing = true;
        },
        [&sheet](LauncherModel *, Checks &c) {
            c.eq(vorlin_emoji_flags_available(), 0, "a sheet at start");
            c.yes(has_text_part("[JP]"), "no [JP] without a sheet: " + all_texts());
            c.yes(!same(s_probe.before[0], s_probe.after[0]), "[JP] did not continue the line");
            nothing_for_the_odd_codes(c);
            c.yes(emoji_test::load_test_sheet(sheet), "the test's sheet did not load");
        },
        [](LauncherModel *, Checks &) {},
        [](LauncherModel *, Checks &c) {
            const int n = jp_sprite();
            c.yes(n >= 0 && g_emoji_sprites[size_t(n)].ready, "no ready sprite for the JP flag");
            if (n >= 0) c.yes(has_text_part(glyph(uint32_t(n))), "the JP flag is not drawn as its glyph: " + all_texts());
            c.yes(!has_text_part("[JP]"), "[JP] with the sheet");
            nothing_for_the_odd_codes(c);
            c.yes(page_input::move((s_probe.flag_min.x + s_probe.flag_max.x) / 2,
                                   (s_probe.flag_min.y + s_probe.flag_max.y) / 2),
                  "no pointer move");
        },
        [](LauncherModel *, Checks &c) {
            c.yes(window_named("##Tooltip_00") && has_text_part("JP"), "no tooltip JP over the flag: " + all_texts());
            c.yes(page_input::button((s_probe.field_min.x + s_probe.field_max.x) / 2,
                                     (s_probe.field_min.y + s_probe.field_max.y) / 2),
                  "no click in the field");
        },
        [](LauncherModel *, Checks &c) { c.yes(page_input::text(typed.c_str()), "no typing"); },
        [](LauncherModel *, Checks &c) {
            const int n = jp_sprite();
            c.eq(std::string(s_probe.field), n >= 0 ? "x" + glyph(uint32_t(n)) : std::string("?"),
                 "the field after typing the flag");
            c.eq(s_probe.caret, 5, "the caret after the glyph");
        },
    };
    g_after = draw_probe;
    const ChildEnd end = run_steps(nullptr, steps, [&](LauncherModel *, int) {
        int w = 0, h = 0, n = 0;
        unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
        if (!px) return std::string("no screenshot\n");
        int found = 0;
        const emoji_test::Rgba want = emoji_test::kJapanColour;
        for (int i = 0; i < w * h; i++) {
            const unsigned char *p = px + 3 * i;
            found += std::abs(p[0] - want.r) <= 12 && std::abs(p[1] - want.g) <= 12 && std::abs(p[2] - want.b) <= 12;
        }
        stbi_image_free(px);
        return found >= 60 ? std::string() : "the flag's colour on " + std::to_string(found) + " pixels\n";
    });
    g_after = nullptr;
    EXPECT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
    EXPECT_EQ(count_of(end.err, "[vui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n"),
              1)
        << end.err;
}

}  // namespace
}  // namespace frame_test
