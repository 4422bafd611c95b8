// Installing through the built-in file browser (forced by
// VORLIN_UI_BUILTIN_FILE_PICKER): the request's title and filter, only
// package archives listed, a fixture archive installed and listed on the
// next frame, a corrupt one refused with the provider's text, and a
// cancelled pick leaving the status line as it was.
#include "launcher/launcher_pick.h"
#include "tests/launcher-mod-packages/mods_world.h"
#include "tests/support/zip_writer.h"

namespace mods_test {
namespace {

using frame_test::has_text_part;
using frame_test::item_in;

// Drives the built-in file browser through a list of steps that install one good archive, try a
// corrupt one and then cancel. Helpers append the steps for opening the browser and for picking a
// file, and each click is checked in a later step, once the page has handled it. The fixture
// folder must be written and its path stored before the steps run, since they point the browser
// there. The environment variable that forces this browser is set before the run and removed in
// teardown.
class InstallBrowser : public ModsWorld {
protected:
    // The variable belongs to the whole process and would reach later tests. Teardown also runs
    // when an ASSERT leaves the test early, which a line at the test's end would not.
    void TearDown() override {
        unsetenv("VORLIN_UI_BUILTIN_FILE_PICKER");
        ModsWorld::TearDown();
    }
};

std::string s_folder;

// Opens the browser on the fixtures' folder.
void open_browser(std::vector<Step> &steps) {
    steps.push_back([](LauncherModel *, Checks &c) { c.yes(page_input::click_label("Install .tolmod"), "no install"); });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(g_picker.open, "browser not open");
        // Sets the browser's folder directly instead of clicking through directories; the listing
        // is used from the next step on.
        std::snprintf(g_picker.folder, sizeof g_picker.folder, "%s", s_folder.c_str());
    });
}

// The steps keep only the pointer and run after this function returns, so name must outlive them;
// the callers pass string literals. Selecting and confirming are separate steps.
void pick(std::vector<Step> &steps, const char *name) {
    steps.push_back([name](LauncherModel *, Checks &c) { c.yes(page_input::click_label(name), "no file to pick"); });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(page_input::click_label("Use selected file"), "no main button");
    });
}

TEST_F(InstallBrowser, ListsPackagesInstallsAndCancels) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    setenv("VORLIN_UI_BUILTIN_FILE_PICKER", "1", 1);
    ZipWriter zip;
    zip.add(ZipWriterEntry::text("manifest.toml", manifest("fresh", "1.0.0", "fresh mod", "", feature("f"))));
    const std::vector<uint8_t> bytes = zip.bytes();
    s_folder = scratch.file("archives");
    mod_catalog_tree::write_text(s_folder + "/fresh.tolmod", std::string(bytes.begin(), bytes.end()));
    // The name passes the filter although the content is no archive, so the refusal comes from the
    // install, not from the listing.
    mod_catalog_tree::write_text(s_folder + "/broken.tolmod", "this is no zip archive at all");
    mod_catalog_tree::write_text(s_folder + "/notes.txt", "not a package");
    // Holds the same bytes as fresh.tolmod, so only its extension can keep it out of the list.
    mod_catalog_tree::write_text(s_folder + "/fresh.zip", std::string(bytes.begin(), bytes.end()));
    std::vector<Step> steps;
    open_browser(steps);
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(has_text_part("Install Mod Package"), "no title: " + probe_texts());
        c.yes(has_text_part("Showing: Tolvane mod package (.tolmod)"), "no filter label");
        c.yes(item_in("fresh.tolmod") && item_in("broken.tolmod"), "packages not listed: " + probe_items());
        c.yes(!item_in("notes.txt") && !item_in("fresh.zip"), "other files listed");
        c.eq(g_picker.patterns.size(), size_t(1), "patterns");
        if (!g_picker.patterns.empty()) c.eq(g_picker.patterns[0], std::string("*.tolmod"), "pattern");
    });
    pick(steps, "fresh.tolmod");
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(std::string(m->mods_status), std::string("Package installed. Changes apply when you press PLAY."),
             "install status");
        // A find result of 0 means the recorded call starts with "install ".
        c.yes(last_call().find("install ") == 0 && last_call().find("fresh.tolmod") != std::string::npos,
              "install call: " + last_call());
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(item_in("fresh mod\n1.0.0") != nullptr, "no installed row: " + probe_items());
    });
    open_browser(steps);
    pick(steps, "broken.tolmod");
    // Static so that lambdas without captures can share it: the step after the corrupt pick stores
    // the text, and the one after Cancel compares against it.
    static std::string refused;
    steps.push_back([](LauncherModel *m, Checks &c) {
        refused = m->mods_status;
        c.eq(refused, std::string(m->mod_provider->error(nullptr)), "corrupt archive: the provider's text");
        // Equality alone would also hold if both texts were empty, so the status must have content
        // and must not say "installed".
        c.yes(!refused.empty() && refused.find("installed") == std::string::npos, "status: " + refused);
    });
    open_browser(steps);
    steps.push_back([](LauncherModel *, Checks &c) { c.yes(page_input::click_label("Cancel"), "no Cancel"); });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(!g_picker.open, "browser left open");
        // The refusal text is still the expected status here, so a cancel that cleared or replaced
        // it would show up.
        c.eq(std::string(m->mods_status), refused, "a cancel changed the status line");
    });
    const frame_test::ChildEnd end = run_mods(false, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace mods_test
