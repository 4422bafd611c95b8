// The built-in browser's state without drawing it: where a pick starts
// (each case in a process of its own, for the environment and the
// working directory), the main button's checks in Save mode, and the
// lifecycle of the callbacks (dropped picks, a pick opened from inside a
// callback).
#include <unistd.h>

#include "launcher/launcher_pick_browser.h"
#include "tests/launcher-jobs/jobs_support.h"
#include "tests/launcher-relaunch/relaunch_world.h"
#include "tests/launcher-picker/picker_support.h"

namespace pick_test {
namespace {

using BrowserState = PickWorld;

// Each case opens the browser and checks where it begins. The table fixes the order of fallbacks:
// the request's own start path, then the folder of the AppImage, then HOME, then the working
// directory, with a candidate skipped when it is not on disk. A start path that names a file gives
// its folder and keeps the file selected, except in Folder mode, where nothing is selected.
TEST_F(BrowserState, StartingPoints) {
    const std::string tree = scratch_.file("tree"), sheet = scratch_.file("tree/game.cue");
    const std::string home = scratch_.file("home"), app_dir = scratch_.file("apps");
    const std::string cwd = scratch_.file("cwd");
    write_text(sheet, "x");
    fs::create_directories(home);
    fs::create_directories(cwd);
    // write_text creates the parent folder first, so this line is also what makes app_dir exist.
    // The "appimage in a missing folder" case counts on apps/gone not being made.
    write_text(app_dir + "/Brimwald.AppImage", "x");
    struct Case {
        const char *name;
        int mode;
        std::string title, start, appimage, home;
        std::string want_title, want_folder, want_selected;
    };
    // In "missing start" the folder tree exists but tree/gone.cue does not, and the expected
    // folder is home: a dead start path is dropped whole and its parent is not tried. In "home
    // missing" HOME is set to a folder that was not made, so the search goes on to cwd.
    const Case cases[] = {
        {"file, Open", PickOpen, "", sheet, "", home, "Select file", tree, sheet},
        {"file, Save", PickSave, "", sheet, "", home, "Save file", tree, sheet},
        {"file, Folder", PickFolder, "", sheet, "", home, "Select folder", tree, ""},
        {"folder", PickOpen, "Mine", tree, "", home, "Mine", tree, ""},
        {"missing start", PickOpen, "", tree + "/gone.cue", "", home, "Select file", home, ""},
        {"nothing set", PickOpen, "", "", "", "", "Select file", cwd, ""},
        {"appimage", PickSave, "", "", app_dir + "/Brimwald.AppImage", home, "Save file", app_dir, ""},
        {"appimage in a missing folder", PickOpen, "", "", app_dir + "/gone/x.AppImage", home, "Select file", home,
         ""},
        {"home missing", PickOpen, "", "", "", scratch_.file("nohome"), "Select file", cwd, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The state filled by open_builtin_picker lives in the child, so the parent's g_picker
        // shows nothing of it. The lambda therefore compares inside the child and hands back one
        // line per mismatch, and an empty report means the case held.
        const relaunch_test::ChildEnd end = relaunch_test::in_child(cwd, [&] {
            // An empty field stands for an unset variable. Setting it to an empty string would be
            // a different input, and a value inherited from the parent would decide the case if it
            // were left in place.
            c.appimage.empty() ? unsetenv("VORLIN_APPIMAGE_PATH") : setenv("VORLIN_APPIMAGE_PATH", c.appimage.c_str(), 1);
            c.home.empty() ? unsetenv("HOME") : setenv("HOME", c.home.c_str(), 1);
            PickRequest r;
            r.mode = c.mode;
            r.title = c.title;
            r.start_path = c.start;
            open_builtin_picker(nullptr, std::move(r));
            std::string report;
            if (!g_picker.open) report += "not open\n";
            if (!g_picker.focus_name) report += "the file field not focused\n";
            if (g_picker.title != c.want_title) report += std::string("title ") + g_picker.title + "\n";
            if (g_picker.folder != c.want_folder) report += std::string("folder ") + g_picker.folder + "\n";
            if (g_picker.selected != c.want_selected) report += std::string("selected ") + g_picker.selected + "\n";
            return report;
        });
        // A child that crashed has no report worth reading, so its exit is checked first and its
        // error output is shown.
        ASSERT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.report, "");
    }
}

// The request names no start path here, so the starting point has to come from the model's image.
// HOME is left as the fixture found it, and the image must win over it.
TEST_F(BrowserState, TheSelectedImageStartsAPick) {
    const std::string image = scratch_.file("games/Brimwald.cue");
    write_text(image, "x");
    auto model = ljtest::start_model(ljtest::psx_config(), image);
    open_builtin_picker(model.get(), PickRequest{});
    EXPECT_EQ(std::string(g_picker.folder), scratch_.file("games"));
    EXPECT_EQ(std::string(g_picker.selected), image);
}

// A bare name is joined to the open folder and a full path is taken as typed. Refusals leave
// chosen empty and put the reason in g_picker.message. An existing target needs two checks in a
// row: the first arms the overwrite and the second accepts.
TEST_F(BrowserState, SaveChecks) {
    const std::string folder = scratch_.file("saves"), existing = scratch_.file("saves/card.mcd");
    write_text(existing, "card bytes");
    struct Case {
        std::string typed;
        std::string message;  // "" when it finishes
        std::string path;
    };
    // For "dir/" there is no folder dir under saves, yet the expected message asks for a file
    // name, so the empty name is noticed before the folder is looked up. "sub/new.mcd" has a name
    // and gets as far as the folder test.
    const Case cases[] = {
        {"new.mcd", "", folder + "/new.mcd"},
        {"sub/new.mcd", "That folder does not exist.", ""},
        {scratch_.file("missing/new.mcd"), "That folder does not exist.", ""},
        {scratch_.file("other.mcd"), "", scratch_.file("other.mcd")},
        {"", "Type a file name to save as.", ""},
        {"dir/", "Type a file name to save as.", ""},
        {existing, "That file already exists. Press Overwrite to replace it.", ""},
        {"card.mcd", "That file already exists. Press Overwrite to replace it.", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("[" + c.typed + "]");
        PickRequest r;
        r.mode = PickSave;
        r.start_path = folder;
        open_builtin_picker(nullptr, std::move(r));
        // The text is put in after opening, as typing would do, because opening fills the selected
        // field itself.
        std::snprintf(g_picker.selected, sizeof g_picker.selected, "%s", c.typed.c_str());
        std::string chosen;
        const bool done = builtin_picker_check(&chosen);
        EXPECT_EQ(done, c.message.empty());
        EXPECT_EQ(std::string(g_picker.message), c.message);
        EXPECT_EQ(chosen, c.path);
        // rfind with position 0 is a prefix test. For "card.mcd" the first check returns false and
        // arms; the second, with the text unchanged, returns true and gives the full path
        // saves/card.mcd.
        if (c.message.rfind("That file already", 0) == 0) {
            EXPECT_TRUE(g_picker.overwrite_armed);
            EXPECT_TRUE(builtin_picker_check(&chosen));
            EXPECT_EQ(chosen, existing);
        }
    }
    // Accepting an overwrite only yields the path. The file's bytes must still be there after the
    // checks.
    EXPECT_EQ(read_text(existing), "card bytes");
}

TEST_F(BrowserState, DroppedAndChainedPicks) {
    // The Seen records are shared with the callbacks but also held here, so they can be read after
    // the callbacks themselves are destroyed.
    auto first = std::make_shared<Seen>(), second = std::make_shared<Seen>(), third = std::make_shared<Seen>();
    PickRequest a;
    a.on_pick = counting(first);
    open_builtin_picker(nullptr, std::move(a));
    PickRequest b;
    b.title = "Second";
    // The second's callback opens a third pick from inside itself.
    b.on_pick = counting(second, [third] {
        PickRequest c;
        c.title = "Third";
        c.on_pick = counting(third);
        open_builtin_picker(nullptr, std::move(c));
    });
    // Opening over an unfinished pick drops it without a call. The count of 1 in destroyed is
    // reached only when the last copy is gone, which is why the requests are moved in and not
    // copied.
    open_builtin_picker(nullptr, std::move(b));
    EXPECT_TRUE(first->calls.empty());
    EXPECT_EQ(first->destroyed, 1);
    EXPECT_EQ(std::string(g_picker.title), "Second");
    // The second callback opens the third pick before this call returns. Clearing the state after
    // the callback would wipe that new pick, so the checks below hold only if the old pick is
    // taken out first.
    builtin_picker_finish("/picked");
    EXPECT_EQ(second->calls, std::vector<std::string>{"/picked"});
    EXPECT_EQ(second->destroyed, 1);
    ASSERT_TRUE(g_picker.open);
    EXPECT_EQ(std::string(g_picker.title), "Third");
    EXPECT_TRUE(third->calls.empty());
    // A path inside the state itself survives the reset.
    builtin_picker_finish(g_picker.title);
    // The argument pointed into g_picker.title, which reads "Select file" once the state is reset.
    // Recording "Third" shows that the text was kept before the reset.
    EXPECT_EQ(third->calls, std::vector<std::string>{"Third"});
    EXPECT_FALSE(g_picker.open);
    EXPECT_EQ(std::string(g_picker.title), "Select file");
    // Finishing a closed browser calls nothing.
    builtin_picker_finish(nullptr);
    EXPECT_EQ(third->calls.size(), 1u);
}

// Overlong input must be cut and still end in a terminator: the title of 300 characters keeps 95.
TEST_F(BrowserState, TextsAreCutToTheirFields) {
    PickRequest r;
    r.title = std::string(300, 't');
    r.start_path = "/" + std::string(2000, 'p');  // missing, and no HOME: the working directory
    unsetenv("HOME");
    open_builtin_picker(nullptr, std::move(r));
    EXPECT_EQ(std::strlen(g_picker.title), 95u);
    // The fixture moved the working directory into the scratch folder, so that is the folder
    // expected here.
    EXPECT_EQ(std::string(g_picker.folder), fs::current_path().string());
    // The label is a std::string with no limit of its own, so the cut happens when the message is
    // built. The fixed text takes 34 characters, which leaves room for 221 of the 400 letters in
    // the 255.
    g_picker.filter_label = std::string(400, 'l');
    g_picker.selected[0] = 0;
    std::string chosen;
    EXPECT_FALSE(builtin_picker_check(&chosen));
    EXPECT_EQ(std::strlen(g_picker.message), 255u);
    EXPECT_EQ(std::string(g_picker.message).rfind("Select an existing file matching: lll", 0), 0u);
}

}  // namespace
}  // namespace pick_test
