// The feature detail pane over scratch mods roots: the channel words and
// notes, the origin line, the camera section, the files with the built-in
// browser (the patterns as split, picks reaching the provider, clearing,
// folders, missing and backslashed paths, a pick after its package went),
// the validation messages and the option headings with a committed step.
#include <filesystem>

#include "launcher/launcher_pick.h"
#include "tests/launcher-mod-features/features_world.h"

namespace features_test {
namespace {

using frame_test::has_text;
using frame_test::has_text_part;
using frame_test::item_in;
using DetailPane = FeaturesWorld;

// The steps are lambdas without captures, so the path of the picture folder reaches them through
// this static; it has to be filled before run_features.
std::string s_folder;

// For the test that turns on the built-in browser through an environment variable. The variable
// belongs to the whole process, so it is removed again even after a failed ASSERT, before another
// test could open a picker.
class FilesPane : public FeaturesWorld {
protected:
    void TearDown() override {
        unsetenv("VORLIN_UI_BUILTIN_FILE_PICKER");
        FeaturesWorld::TearDown();
    }
};

// Builds one resource table of a manifest. It is tied to the feature id "f", so the manifest it is
// appended to must declare a feature of that id. The label also yields the description: "Texture"
// gives "About Texture".
std::string resource(const std::string &id, const std::string &label, const std::string &patterns,
                     const std::string &format, bool required) {
    return "[[resource]]\nfeature = \"f\"\nid = " + q(id) + "\nlabel = " + q(label) + "\ndescription = " +
           q("About " + label) + "\nfile_patterns = " + q(patterns) + "\nfile_description = \"Pictures\"\nformat = " +
           q(format) + "\nrequired = " + (required ? "true" : "false") + "\n";
}

// The n-th item (from 0, top to bottom) labelled label, clicked.
bool click_nth(const std::string &label, size_t n) {
    std::vector<const UiProbeItem *> found;
    for (const UiProbeItem &i : ui_probe_last().items)
        if (i.label == label) found.push_back(&i);
    // An item's y counts from the top of its window (click_item adds the window's own), so the
    // order is meaningful among items of one window. Equal heights stay in probe order.
    std::stable_sort(found.begin(), found.end(), [](const UiProbeItem *a, const UiProbeItem *b) { return a->y < b->y; });
    return n < found.size() && click_item(*found[n]);
}

// The latest set_path record, or "" when there is none. f_set_path records a call before it
// forwards or answers it, so a refused path shows up here as well.
std::string last_set_path() {
    std::string out;
    for (const std::string &s : mods_test::rec().calls)
        if (s.rfind("set_path ", 0) == 0) out = s;
    return out;
}

// The steps check the pane as the previous one left it, and the first three then install a new
// edit_feature. The hooks edit the record f_get hands out, not the package on disk, so replacing a
// hook brings back the real values the old one had overwritten.
TEST_F(DetailPane, ChannelsOriginAndCamera) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    add("installed", "pa", "1.2.0",
        mods_test::manifest("pa", "1.2.0", "Pack A", "",
                            feature("f", "Faster", "channel = \"experimental\"\ngroup = \"Speed\"\n")));
    std::vector<Step> steps = {
        [](LauncherModel *, Checks &c) {
            c.yes(has_text_part("Faster EXPERIMENTAL Speed"), "no header with word and group: " + mods_test::probe_texts());
            c.yes(has_text("From Pack A 1.2.0"), "origin line");
            c.yes(has_text_part("Works, but has not been validated on this game."), "no experimental note");
            c.yes(!has_text_part("3D camera controls"), "camera section with this system's provider");
            hooks().edit_feature = [](int, VorlinLauncherCModFeature *f) {
                // Empty name and version leave the package id as the only origin: the next step
                // expects "From pa" in place of "From Pack A 1.2.0".
                f->package_name[0] = 0;
                f->package_version[0] = 0;
                f->channel = 2;
            };
        },
        [](LauncherModel *, Checks &c) {
            c.yes(has_text("From pa"), "origin without name and version: " + mods_test::probe_texts());
            c.yes(has_text_part("Faster DEVELOPER Speed"), "no developer word");
            c.yes(has_text_part("A work-in-progress instrument rather than a player feature."), "no developer note");
            hooks().edit_feature = [](int, VorlinLauncherCModFeature *f) {
                // The flag extra_int brings in the camera section, and enabled = 0 picks its
                // variant with a note in place of the review button.
                f->extra_int = 1;
                f->enabled = 0;
            };
        },
        [](LauncherModel *, Checks &c) {
            c.yes(has_text_part("3D camera controls"), "no camera section for the flag");
            c.yes(has_text_part("Enable this feature to expose its camera bindings"), "no disabled note");
            c.yes(!item_in("Review Camera Bindings"), "review button while disabled");
            hooks().edit_feature = [](int, VorlinLauncherCModFeature *f) {
                f->extra_int = 1;
                f->enabled = 1;
            };
        },
        [](LauncherModel *m, Checks &c) {
            c.yes(has_text_part("This mod adds live camera input."), "no enabled note");
            // Player index 3 is set first so that the button's reset to 0 shows; starting from 0,
            // the check in the next step would prove nothing.
            m->selected_player = 3;
            c.yes(page_input::click_label("Review Camera Bindings"), "no review button");
        },
        [](LauncherModel *m, Checks &c) {
            c.eq(m->view, 2, "the Controller view");
            c.eq(m->selected_player, 0, "player 1");
        },
    };
    const frame_test::ChildEnd end = run_features(steps);
    // An empty report says something only if the run came to its end, so a normal exit with status
    // 0 is asserted first.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// One long run over three resources of one feature: img is required, opt optional, dir a folder.
// Chosen paths, the status text and the open browser carry over from step to step, so the steps
// cannot be reordered or taken out singly.
TEST_F(FilesPane, PicksClearsFoldersAndMissingPaths) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    setenv("VORLIN_UI_BUILTIN_FILE_PICKER", "1", 1);
    s_folder = scratch.file("pictures");
    for (const char *name : {"a.png", "b.jpg", "c.bmp", "d.txt", "e.gif"})
        mod_catalog_tree::write_text(s_folder + "/" + name, "picture bytes");
    // The two pattern strings cover the split: "*.png,*.jpg,,*.bmp" has an empty entry, which is
    // dropped to leave three patterns, and "*.png, *.jpg" has a space, which stays, so its second
    // pattern is " *.jpg".
    add("installed", "pa", "1.0.0",
        mods_test::manifest("pa", "1.0.0", "Pack A", "",
                            feature("f", "Textures") + resource("img", "Texture", "*.png,*.jpg,,*.bmp", "file", true) +
                                resource("opt", "Extra", "*.png, *.jpg", "file", false) +
                                resource("dir", "Folder", "", "folder", false)));
    std::vector<Step> steps = {
        [](LauncherModel *, Checks &c) {
            c.yes(has_text("Files"), "no Files heading: " + mods_test::probe_texts());
            c.yes(has_text("Texture") && has_text("Extra (optional)") && has_text("Folder (optional)"), "labels");
            c.yes(has_text("Not selected"), "no Not selected");
            c.yes(!item_in("Clear selection"), "Clear selection without a path");
            c.yes(item_in("Select folder") != nullptr, "no Select folder");
            // img and opt both show Select file at this point. The title checked in the next step,
            // "Texture", tells that the click hit img's button.
            c.yes(page_input::click_label("Select file"), "no Select file");
        },
        [](LauncherModel *, Checks &c) {
            c.yes(g_picker.open && g_picker.mode == PickOpen, "browser not open for a file");
            c.eq(std::string(g_picker.title), std::string("Texture"), "title");
            c.yes(g_picker.patterns == std::vector<std::string>{"*.png", "*.jpg", "*.bmp"}, "three patterns");
            std::snprintf(g_picker.folder, sizeof g_picker.folder, "%s", s_folder.c_str());
        },
        [](LauncherModel *, Checks &c) {
            c.yes(item_in("a.png") && item_in("b.jpg") && item_in("c.bmp"), "pictures not listed: " + mods_test::probe_items());
            c.yes(!item_in("d.txt") && !item_in("e.gif"), "other files listed");
            c.yes(page_input::click_label("a.png"), "a.png not clickable");
        },
        [](LauncherModel *, Checks &c) { c.yes(page_input::click_label("Use selected file"), "no main button"); },
        [](LauncherModel *m, Checks &c) {
            c.yes(last_set_path() == "set_path pa f img [" + s_folder + "/a.png]", "pick not sent: " + last_set_path());
            c.eq(std::string(m->mods_status), std::string("Texture verified. Changes apply on PLAY."), "status");
            c.yes(item_in("Change file") != nullptr && has_text("a.png"), "chosen file not shown");
            // opt gets its path without the browser. The table's entry is f_set_path, so the call
            // is recorded and then goes on to the real package manager.
            VorlinLauncherCModProvider *t = m->mod_provider;
            c.yes(t->feature_resource_set_path(t->user_data, "pa", "f", "opt", (s_folder + "/b.jpg").c_str()) != 0,
                  "opt not set");
        },
        [](LauncherModel *, Checks &c) { c.yes(page_input::click_label("Clear selection"), "no Clear selection"); },
        [](LauncherModel *m, Checks &c) {
            // This system's package manager refuses an empty path: the
            // refusal's text is the status.
            c.eq(last_set_path(), std::string("set_path pa f opt []"), "clear sends an empty path");
            c.eq(std::string(m->mods_status), std::string("resource path is empty"), "refused clear");
            // The first clear was forwarded and refused, so opt still has its path and its Clear
            // selection button. From here f_set_path answers an empty path with 1 itself, and the
            // second click meets a provider that accepts.
            hooks().accept_empty_path = true;
            c.yes(page_input::click_label("Clear selection"), "no Clear selection");
        },
        [](LauncherModel *m, Checks &c) {
            c.eq(last_set_path(), std::string("set_path pa f opt []"), "clear sends an empty path");
            c.eq(std::string(m->mods_status), std::string("Extra selection cleared. Changes apply on PLAY."), "status");
            // The accepted empty path never reached the real package manager, so opt still holds
            // b.jpg and still shows Change file. Counted from 0 at the top, img's button is 0 and
            // opt's is 1.
            c.yes(click_nth("Change file", 1), "no Change file for opt");
        },
        [](LauncherModel *, Checks &c) {
            c.yes(g_picker.open && g_picker.patterns == std::vector<std::string>{"*.png", " *.jpg"},
                  "spaces not kept");
        },
        [](LauncherModel *, Checks &c) { c.yes(page_input::click_label("Cancel"), "no Cancel"); },
        [](LauncherModel *m, Checks &c) {
            c.eq(std::string(m->mods_status), std::string("Extra selection cleared. Changes apply on PLAY."),
                 "a cancelled pick changed the status");
        },
        [](LauncherModel *, Checks &c) {
            const UiProbeItem *b = item_in("Select folder");
            c.yes(b && page_input::click_label("Select folder"),
                  "no Select folder at " + std::to_string(b ? int(b->y) : -1));
        },
        [](LauncherModel *, Checks &c) {
            c.yes(g_picker.open && g_picker.mode == PickFolder, "not a folder pick");
            c.eq(std::string(g_picker.title), std::string("Folder"), "folder title");
            c.yes(item_in("Select folder", "") != nullptr, "no Select folder in the browser");
        },
        [](LauncherModel *, Checks &c) {
            c.yes(page_input::click_label("Cancel"), "no Cancel");
            // img's stored path still names a.png, so removing the file turns a valid choice into
            // a missing one without a new call to set a path.
            std::filesystem::remove(s_folder + "/a.png");
            hooks().edit_resource = [](int index, VorlinLauncherCModResource *r) {
                // Only the record at index 1 is edited. With the escapes read, its path is
                // C:\mods\tex\pic.png, so the name shown must be cut at a backslash to give
                // pic.png.
                if (index == 1) std::snprintf(r->path, sizeof r->path, "%s", "C:\\mods\\tex\\pic.png");
            };
        },
        [](LauncherModel *m, Checks &c) {
            c.yes(has_text("Selected path is missing"), "missing path status: " + mods_test::probe_texts());
            c.yes(has_text("pic.png") && !has_text_part("C:\\mods"), "backslashed path's last part");
            c.yes(item_in("Change folder") == nullptr && item_in("Select folder") != nullptr, "folder button");
            VorlinLauncherCModProvider *t = m->mod_provider;
            c.yes(t->remove(t->user_data, "pa", "1.0.0") != 0, "pa not removed");
            // Calls the pick's receiver directly, as if the browser had answered after the package
            // was removed. b.jpg does exist, so a missing file cannot be the reason for the
            // refusal.
            mod_resource_picked(m, t, "pa", "f", "img", "Texture", (s_folder + "/b.jpg").c_str());
            const std::string status = m->mods_status;
            c.yes(!status.empty() && status.find("verified") == std::string::npos, "late pick: " + status);
            const char *error = t->error(t->user_data);
            c.yes(error && status == error, "not the provider's refusal: " + status);
        },
        [](LauncherModel *, Checks &c) {
            c.yes(has_text_part("Install or select a feature to configure it."), "pane after removal");
        },
    };
    // Room for the three resources without scrolling.
    const frame_test::ChildEnd end = run_features(steps, [](LauncherModel *) {
        if (SDL_Window *w = page_input::window()) SDL_SetWindowSize(w, 1200, 1060);
    });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// Builds a record for FeatureHooks::diagnostics. All fields start as zero, and snprintf cuts a
// text that is too long and still ends it with a zero byte. An empty argument leaves its field
// empty, which the pane must treat as not given.
VorlinLauncherCModDiagnostic diagnostic(int severity, const char *subject, const char *message, const char *package,
                                        const char *feature) {
    VorlinLauncherCModDiagnostic d{};
    d.severity = severity;
    std::snprintf(d.resource, sizeof d.resource, "%s", subject);
    std::snprintf(d.message, sizeof d.message, "%s", message);
    std::snprintf(d.related_package, sizeof d.related_package, "%s", package);
    std::snprintf(d.related_feature, sizeof d.related_feature, "%s", feature);
    return d;
}

// Index of the first recorded text equal to text, or -1. Only whole texts match, so "Resource: "
// is not found inside "Resource: img". Comparing two results gives the order in which the texts
// were recorded.
int position(const std::string &text) {
    const std::vector<std::string> &texts = ui_probe_last().texts;
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text) return int(i);
    return -1;
}

TEST_F(DetailPane, ValidationAndOptionGroups) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    add("installed", "pa", "1.0.0",
        mods_test::manifest("pa", "1.0.0", "Pack A", "",
                            feature("f", "Tuned") + mods_test::integer_option("f", "o1", 0, 10, 5, "0") +
                                mods_test::boolean_option("f", "o2") + mods_test::boolean_option("f", "o3")));
    // A non-empty list replaces the real diagnostics of every feature. The three records cover a
    // subject alone, a related feature alone, and a related package with its feature.
    hooks().diagnostics = {diagnostic(2, "img", "Pick a texture", "", ""),
                           diagnostic(1, "", "Conflicts with another", "", "other"),
                           diagnostic(0, "", "Needs its partner", "pkgb", "featb")};
    // The manifest reader names an absent group; the groups set here.
    mods_test::rec().edit_option = [](const char *, int index, VorlinLauncherCModOption *o) {
        // Index 1 goes into Camera while 0 and 2 get no group, so the ungrouped options are not
        // neighbours in provider order.
        std::snprintf(o->group, sizeof o->group, "%s", index == 1 ? "Camera" : "");
    };
    std::vector<Step> steps = {
        [](LauncherModel *, Checks &c) {
            c.yes(has_text("Validation"), "no Validation heading: " + mods_test::probe_texts());
            c.yes(has_text("Pick a texture") && has_text("Resource: img"), "subject line");
            c.yes(has_text("Also involved: other"), "other feature alone");
            c.yes(has_text("Also involved: pkgb / featb"), "package and feature");
            c.yes(!has_text_part("Resource: \n") && position("Resource: ") < 0, "empty subject shown");
            const int camera = position("Camera"), config = position("Configuration");
            c.yes(camera >= 0 && config > camera, "headings Camera then Configuration");
            int headings = 0;
            // Each heading text adds 1. Indices 0 and 2 both belong under Configuration, so the
            // sum is 2 only if they share one heading; a repeated one would make it 3.
            for (const std::string &t : ui_probe_last().texts) headings += t == "Camera" || t == "Configuration";
            c.eq(headings, 2, "headings");
            // o1 is the only integer option, so the + is its button. It starts at 0 with a step of
            // 5, and the next step finds 5 in the last call.
            c.yes(page_input::click_label("+"), "no + button");
        },
        [](LauncherModel *, Checks &c) {
            c.eq(mods_test::last_call(), std::string("feature_set_option pa f o1 5"), "the snapped step");
        },
    };
    const frame_test::ChildEnd end = run_features(steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace features_test
