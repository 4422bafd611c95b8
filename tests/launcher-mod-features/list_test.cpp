// The feature list over scratch mods roots: the group headers in order
// (the empty group first, read "General", apart from a group named
// General), the badges and the diagnostic mark, the empty and no-match
// lines, the selection repair, the row switches and the bulk switch with
// its rollback, failed snapshot and hidden features.
#include "tests/launcher-mod-features/features_world.h"

namespace features_test {
namespace {

using frame_test::has_text;
using frame_test::has_text_part;
using FeatureList = FeaturesWorld;

// The group headers of the list, top to bottom, limited to the three labels these tests use; a
// header with another label would not show up in the result.
std::string headers() {
    std::string out;
    for (const UiProbeItem &i : list_items())
        if (i.label == "General" || i.label == "Video" || i.label == "audio") out += "[" + i.label + "]";
    return out;
}

// The pointer over the row whose feature is name: its box, or just left
// of its selectable (the mark or badge drawn last before it, one text
// line high at the top of the row).
bool hover_row(const std::string &name, bool box) {
    // A row's label is two lines: the feature name, then the package name, two spaces and the
    // version. The second line is fixed here, so the helper finds rows of Pack A 1.0.0 only.
    const std::string label = name + "\nPack A  1.0.0";
    const UiProbeItem *item = box ? row_box(label) : nullptr;
    if (!box)
        for (const UiProbeItem &i : ui_probe_last().items)
            if (i.label == label) item = &i;
    // A row that is not there leaves item null on either path, and the function returns false
    // before the pointer moves.
    const UiProbeWindow *w = item ? frame_test::window_named(item->window) : nullptr;
    if (!w) return false;
    if (box) return page_input::move(w->x + item->x + item->w / 2, w->y + item->y + item->h / 2);
    // Item positions count from the window's corner, so the window's own position is added. The
    // point lies 11 pixels left of the selectable and half a text line below its top, not at the
    // middle of the two-line row.
    return page_input::move(w->x + item->x - 11.0f, w->y + item->y + ImGui::GetFontSize() / 2);
}

// The hovering steps work in pairs: one moves the pointer, and the next reads the tooltip from
// what was drawn since, then moves the pointer on.
TEST_F(FeatureList, GroupsBadgesAndMarks) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    add("installed", "pa", "1.0.0",
        mods_test::manifest("pa", "1.0.0", "Pack A", "",
                            feature("a1", "Sound", "group = \"audio\"\n") +
                                feature("a2", "Wide", "group = \"Video\"\nchannel = \"experimental\"\n") +
                                feature("a3", "Plain") + feature("a4", "Named") + feature("a5", "Meter")));
    // Released builds leave developer features out of the catalog, and the
    // manifest reader names an absent group "General": the developer
    // channel and the empty group are set on the way out.
    hooks().edit_feature = [](int, VorlinLauncherCModFeature *f) {
        const std::string id = f->id;
        if (id == "a4") {
            f->has_diagnostic = 1;
            std::snprintf(f->diagnostic, sizeof f->diagnostic, "%s", "needs the other pack");
        }
        // a3 and a5 lose the group name the reader gave them, while a4 keeps "General". That
        // yields one empty group and one really called General.
        if (id == "a3" || id == "a5") f->group[0] = 0;
        if (id == "a5") f->channel = 2;
    };
    std::vector<Step> steps = {
        [](LauncherModel *m, Checks &c) {
            // The first General is the empty group with Meter and Plain, the second the named one
            // with Named. Video before audio fits byte order, where capitals precede small letters
            // (V is 86, a is 97).
            c.yes(headers() == "[General][General][Video][audio]", "header order: " + headers() + " " + mods_test::probe_items());
            uint32_t ids[2] = {0, 0};
            int k = 0;
            for (const UiProbeItem &i : list_items())
                if (i.label == "General" && k < 2) ids[k++] = i.id;
            // ImGui keeps a header's open state under its ID, so with one shared ID a click on
            // either General would open or close both.
            c.yes(ids[0] != 0 && ids[0] != ids[1], "the two General headers share an ID");
            c.eq(row_labels(),
                 std::string("[Meter\nPack A  1.0.0][Plain\nPack A  1.0.0][Named\nPack A  1.0.0][Wide\nPack A  1.0.0]"
                             "[Sound\nPack A  1.0.0]"),
                 "rows by group then name");
            c.yes(has_text_part("] EXP Wide") && has_text_part("] DEV Meter"), "no badges: " + mods_test::probe_texts());
            c.yes(has_text_part("] ! Named") && !has_text_part("] ! Plain"), "diagnostic mark");
            c.yes(has_text("needs the other pack"), "the selected row's diagnostic is not in the pane");
            // The index is the provider's, not the row's: a3 is the third feature of the manifest
            // but the second row. Moving the selection away from Named takes its diagnostic out of
            // the pane, so the same words, when found two steps on, can come only from the
            // tooltip.
            m->mods_selected_feature = 2;  // Plain: no diagnostic, no channel
            c.yes(hover_row("Plain", true), "no box for Plain");
        },
        [](LauncherModel *, Checks &c) {
            c.yes(has_text_part("Enable Plain"), "box tooltip: " + mods_test::probe_texts());
            c.yes(!has_text_part("needs the other pack"), "the pane kept the diagnostic");
            c.yes(hover_row("Named", false), "no Named row");
        },
        [](LauncherModel *, Checks &c) {
            c.yes(has_text_part("needs the other pack"), "mark tooltip: " + mods_test::probe_texts());
            c.yes(hover_row("Wide", false), "no Wide row");
        },
        [](LauncherModel *, Checks &c) {
            c.yes(has_text_part("EXPERIMENTAL") && has_text_part("Works, but has not been validated on this game."),
                  "EXP tooltip: " + mods_test::probe_texts());
            c.yes(hover_row("Meter", false), "no Meter row");
        },
        [](LauncherModel *m, Checks &c) {
            c.yes(has_text_part("DEVELOPER") && has_text_part("A work-in-progress instrument rather than a player"),
                  "DEV tooltip: " + mods_test::probe_texts());
            // No feature, group or package name here contains this word, so a match can come only
            // from a2's channel.
            std::snprintf(m->mods_search, sizeof m->mods_search, "%s", "experimental");
        },
        [](LauncherModel *m, Checks &c) {
            c.eq(row_labels(), std::string("[Wide\nPack A  1.0.0]"), "search for the channel word");
            c.eq(headers(), std::string("[Video]"), "only the matching group");
            std::snprintf(m->mods_search, sizeof m->mods_search, "%s", "nothing like this");
        },
        [](LauncherModel *m, Checks &c) {
            c.yes(has_text_part("No matching features."), "no no-match line");
            // A search that hides every row must not count as the selected feature being gone: the
            // index stays within the five features, and the pane keeps showing one.
            c.yes(m->mods_selected_feature >= 0 && m->mods_selected_feature < 5, "selection left the list");
            c.yes(has_text_part("From Pack A 1.0.0"), "the pane lost the selected feature: " + mods_test::probe_texts());
        },
    };
    // Index 3 is a4, so the run starts with the feature that carries the diagnostic selected.
    const frame_test::ChildEnd end = run_features(steps, [](LauncherModel *m) { m->mods_selected_feature = 3; });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(FeatureList, ClosedHeaderOpensWhileSearching) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    add("installed", "pa", "1.0.0",
        mods_test::manifest("pa", "1.0.0", "Pack A", "",
                            feature("a", "Wide", "group = \"Video\"\n") + feature("b", "Sound", "group = \"audio\"\n")));
    std::vector<Step> steps = {
        [](LauncherModel *, Checks &c) {
            const UiProbeItem *h = frame_test::item_in("Video");
            c.yes(h && h->open, "Video not open by default");
            c.yes(page_input::click_label("Video"), "no Video header");
        },
        [](LauncherModel *m, Checks &c) {
            c.eq(row_labels(), std::string("[Sound\nPack A  1.0.0]"), "a closed header's rows");
            // Both features belong to Pack A, so both match, whatever the case of the letters. The
            // click left Video closed, and its row can be listed only if searching overrides that.
            std::snprintf(m->mods_search, sizeof m->mods_search, "%s", "pack a");
        },
        [](LauncherModel *, Checks &c) {
            c.eq(row_labels(), std::string("[Wide\nPack A  1.0.0][Sound\nPack A  1.0.0]"), "search opens the header");
        },
    };
    const frame_test::ChildEnd end = run_features(steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(FeatureList, NoPackagesReadsNoFeaturesAndSelectsZero) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    std::vector<Step> steps = {
        [](LauncherModel *m, Checks &c) {
            c.yes(has_text_part("No mod features installed."), "no empty line: " + mods_test::probe_texts());
            c.yes(has_text_part("Install or select a feature to configure it."), "no empty pane");
            c.eq(m->mods_selected_feature, 0, "selection");
        },
    };
    // Starts with an index that has no feature behind it; the repair has to bring it to 0 even
    // though the list is empty.
    const frame_test::ChildEnd end = run_features(steps, [](LauncherModel *m) { m->mods_selected_feature = 4; });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// Tells apart two ways to lose the selected row. If the index no longer exists, the selection
// moves to the last index; if the index exists but its row is not listed, it moves to the first
// row.
TEST_F(FeatureList, SelectionRepairAfterRemoval) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    // Provider order: pa's a, b, then pz's z (package ids in byte order).
    add("installed", "pa", "1.0.0",
        mods_test::manifest("pa", "1.0.0", "Pack A", "", feature("a", "Zeta") + feature("b", "Alpha")));
    add("installed", "pz", "1.0.0", mods_test::manifest("pz", "1.0.0", "Pack Z", "", feature("z", "Mid")));
    std::vector<Step> steps = {
        [](LauncherModel *m, Checks &c) {
            c.eq(m->mods_selected_feature, 2, "the last feature stays selected");
            VorlinLauncherCModProvider *t = m->mod_provider;
            c.yes(t->remove(t->user_data, "pz", "1.0.0") != 0, "pz not removed");
        },
        [](LauncherModel *m, Checks &c) {
            // Index 2 is gone: the last index (1, "Alpha") is listed.
            c.eq(m->mods_selected_feature, 1, "after removal the last index");
            hooks().edit_feature = [](int, VorlinLauncherCModFeature *f) {
                if (std::string(f->id) == "b") f->hidden = 1;  // hidden and off: not listed
            };
        },
        [](LauncherModel *m, Checks &c) {
            // Index 1 not listed: the first sorted row, "Zeta" (index 0).
            c.eq(m->mods_selected_feature, 0, "the first row of the sorted list");
        },
    };
    const frame_test::ChildEnd end = run_features(steps, [](LauncherModel *m) { m->mods_selected_feature = 2; });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// The recorded feature switches in call order. f_enable records before it refuses, so a refused
// switch is in the list too.
std::vector<std::string> switches() {
    std::vector<std::string> out;
    for (const std::string &s : mods_test::rec().calls)
        if (s.rfind("feature_enable ", 0) == 0) out.push_back(s);
    return out;
}

// Puts each call in brackets, so that a failed comparison shows the whole sequence in one string.
std::string joined(const std::vector<std::string> &v) {
    std::string out;
    for (const std::string &s : v) out += "[" + s + "]";
    return out;
}

// The steps build on each other's switches: One is turned on by its box, a bulk switch fails and
// is undone, then all are turned on and off again.
TEST_F(FeatureList, SwitchesEnableAllAndRollback) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    add("installed", "pa", "1.0.0",
        mods_test::manifest("pa", "1.0.0", "Pack A", "",
                            feature("a", "One") + feature("b", "Two") + feature("c", "Three") + feature("d", "Four")));
    std::vector<Step> steps = {
        [](LauncherModel *, Checks &c) {
            const UiProbeItem *box = row_box("One\nPack A  1.0.0");
            c.yes(box && !box->checked, "no unticked box for One: " + mods_test::probe_items());
            if (box) c.yes(click_item(*box), "box not clicked");
        },
        [](LauncherModel *, Checks &c) {
            c.eq(joined(switches()), std::string("[feature_enable pa a 1]"), "the box's switch");
            const UiProbeItem *box = row_box("One\nPack A  1.0.0");
            c.yes(box && box->checked, "the next frame does not show One on");
            mods_test::rec().calls.clear();
            // The click on One's box was already counted, so the counter starts over: of the
            // switches that follow, the third is refused. The undoing ones are numbers 4 and 5 and
            // pass this check, as f_enable refuses only the exact number.
            hooks().switches = 0;
            hooks().refuse_switch = 3;
            mods_test::rec().error = "the third one is refused";
        },
        [](LauncherModel *m, Checks &c) {
            // One is on; the others switch in provider order: b, c, then
            // d refused, so c and then b are switched back.
            set_all_mod_features(m, true);
            c.eq(joined(switches()),
                 std::string("[feature_enable pa b 1][feature_enable pa c 1][feature_enable pa d 1]"
                             "[feature_enable pa c 0][feature_enable pa b 0]"),
                 "rollback in reverse order");
            // The two undoing switches run after the refusal, and the status must still carry the
            // refusal's text.
            c.eq(std::string(m->mods_status), std::string("the third one is refused"), "kept error text");
            // The counter is raised before it is compared, so 0 matches no switch.
            hooks().refuse_switch = 0;
            mods_test::rec().error.clear();
        },
        [](LauncherModel *m, Checks &c) {
            for (const char *label : {"Two\nPack A  1.0.0", "Three\nPack A  1.0.0", "Four\nPack A  1.0.0"}) {
                const UiProbeItem *box = row_box(label);
                c.yes(box && !box->checked, std::string("not rolled back: ") + label);
            }
            c.yes(has_text("the third one is refused"), "the status line is not shown");
            mods_test::rec().calls.clear();
            set_all_mod_features(m, true);
            set_all_mod_features(m, true);
            // One is still on from its box, so the first call switches b, c and d. The second
            // finds everything on and adds nothing, which keeps the count at 3.
            c.eq(switches().size(), size_t(3), "the second Enable all switched something");
            c.eq(std::string(m->mods_status), std::string("All mod features enabled. Changes apply on PLAY."), "text");
            // With fail_get every feature fetch fails, so the bulk switch cannot learn the present
            // states. It must give up before the first switch, since it would not know what to
            // restore.
            hooks().fail_get = true;
            mods_test::rec().calls.clear();
            mods_test::rec().error = "cannot read the features";
            set_all_mod_features(m, false);
            c.yes(switches().empty(), "a failed snapshot switched");
            c.eq(std::string(m->mods_status), std::string("cannot read the features"), "the failure is not reported");
            hooks().fail_get = false;
            mods_test::rec().error.clear();
        },
        [](LauncherModel *, Checks &c) {
            c.yes(page_input::click_label("Disable all"), "no Disable all button");
        },
        [](LauncherModel *m, Checks &c) {
            // The calls were cleared before the failed attempt, which added none, so these four
            // come from the button alone; all four features were on by then.
            c.eq(switches().size(), size_t(4), "Disable all switches all four");
            c.eq(std::string(m->mods_status), std::string("All mod features disabled. Changes apply on PLAY."), "text");
        },
    };
    const frame_test::ChildEnd end = run_features(steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// Without hide_hidden_features, a hidden feature is listed while it is on and takes part in the
// bulk switch. With it, the feature is neither listed nor switched.
TEST_F(FeatureList, HiddenFeaturesWithAndWithoutHiding) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    add("installed", "pa", "1.0.0",
        mods_test::manifest("pa", "1.0.0", "Pack A", "",
                            feature("a", "Shown") + feature("s", "Secret", "hidden = true\ndefault_enabled = true\n")));
    std::vector<Step> steps = {
        [](LauncherModel *m, Checks &c) {
            c.eq(row_labels(), std::string("[Secret\nPack A  1.0.0][Shown\nPack A  1.0.0]"), "enabled hidden one listed");
            mods_test::rec().calls.clear();
            set_all_mod_features(m, false);
            // a is off from the start, so disabling all has only s to switch.
            c.eq(joined(switches()), std::string("[feature_enable pa s 0]"), "without hiding it is switched");
        },
        [](LauncherModel *m, Checks &c) {
            c.eq(row_labels(), std::string("[Shown\nPack A  1.0.0]"), "the disabled hidden one is not listed");
            // s is off now, so enabling all would have to switch it too if it still took part. Its
            // absence from the calls shows that the bulk switch leaves concealed features alone.
            m->mod_provider->hide_hidden_features = 1;
            mods_test::rec().calls.clear();
            set_all_mod_features(m, true);
            set_all_mod_features(m, false);
            c.eq(joined(switches()), std::string("[feature_enable pa a 1][feature_enable pa a 0]"),
                 "the concealed one was switched");
        },
        [](LauncherModel *, Checks &c) {
            c.eq(row_labels(), std::string("[Shown\nPack A  1.0.0]"), "hidden one listed while hiding");
        },
    };
    const frame_test::ChildEnd end = run_features(steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace features_test
