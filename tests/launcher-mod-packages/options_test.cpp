// The option editors with real input: the integer field (typing, Enter,
// the step buttons, the limits, raise and step grid, unparsable values,
// the resynchronisation to the provider's value, refusals), the switch
// and the choice combo on the installed-packages page without feature
// entries, and a feature's option row (inert when disabled, a refusal in
// the status line).
#include "launcher/launcher_mod_pages.h"
#include "tests/launcher-mod-packages/mods_world.h"

namespace mods_test {
namespace {

using frame_test::has_text;
using frame_test::item_in;
using frame_test::window_named;
using OptionEditors = ModsWorld;

// The knobs package has a single option, so the first editor found is its integer field.
bool click_field() { return click_editor(); }

// The text typed over the field's (a click selects all of it).
void retype(const char *text) { page_input::text(text); }

// Enter is what commits the field: typed_commit checks that the recorder is silent until this key
// and has the call afterwards.
void enter() { page_input::key(SDLK_RETURN, SDL_SCANCODE_RETURN); }

// What the provider reports for the integer option. The values go into the record after the real
// table has filled it, so they may break the manifest's own rules, such as a max below the min or
// a step of zero.
struct Limits {
    int64_t min, max, step;
    const char *value;  // null: the provider's
};
// Read by the edit_option hook each time the page asks for the option, so a step changes what the
// page sees by assigning here. The initial limits equal the ones in the manifest.
Limits s_limits{0, 10, 3, nullptr};

// Four steps: click, type, check that nothing went out and press Enter,
// check the commit.
void typed_commit(std::vector<Step> &steps, Limits limits, int answer, const char *typed, const char *want) {
    // Set inside a step because the whole list is built before the first step runs: assigning
    // directly would leave only the last case's limits. Both limits and answer stay in force until
    // a later step replaces them.
    steps.push_back([limits, answer](LauncherModel *, Checks &) {
        s_limits = limits;
        rec().answer = answer;
    });
    steps.push_back([](LauncherModel *, Checks &c) { c.yes(click_field(), "no integer field: " + probe_items()); });
    steps.push_back([typed](LauncherModel *, Checks &) { retype(typed); });
    // One counter serves every call of this function. That works because the steps run in order
    // and each case takes its own count just before comparing it.
    static size_t sent = 0;
    steps.push_back([](LauncherModel *, Checks &) {
        sent = rec().calls.size();
    });
    steps.push_back([typed](LauncherModel *, Checks &c) {
        // The count was taken one step after the text went in, and an equal count here shows that
        // the field holds typed text back until Enter.
        c.eq(rec().calls.size(), sent, (std::string("sent while typing ") + typed).c_str());
        enter();
    });
    steps.push_back([typed, want](LauncherModel *, Checks &c) {
        c.eq(last_call(), std::string("set_option knobs speed ") + want, (std::string("typed ") + typed).c_str());
    });
}

// The value shown is the minimum: nothing goes out by itself, and "+"
// commits minimum + 1.
void shows_minimum(std::vector<Step> &steps, const char *value) {
    static size_t sent = 0;
    steps.push_back([value](LauncherModel *, Checks &) {
        // The answer is forced to 1 so the call is recorded but not forwarded; the shown value
        // keeps coming from the text given here.
        s_limits = Limits{2, 10, 1, value};
        rec().answer = 1;
        sent = rec().calls.size();
    });
    steps.push_back([value](LauncherModel *, Checks &c) {
        c.eq(rec().calls.size(), sent, (std::string("sent by itself for ") + value).c_str());
        c.yes(page_input::click_label("+"), "no + button");
    });
    steps.push_back([value](LauncherModel *, Checks &c) {
        // The text must be refused as a whole. Reading "12abc" as 12 would clamp it to 10, and a
        // 20-digit number held at the largest integer would end at 10 too; "+" would then not send
        // 3. Falling back to the minimum gives 2 + 1 = 3.
        c.eq(last_call(), std::string("set_option knobs speed 3"), (std::string("+ over ") + value).c_str());
    });
}

// Runs the integer field through typed values, odd limits, unparsable values, step buttons and
// refusals in one child. The order matters: each part inherits the forced answer and error text
// left by the part before it.
TEST_F(OptionEditors, IntegerFieldTypedAndStepped) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    add("installed", "knobs", "1.0.0",
        manifest("knobs", "1.0.0", "knobs", "", feature("f") + integer_option("f", "speed", 0, 10, 3, "3")));
    std::vector<Step> steps;
    // The grid starts at the minimum: 0, 3, 6, 9. Typing 10 is within the limits but off the grid,
    // so 9 goes out. These first three cases use answer -1 and reach the real provider, which has
    // the same limits.
    typed_commit(steps, {0, 10, 3, nullptr}, -1, "10", "9");
    // 11 is above the maximum and also ends at 9, the highest grid value that does not pass 10.
    typed_commit(steps, {0, 10, 3, nullptr}, -1, "11", "9");
    typed_commit(steps, {0, 10, 3, nullptr}, -1, "-4", "0");
    // With min 5 and max 1 the maximum is raised to the minimum, leaving 5 as the one possible
    // value, whatever is typed. From here the answer is forced, since the real option's limits
    // differ from the edited ones.
    typed_commit(steps, {5, 1, 3, "4"}, 1, "3", "5");
    typed_commit(steps, {5, 1, 3, "2"}, 1, "0", "5");
    // A step of zero or less must not be used as a grid: 7 goes out unchanged here, and 8 does
    // with step -2 below.
    typed_commit(steps, {0, 10, 0, "1"}, 1, "7", "7");
    typed_commit(steps, {0, 10, -2, "2"}, 1, "8", "8");
    shows_minimum(steps, "12abc");
    shows_minimum(steps, "abc");
    shows_minimum(steps, "99999999999999999999");
    // A step button sends at once; a new provider value replaces the
    // field's.
    steps.push_back([](LauncherModel *, Checks &c) {
        // The forced answer 1 from the last shows_minimum case still holds, so the 6 sent by this
        // click does not reach the real provider.
        s_limits = Limits{0, 10, 3, "3"};
        c.yes(page_input::click_label("+"), "no + button");
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.eq(last_call(), std::string("set_option knobs speed 6"), "+ from 3");
        // The field now holds 6 from the click before. If it kept that number, "+" would send 9;
        // taking over the provider's new 0 gives 3.
        s_limits = Limits{0, 10, 3, "0"};
        c.yes(page_input::click_label("+"), "no + button");
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.eq(last_call(), std::string("set_option knobs speed 3"), "+ from the provider's new 0");
    });
    // A refusal: the provider's reason, the field back at its value.
    steps.push_back([](LauncherModel *, Checks &) { rec().error = "speed refused here"; });
    typed_commit(steps, {0, 10, 3, "6"}, 0, "9", "9");
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(std::string(m->mods_status), std::string("speed refused here"), "refusal's status line");
        c.yes(frame_test::has_text_part("speed refused here"), "status line not drawn");
        // The provider still says 6 while the refused entry was 9. "-" must count from 6 and send
        // 3; a field that had kept 9 would send 6.
        c.yes(page_input::click_label("-"), "no - button");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(last_call(), std::string("set_option knobs speed 3"), "- from the provider's 6 after a refusal");
        // The recorder turns "-" into an empty error text, so the next refusal has to fall back to
        // the page's general message.
        rec().error = "-";
    });
    typed_commit(steps, {0, 10, 3, "6"}, 0, "9", "9");
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(std::string(m->mods_status), std::string("The mod operation failed."), "refusal without a text");
    });
    const frame_test::ChildEnd end = run_mods(true, steps, [](LauncherModel *) {
        // The hook runs after the real option_get has succeeded. A null value leaves the
        // provider's own text in place, so the forwarded cases show what was really stored.
        rec().edit_option = [](const char *, int, VorlinLauncherCModOption *o) {
            o->min = s_limits.min, o->max = s_limits.max, o->step = s_limits.step;
            if (s_limits.value) std::snprintf(o->value, sizeof o->value, "%s", s_limits.value);
        };
    });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// The edit hooks read these three values whenever the page fetches the options and choices, so a
// step sets one and a later step sees the page drawn with it.
std::string s_switch_value = "false";
std::string s_choice_value = "b";
bool s_empty_label = false;

// The switch must tick for the exact text "true" alone, and the combo's preview must fall back
// from label to value to raw text.
TEST_F(OptionEditors, SwitchAndChoice) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    add("installed", "toggles", "1.0.0",
        manifest("toggles", "1.0.0", "toggles", "",
                 feature("f") + boolean_option("f", "on") + choice_option("f", "pick")));
    std::vector<Step> steps;
    // Setting and checking are separate steps, so that the page is drawn with the new value in
    // between. "false" comes last to leave the switch off, which makes the later click send
    // "true".
    for (const char *v : {"true", "True", "1", "false"}) {
        steps.push_back([v](LauncherModel *, Checks &) { s_switch_value = v; });
        steps.push_back([v](LauncherModel *, Checks &c) {
            const UiProbeItem *box = item_in("Label on");
            c.yes(box != nullptr, "no switch");
            if (box) c.eq(box->checked, std::string(v) == "true", (std::string("ticked for ") + v).c_str());
        });
    }
    steps.push_back([](LauncherModel *, Checks &c) {
        // From here the calls are recorded without being forwarded, so the shown values stay under
        // the control of the hooks.
        rec().answer = 1;
        c.yes(page_input::click_label("Label on"), "no switch to click");
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.eq(last_call(), std::string("set_option toggles on true"), "switch toggled on");
        c.yes(frame_test::has_text_part("{ Beta }"), "preview not the matching label: " + probe_texts());
        s_empty_label = true;
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        // The value b still matches a choice, but that choice's label is now blank, so the preview
        // has to show the value.
        c.yes(frame_test::has_text_part("{ b }"), "preview not the value for an empty label: " + probe_texts());
        s_empty_label = false;
        // No choice has this value, so there is no label to look up and the preview must show the
        // text as it stands.
        s_choice_value = "zzz";
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(frame_test::has_text_part("{ zzz }"), "preview not the raw value: " + probe_texts());
        s_choice_value = "b";
        // The switch's item carries its label and is passed over, so the first unlabelled editor
        // is the combo.
        c.yes(click_editor(), "no combo: " + probe_items());
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        const UiProbeItem *beta = item_in("Beta");
        c.yes(beta && beta->selected, "current choice not selected");
        c.yes(page_input::click_label("Beta"), "no Beta to pick");
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        // Picking the entry that is already current still makes a call; the page does not filter
        // it out.
        c.eq(last_call(), std::string("set_option toggles pick b"), "the current choice sent again");
    });
    const frame_test::ChildEnd end = run_mods(true, steps, [](LauncherModel *) {
        rec().edit_option = [](const char *, int, VorlinLauncherCModOption *o) {
            if (std::string(o->id) == "on") std::snprintf(o->value, sizeof o->value, "%s", s_switch_value.c_str());
            if (std::string(o->id) == "pick")
                std::snprintf(o->value, sizeof o->value, "%s", s_choice_value.c_str());
        };
        // Blanks the label of every choice, not just the current one, while the flag is set.
        rec().edit_choice = [](int, VorlinLauncherCModChoice *ch) {
            if (s_empty_label) ch->label[0] = 0;
        };
    });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// A feature's option row in a window of the test's own.
VorlinLauncherCModOption s_row{};
// The row is drawn from these copies on later frames, after the step that filled them has ended,
// so they need to outlive it.
VorlinLauncherCModFeature s_feature{};

// Draws the feature row by itself, so its disabled state can be set on the copy without changing
// the provider.
TEST_F(OptionEditors, FeatureRowDisabledAndRefused) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    add("installed", "toggles", "1.0.0",
        manifest("toggles", "1.0.0", "toggles", "", feature("f") + boolean_option("f", "on")));
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        std::memset(&s_feature, 0, sizeof s_feature);
        VorlinLauncherCModProvider *mods = m->mod_provider;
        c.yes(mods->feature_get(mods->user_data, 0, &s_feature) == 1, "no feature");
        std::memset(&s_row, 0, sizeof s_row);
        c.yes(mods->feature_option_get(mods->user_data, s_feature.package_id, s_feature.id, 0, &s_row) == 1,
              "no feature option");
        s_row.disabled = 1;
        // Draws the row in its own window on each frame. The window's name is one that the lookups
        // below ask for, which keeps them off an item with the same label elsewhere.
        frame_test::g_after = [](LauncherModel *model, const LauncherTheme *, int) {
            ImGui::SetNextWindowPos(ImVec2(40, 300));
            ImGui::SetNextWindowSize(ImVec2(560, 80));
            ImGui::Begin("feature_row", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_mod_feature_option(model, s_feature, s_row);
            ImGui::End();
        };
    });
    // Clicks twice, and the second round also checks that the first click left the row disabled.
    // The recorder is read in the step after.
    for (int i = 0; i < 2; ++i)
        steps.push_back([](LauncherModel *, Checks &c) {
            const UiProbeItem *box = item_in("Label on", "feature_row");
            c.yes(box && box->disabled, "disabled row not inert");
            c.yes(frame_test::click_in("Label on", "feature_row"), "no row to click");
        });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.eq(rec().calls.size(), size_t(0), "a disabled row reached the provider");
        // Enabled one step before the click, so that a live row has been drawn by the time the
        // click is made.
        s_row.disabled = 0;
        rec().answer = 0;
        rec().error = "the feature said no";
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(frame_test::click_in("Label on", "feature_row"), "no row to click");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(last_call(), std::string("feature_set_option toggles f on true"), "row toggled");
        c.eq(std::string(m->mods_status), std::string("the feature said no"), "refusal's status line");
        const UiProbeItem *box = item_in("Label on", "feature_row");
        // The row was off, so the click asked for "true". As the provider refused, the box must
        // still be unticked.
        c.yes(box && !box->checked, "the row kept the refused value");
    });
    // The feature entries are kept, because the first step calls feature_get and
    // feature_option_get.
    const frame_test::ChildEnd end = run_mods(false, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace mods_test
