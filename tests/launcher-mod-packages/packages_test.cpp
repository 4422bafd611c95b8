// The installed-packages page over scratch mods roots: the list of
// listed packages in provider order, the search, the selection repair,
// an empty root, the installed versions and removal, the page without
// feature entries (row tags, the Enabled box, option groups and the
// option search) and the install callback.
#include "launcher/launcher_mod_pages.h"
#include "tests/launcher-mod-packages/mods_world.h"
#include "tests/support/zip_writer.h"

namespace mods_test {
namespace {

using frame_test::has_text;
using frame_test::has_text_part;
using frame_test::item_in;
using frame_test::window_named;
using PackagesPage = ModsWorld;

// The list's row labels top to bottom.
std::vector<std::string> rows() {
    // Sorting on the vertical position makes the result independent of the order in which the
    // probe lists its items. Items without a label are left out.
    std::vector<std::pair<float, std::string>> found;
    for (const UiProbeItem &i : ui_probe_last().items)
        if (i.window.find("##mod_list") != std::string::npos && !i.label.empty()) found.push_back({i.y, i.label});
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto &f : found) out.push_back(f.second);
    return out;
}

// Turns a list into one string so that a single comparison covers content, order and count. An
// empty list gives an empty string, which is how the tests check for no rows.
std::string joined(const std::vector<std::string> &v) {
    std::string out;
    for (const std::string &s : v) out += "[" + s + "]";
    return out;
}

// Writes the search text straight into the model, without typing; text too long for the buffer is
// cut.
void search(LauncherModel *m, const char *text) { std::snprintf(m->mods_search, sizeof m->mods_search, "%s", text); }

// The detail pane's item of that width (the version combo is 170 wide).
const UiProbeItem *detail_item_wide(float w) {
    // The combo has no label to search for, so its width identifies it, with half a pixel of
    // tolerance. The result points into the probe's items and is used within the same step.
    for (const UiProbeItem &i : ui_probe_last().items)
        if (i.window.find("##mod_detail") != std::string::npos && i.label.empty() && std::fabs(i.w - w) < 0.5f)
            return &i;
    return nullptr;
}

// Item positions are relative to their window, so the window's own position is added before
// clicking the centre. A null item gives false, which lets callers pass a failed lookup straight
// in.
bool click_item(const UiProbeItem *i) {
    const UiProbeWindow *w = i ? window_named(i->window) : nullptr;
    return w && page_input::button(w->x + i->x + i->w / 2, w->y + i->y + i->h / 2);
}

// Three packages, where the second one's name differs from its id, so that order and search can be
// told apart by name and id.
TEST_F(PackagesPage, ListSearchAndSelectionRepair) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    add("installed", "alpha", "1.0.0", manifest("alpha", "1.0.0", "alpha mod", "", feature("f")));
    add("installed", "bravo", "2.1.0", manifest("bravo", "2.1.0", "a b tools", "", feature("f")));
    add("bundled", "charlie", "0.3.0", manifest("charlie", "0.3.0", "charlie mod", "", feature("f")));
    const std::vector<std::string> all = {"alpha mod\n1.0.0", "a b tools\n2.1.0", "charlie mod\n0.3.0"};
    std::vector<Step> steps = {
        [&all](LauncherModel *m, Checks &c) {
            // Sorting by name would put "a b tools" first. It stays second, which shows that the
            // list keeps the provider's order.
            c.eq(joined(rows()), joined(all), "rows in provider order");
            c.yes(item_in("Install .tolmod") != nullptr, "no install button");
            c.eq(m->mods_selected_package, 0, "first package selected");
            c.yes(has_text("alpha mod 1.0.0"), "no detail name and version: " + probe_texts());
            search(m, "ALPHA");
        },
        [](LauncherModel *m, Checks &c) {
            c.eq(joined(rows()), std::string("[alpha mod\n1.0.0]"), "capitals find the lower-case name");
            search(m, "b a");
        },
        [](LauncherModel *m, Checks &c) {
            // The search looks for the text as one piece. "a b tools" contains both letters but
            // not "b a", so a search that matched word by word would wrongly keep it.
            c.eq(joined(rows()), std::string(), "\"b a\" matched \"a b\"");
            c.yes(has_text_part("No matching packages."), "no empty-list line");
            // Filtering hides rows but does not touch the selection, so the detail pane still
            // shows package 0.
            c.yes(has_text_part("alpha mod"), "the detail left the selected package");
            search(m, "a b");
        },
        [](LauncherModel *m, Checks &c) {
            c.eq(joined(rows()), std::string("[a b tools\n2.1.0]"), "\"a b\" in order");
            search(m, "charlie");
            // Valid indexes here are 0 to 2, so 7 stands for a selection left over from a longer
            // list.
            m->mods_selected_package = 7;
        },
        [](LauncherModel *m, Checks &c) {
            // The repair ignores the search: index 0 is alpha, although charlie is the one row
            // that the search leaves visible.
            c.eq(m->mods_selected_package, 0, "a stale selection moves to the first listed package");
            c.eq(joined(rows()), std::string("[charlie mod\n0.3.0]"), "search kept");
            // Cleared one step before the click, so the click below is made on the full list.
            search(m, "");
        },
        [](LauncherModel *, Checks &c) { c.yes(page_input::click_label("charlie mod\n0.3.0"), "no charlie row"); },
        [](LauncherModel *m, Checks &c) {
            // The selection is the provider's index: charlie is the third package, hence 2.
            c.eq(m->mods_selected_package, 2, "a click selects the row");
            const UiProbeItem *row = item_in("charlie mod\n0.3.0");
            // The probed box may be taller than 52 by less than two vertical item spacings.
            c.yes(row && row->selected && row->h >= 52.0f && row->h < 52.0f + 2 * ImGui::GetStyle().ItemSpacing.y, "selected row of 52 pixels");
        },
    };
    const frame_test::ChildEnd end = run_mods(false, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// No package is added, so the mods root that open_mods creates stays empty. Both the list and the
// detail pane must show their own line for this.
TEST_F(PackagesPage, NothingInstalled) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    std::vector<Step> steps = {
        [](LauncherModel *, Checks &c) {
            c.eq(joined(rows()), std::string(), "rows without packages");
            c.yes(has_text_part("No matching packages."), "no empty-list line: " + probe_texts());
            c.yes(has_text_part("Install or select a package to configure it."), "no empty detail");
        },
    };
    const frame_test::ChildEnd end = run_mods(false, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// Four one-version packages and one with two versions. The removals up to the refused one are
// carried out by the real provider, so the list gets shorter during the test and later indexes
// depend on earlier steps.
TEST_F(PackagesPage, VersionsAndRemoval) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    for (const char *id : {"a1", "a2", "a3", "a4"})
        add("installed", id, "1.0.0", manifest(id, "1.0.0", std::string(id) + " mod", "", feature("f")));
    // Both versions share one row, so multi is index 4 after a1 to a4 at 0 to 3. As text "10.0.0"
    // sorts before "9.0.0", while as a version it is the newer one.
    add("installed", "multi", "9.0.0", manifest("multi", "9.0.0", "multi mod", "", feature("f")));
    add("installed", "multi", "10.0.0", manifest("multi", "10.0.0", "multi mod", "", feature("f")));
    // Static so that the lambdas can use it without a capture; it carries the version from one
    // step to a later one.
    static std::string selected_version;
    std::vector<Step> steps = {
        [](LauncherModel *m, Checks &c) {
            c.yes(detail_item_wide(170.0f) == nullptr, "a one-version package has a version combo");
            m->mods_selected_package = 4;  // multi
        },
        [](LauncherModel *m, Checks &c) {
            VorlinLauncherCModPackage p{};
            m->mod_provider->package_get(nullptr, 4, &p);
            // Asks the provider which version is selected, so the highlight check below does not
            // depend on how the default is chosen.
            selected_version = p.version;
            const UiProbeItem *combo = detail_item_wide(170.0f);
            c.yes(combo != nullptr, "no version combo: " + probe_items());
            if (combo) {
                const UiProbeWindow *w = window_named(combo->window);
                // Only moves the pointer onto the combo. The tooltip is looked for in the next
                // step, after the page has been drawn with the pointer there.
                if (w) page_input::move(w->x + combo->x + 20, w->y + combo->y + combo->h / 2);
            }
        },
        [](LauncherModel *, Checks &c) {
            c.yes(has_text_part("Select an installed version (rollback)"), "no version tooltip");
            c.yes(click_item(detail_item_wide(170.0f)), "no version combo to open");
        },
        [](LauncherModel *, Checks &c) {
            const UiProbeItem *v9 = item_in("9.0.0"), *v10 = item_in("10.0.0");
            c.yes(v9 && v10, "combo without both versions: " + probe_items());
            if (v9 && v10) {
                // Exactly the selected version may be highlighted, so both entries are compared,
                // not just the one expected to be lit.
                c.eq(v9->selected, selected_version == "9.0.0", "9.0.0 highlight");
                c.eq(v10->selected, selected_version == "10.0.0", "10.0.0 highlight");
            }
            c.yes(page_input::click_label("9.0.0"), "no 9.0.0 to pick");
        },
        [](LauncherModel *m, Checks &c) {
            c.eq(last_call(), std::string("select multi 9.0.0"), "the pick reaches select");
            m->mods_selected_package = 3;  // a4
        },
        [](LauncherModel *, Checks &c) { c.yes(page_input::click_label("Remove"), "no Remove"); },
        [](LauncherModel *, Checks &c) {
            // The first Remove opens this question and must not remove anything by itself. The
            // second is clicked by window name, since the detail pane has a button with the same
            // label.
            c.yes(frame_test::popup_open("Remove mod package?"), "no removal modal");
            c.yes(has_text_part("Remove a4 mod 1.0.0 from this installation?"), "modal text: " + probe_texts());
            c.yes(frame_test::click_in("Remove", "Remove mod package?"), "no modal Remove");
        },
        [](LauncherModel *m, Checks &c) {
            c.eq(last_call(), std::string("remove a4 1.0.0"), "removal call");
            // Removal moves the selection one up: a4 at index 3 is gone, and 2 is a3.
            c.eq(m->mods_selected_package, 2, "index 3 removed selects 2");
            c.yes(!frame_test::popup_open("Remove mod package?"), "modal left open");
            m->mods_selected_package = 0;
        },
        [](LauncherModel *, Checks &c) { c.yes(page_input::click_label("Remove"), "no Remove"); },
        [](LauncherModel *, Checks &c) {
            c.yes(frame_test::click_in("Remove", "Remove mod package?"), "no modal Remove");
        },
        [](LauncherModel *m, Checks &c) {
            c.eq(last_call(), std::string("remove a1 1.0.0"), "removal of the first");
            // One below 0 would be no package, so the selection stays at 0, which is now a2.
            c.eq(m->mods_selected_package, 0, "index 0 removed keeps 0");
            // Forced only now, because the two removals above had to succeed in the real provider.
            // The next one is recorded and refused with this text.
            rec().answer = 0;
            rec().error = "a2 is in use here";
        },
        [](LauncherModel *, Checks &c) { c.yes(page_input::click_label("Remove"), "no Remove"); },
        [](LauncherModel *, Checks &c) {
            c.yes(frame_test::click_in("Remove", "Remove mod package?"), "no modal Remove");
        },
        [](LauncherModel *m, Checks &c) {
            c.eq(std::string(m->mods_status), std::string("a2 is in use here"), "refused removal's reason");
            c.yes(has_text_part("a2 is in use here"), "status line not drawn");
        },
    };
    const frame_test::ChildEnd end = run_mods(false, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// Position of the first text holding the text in the probe's texts; -1 none.
int text_index(const std::string &want) {
    // The index reflects the order of the probe's texts, so comparing two results tells which text
    // comes first. The match is on part of a text, and the first hit wins.
    const auto &t = ui_probe_last().texts;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].find(want) != std::string::npos) return int(i);
    return -1;
}

// The package has no feature tables and the provider no feature entries, so the page has to show
// the options, the Enabled box and the row's state tag itself.
TEST_F(PackagesPage, WithoutFeatureEntries) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    add("installed", "plain", "1.0.0",
        manifest("plain", "1.0.0", "plain mod", "",
                 boolean_option("", "o1") + boolean_option("", "o2") + boolean_option("", "o3", "Video") +
                     boolean_option("", "o4")));
    std::vector<Step> steps = {
        [](LauncherModel *, Checks &c) {
            c.eq(joined(rows()), std::string("[plain mod\n1.0.0  [disabled]]"), "row with its tag");
            const int o1 = text_index("Label o1"), o2 = text_index("Label o2"), video = text_index("Video"),
                      o3 = text_index("Label o3"), general = text_index("General"), o4 = text_index("Label o4");
            // Options without a group get no heading while they come first, but need "General"
            // once a named group has been drawn: o1, o2, Video, o3, General, o4. As text_index
            // finds the first hit, this also rules out a "General" above o1.
            c.yes(o1 >= 0 && o2 > o1 && video > o2 && o3 > video && general > o3 && o4 > general,
                  "headings out of place: " + probe_texts());
            int headings = 0;
            // Each comparison adds 0 or 1, and whole texts are compared, so a heading repeated for
            // each option would push the count past 2.
            for (const std::string &t : ui_probe_last().texts) headings += t == "General" || t == "Video";
            c.eq(headings, 2, "headings drawn");
            c.yes(page_input::click_label("Enabled"), "no Enabled box");
        },
        [](LauncherModel *m, Checks &c) {
            // Enabling goes to the real provider, so the changed tag below comes from its new
            // state and not from a forced answer.
            c.eq(last_call(), std::string("enable plain 1"), "the box reaches enable");
            c.eq(joined(rows()), std::string("[plain mod\n1.0.0  [enabled]]"),
                 ("row tag after enabling (" + std::string(m->mods_status) + ")").c_str());
            // The same search field filters the options too, again without regard to case: "label
            // o3" has to find "Label o3".
            search(m, "label o3");
        },
        [](LauncherModel *, Checks &c) {
            c.yes(item_in("Label o3") && !item_in("Label o1") && !item_in("Label o2") && !item_in("Label o4"),
                  "the search kept other options: " + probe_items());
        },
    };
    const frame_test::ChildEnd end = run_mods(true, steps, [](LauncherModel *) {
        // Leaves the group of o3 alone and blanks it for the others, so the page receives truly
        // empty groups whatever the manifest reader filled in.
        rec().edit_option = [](const char *, int, VorlinLauncherCModOption *o) {
            if (std::string(o->id) != "o3") o->group[0] = 0;
        };
    });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// Calls the function that receives the picked path directly, so no file dialog is involved. It
// covers a cancel, a good archive and a broken one.
TEST_F(PackagesPage, InstallCallback) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    ZipWriter zip;
    zip.add(ZipWriterEntry::text("manifest.toml", manifest("fresh", "1.0.0", "fresh mod", "", feature("f"))));
    const std::vector<uint8_t> bytes = zip.bytes();
    // Built from both iterators, so the length does not depend on the zero bytes a zip archive
    // contains.
    mod_catalog_tree::write_text(scratch.file("fresh.tolmod"), std::string(bytes.begin(), bytes.end()));
    mod_catalog_tree::write_text(scratch.file("broken.tolmod"), "this is no zip archive at all");
    // Assigned apart from the declaration: a static's initialiser runs once, and a repeated run in
    // the same process would keep the first run's scratch path.
    static std::string fresh, broken;
    fresh = scratch.file("fresh.tolmod");
    broken = scratch.file("broken.tolmod");
    std::vector<Step> steps = {
        [](LauncherModel *m, Checks &c) {
            std::snprintf(m->mods_status, sizeof m->mods_status, "%s", "earlier message");
            // A null path means that the dialog was cancelled. It must return before touching
            // either the status line or the provider.
            mod_install_picked(m, m->mod_provider, nullptr);
            c.eq(std::string(m->mods_status), std::string("earlier message"), "a cancel changed the status");
            c.eq(rec().calls.size(), size_t(0), "a cancel reached the provider");
            mod_install_picked(m, m->mod_provider, fresh.c_str());
            c.eq(std::string(m->mods_status), std::string("Package installed. Changes apply when you press PLAY."),
                 "install status");
        },
        [](LauncherModel *m, Checks &c) {
            // Checked a step later, so that the list has been drawn with the new package. There is
            // no state tag in the row, as this run keeps the feature entries.
            c.eq(joined(rows()), std::string("[fresh mod\n1.0.0]"), "installed row");
            c.yes(has_text_part("Package installed. Changes apply when you press PLAY."), "status not drawn");
            mod_install_picked(m, m->mod_provider, broken.c_str());
            // The status is copied and then compared with the provider's own error text, so the
            // exact wording is left to the provider; it just may not be empty or the success
            // message.
            const std::string status = m->mods_status;
            c.yes(!status.empty() && status != "Package installed. Changes apply when you press PLAY.",
                  "corrupt archive's status: " + status);
            c.eq(status, std::string(m->mod_provider->error(nullptr)), "the provider's text");
        },
    };
    const frame_test::ChildEnd end = run_mods(false, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace mods_test
