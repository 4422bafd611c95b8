// This system's host: its Settings page has no Shader row and no SOLAR
// SENSOR panel, and the shader folder is never walked. The SOLAR SENSOR
// panel on a profile listing it with the sensor declared: the stored
// full-sun 0 shown as 900, the empty postal code and country texts, Edit
// with Save, Enter and Cancel through the model's trimming, the fixed
// level's slider, and the buttons' hover texts.
#include <imgui.h>

#include <cstdio>

#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_shader_presets.h"
#include "tests/launcher-settings/settings_world.h"

namespace settings_test {
namespace {

// Runs the launcher's Settings page through run_page and checks what its steps find, first with
// the harness's own model, then with a profile that lists the solar panel. A step reads the items
// and texts of the page already drawn, checks them and often ends by sending one input, so the
// effect of a click or key is checked in the step after it. Steps therefore depend on their order.
// Failed checks come back as text in the child's report, and each test ends by requiring a normal
// exit and an empty report.
class HostPage : public SettingsWorld {};

TEST_F(HostPage, NoShaderRowNoSolarPanelAndNoWalk) {
    // The null setup leaves the model as the harness makes it, so the offers checked below are not
    // set by this test.
    const ChildEnd end = run_page(1200.0f, nullptr,
                                  {
                                      idle,
                                      [](LauncherModel *m, Checks &c) {
                                          c.eq(m->offers_shader, 0, "the host offers shaders");
                                          c.eq(m->offers_solar, 0, "the host declares a solar sensor");
                                          // Proves that the page was drawn at all; without it the
                                          // absence checks below would also pass on an empty page.
                                          c.yes(has_text("DISPLAY") && has_text_part("Renderer"),
                                                "no DISPLAY rows: " + all_texts());
                                          c.yes(!has_text_part("Shader"), "a Shader row: " + all_texts());
                                          c.yes(!has_text("SOLAR SENSOR"), "a SOLAR SENSOR panel");
                                          c.yes(!item_in("##shader_preset") && !item_in("##solarfullsun"),
                                                "shader or solar items");
                                          // Two separate signs of a walk are checked, the noted
                                          // line and the counter.
                                          c.eq(note_after("shader_walks:"), std::string(), "walk noted");
                                          c.eq(shader_presets_walk_count(), 0, "walks");
                                      },
                                  });
    // A child that ended early could leave an empty report too, so its exit is required before the
    // report is compared.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// A console whose settings list holds the solar panel.
const char *const kSolarPanels[] = {"video", "audio", "solar", nullptr};
// A copy of the GBA profile with its panel list replaced. It has static storage because the model
// is given a pointer to it; the null entry ends the list.
const LauncherSystemProfile kSolarProfile = [] {
    LauncherSystemProfile p = kSystemProfileGba;
    p.settings_panels = kSolarPanels;
    return p;
}();

// Gives null when the panel has no such item, so the tests use the result as a presence check as
// well as a click target.
const UiProbeItem *solar_item(const char *id) { return probe_item(item_id("solar", {id})); }

// The line of the last record starting with the label ("" when none).
std::string solar_line(const std::string &label) {
    // The label must be the whole line or be followed by a space, so "Level" finds "Level { 3 / 8
    // }" but would not find a line starting with "Levels".
    for (const std::string &t : ui_probe_last().texts)
        if (t == label || t.rfind(label + " ", 0) == 0) return t;
    return "";
}

class SolarPanel : public SettingsWorld {
protected:
    // Starts the page on the live source (0) with nothing stored for full sun, postal code or
    // country. The level of 3 is stored too, though it shows up first when the source becomes
    // fixed.
    ChildEnd run_solar(const std::vector<Step> &steps) {
        return run_page(
            1200.0f,
            [](LauncherModel *m) {
                m->profile = &kSolarProfile;
                m->offers_solar = 1;
                display_offers(m, 0);
                VorlinLauncherCSettings &s = m->settings;
                s.solar_source = 0;
                s.solar_full_sun = 0;
                s.solar_manual_step = 3;
                s.solar_zip[0] = 0;
                s.solar_country[0] = 0;
            },
            steps);
    }
};

// The chosen source's button carries a check mark in its label, and the item is looked up by that
// label. solar_item("Live") therefore finds the button just while the other source is chosen, and
// kLive just while this one is.
const char *const kLive = "Live \xE2\x9C\x93";
const char *const kFixedOn = "Fixed \xE2\x9C\x93";

// Walks the postal code through Edit, typing and Save, then through Edit, typing and Cancel, and
// the country through Edit and Enter. Each later part relies on the value the earlier one stored.
TEST_F(SolarPanel, FieldsShowEditSaveEnterAndCancel) {
    static const char *const kTyped = "  12345 ";
    static const char *const kOther = "999";
    static const char *const kCountry = " de ";
    const ChildEnd end = run_solar({
        [](LauncherModel *, Checks &c) {
            c.yes(has_text("SOLAR SENSOR"), "no heading: " + all_texts());
            c.eq(solar_line("Postal code"), std::string("Postal code (not set \xE2\x80\x94 sensor stays dark) [ Edit ]"),
                 "empty postal code");
            // The stored country stays empty; "us" is what the row shows in its place.
            c.eq(solar_line("Country"), std::string("Country us [ Edit ]"), "empty country");
            c.eq(solar_line("Full sun"), std::string("Full sun { 900 W/m\xC2\xB2 }"), "full sun of a stored 0");
            c.yes(solar_item(kLive) && solar_item("Fixed") && !solar_item("##solarlevel"), "live source's buttons");
            c.yes(click_item(solar_item("Edit")), "Edit not clicked");
        },
        [](LauncherModel *, Checks &c) {
            c.yes(!solar_item("Edit") && solar_item("Save") && solar_item("Cancel"), "not editing");
            // The field needs a click of its own before typing, since Edit is not relied on to
            // give it the focus.
            c.yes(click_item(solar_item("##solarzip")), "field not clicked");
        },
        [](LauncherModel *, Checks &c) { c.yes(page_input::text(kTyped), "not typed"); },
        [](LauncherModel *m, Checks &c) {
            // What is typed is kept apart from the settings until it is confirmed, which is what
            // lets Cancel drop it.
            c.eq(std::string(m->settings.solar_zip), std::string(""), "stored while typing");
            c.yes(click_item(solar_item("Save")), "Save not clicked");
        },
        [](LauncherModel *m, Checks &c) {
            // The spaces around "  12345 " are trimmed on saving, leaving "12345".
            c.eq(std::string(m->settings.solar_zip), std::string("12345"), "saved postal code");
            c.eq(solar_line("Postal code"), std::string("Postal code 12345 [ Edit ]"), "shown postal code");
            c.yes(click_item(solar_item("Edit")), "Edit not clicked again");
        },
        [](LauncherModel *, Checks &c) { c.yes(click_item(solar_item("##solarzip")), "field not clicked"); },
        [](LauncherModel *, Checks &c) { c.yes(page_input::text(kOther), "not typed"); },
        [](LauncherModel *, Checks &c) { c.yes(click_item(solar_item("Cancel")), "Cancel not clicked"); },
        [](LauncherModel *m, Checks &c) {
            // The typed "999" is gone and the value from the earlier Save stands, both in the
            // settings and on the page.
            c.eq(std::string(m->settings.solar_zip), std::string("12345"), "postal code after Cancel");
            c.eq(solar_line("Postal code"), std::string("Postal code 12345 [ Edit ]"), "shown after Cancel");
            // Both rows show a button reading "Edit". ImGui hides the part from ## on but counts
            // it in the id, which keeps the two apart.
            c.yes(click_item(solar_item("Edit##cc")), "country Edit not clicked");
        },
        [](LauncherModel *, Checks &c) { c.yes(click_item(solar_item("##solarcc")), "country field not clicked"); },
        [](LauncherModel *, Checks &c) { c.yes(page_input::text(kCountry), "not typed"); },
        [](LauncherModel *, Checks &c) { c.yes(page_input::key(SDLK_RETURN, SDL_SCANCODE_RETURN), "no Enter"); },
        [](LauncherModel *m, Checks &c) {
            // Enter saves as the Save button does, with the same trimming: " de " becomes "de".
            c.eq(std::string(m->settings.solar_country), std::string("de"), "country after Enter");
            c.eq(solar_line("Country"), std::string("Country de [ Edit ]"), "shown country");
        },
    });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(SolarPanel, FixedShowsTheLevelAndTheButtonsExplainThemselves) {
    struct Tip {
        const char *item;
        const char *text;
    };
    // Static, because the steps below hold references to these entries and run after the loop has
    // ended.
    static const Tip kTips[] = {
        {kLive, "Read the current sunlight where you are."},
        {"Fixed", "Hold a chosen level. Makes no network request."},
        {"##solarfullsun", "Irradiance that reads as a full gauge. Lower it in winter or at high latitude."},
    };
    std::vector<Step> steps;
    // Three steps for each entry: hover, wait for the tooltip's delay, then read the tooltip. The
    // three entries make nine steps before the click on Fixed.
    for (const Tip &tip : kTips) {
        steps.push_back([&tip](LauncherModel *, Checks &c) {
            c.yes(hover_item(solar_item(tip.item)), std::string(tip.item) + " not hovered");
        });
        steps.push_back(let_delay_pass);
        steps.push_back([&tip](LauncherModel *, Checks &c) {
            c.yes(tip_seen().shown && has_lines(tip.text), std::string(tip.item) + " tooltip: " + all_texts());
        });
    }
    steps.push_back([](LauncherModel *, Checks &c) { c.yes(click_item(solar_item("Fixed")), "Fixed not clicked"); });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(m->settings.solar_source, 1, "source after Fixed");
        c.yes(solar_item("Live") && solar_item(kFixedOn), "fixed source's buttons");
        // The postal code and full sun rows belong to the live source, so choosing Fixed takes
        // them away and shows the level slider instead.
        c.yes(!solar_item("##solarfullsun") && solar_line("Postal code").empty(), "live rows while fixed");
        c.eq(solar_line("Level"), std::string("Level { 3 / 8 }"), "level slider");
        const UiProbeItem *slider = solar_item("##solarlevel");
        c.yes(slider && slider->w == 200.0f, "level slider not 200 wide");
        // A press at the slider's right end: the top level.
        const UiProbeWindow *w = slider ? window_named(slider->window) : nullptr;
        // Item positions are relative to their window, so the window's origin is added. With a
        // width of 200 the press lands 198 to the right of the slider's left edge, just inside it,
        // at half its height. A missing slider gives a null window and a failed check.
        c.yes(w && page_input::button(w->x + slider->x + slider->w - 2.0f, w->y + slider->y + slider->h / 2),
              "slider not pressed");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        // The press alone moves the level from 3 to 8, the top of the scale.
        c.eq(m->settings.solar_manual_step, 8, "level after the press");
        c.eq(solar_line("Level"), std::string("Level { 8 / 8 }"), "level shown");
        c.yes(click_item(solar_item("Live")), "Live not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        // Going back to Live restores the rows that Fixed had hidden.
        c.eq(m->settings.solar_source, 0, "source after Live");
        c.yes(solar_item(kLive) && solar_item("##solarfullsun"), "live rows back");
    });
    const ChildEnd end = run_solar(steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace settings_test
