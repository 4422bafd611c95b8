// The built-in browser drawn by the shell's real page frame (the page
// frame's harness, tests/launcher-frame/frame_world.h) over scratch
// trees: the listing's rows in order with the heading in the screenshot,
// the folder field, Up and Home, the main button's messages, Save's
// overwrite step, Cancel, the popup's placement, an embedded pick drawn by
// no popup, and the ROM patch row's Browse.
#include <stb_image.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "launcher/launcher_ops.h"
#include "launcher/launcher_pick.h"
#include "tests/launcher-frame/frame_world.h"

namespace frame_test {
namespace {

namespace fs = std::filesystem;

// In Dear ImGui the text after "##" is part of the identity and is not drawn, so this name serves
// for looking up the window and never appears on screen.
const char *const kModal = "##builtin_picker_modal";

// The listing's rows as drawn, top to bottom.
std::vector<const UiProbeItem *> rows() {
    // The pointers lead into the last probe's items, so a step uses them at once and does not keep
    // them for a later one.
    std::vector<const UiProbeItem *> out;
    // The listing is a child window, and Dear ImGui builds a child's name from its parent's and
    // its own, so the name is searched for and not compared whole.
    for (const UiProbeItem &item : ui_probe_last().items)
        if (item.window.find("##builtin_picker_entries") != std::string::npos && !item.label.empty())
            out.push_back(&item);
    return out;
}

// Joined with "|", so that one comparison covers the names, their number and their order. An empty
// listing gives an empty string.
std::string row_text() {
    std::string out;
    for (const UiProbeItem *item : rows()) out += (out.empty() ? "" : "|") + item->label;
    return out;
}

// Null when no row has the label. click() turns that into false, so a missing row becomes a failed
// check instead of a crash.
const UiProbeItem *row(const std::string &label) {
    for (const UiProbeItem *item : rows())
        if (item->label == label) return item;
    return nullptr;
}

// Item positions are relative to their window, so the window's position is added before aiming at
// the middle. With a window at x 140 and an item at x 8, 82 wide, the click lands at 140 + 8 + 41
// = 189.
bool click(const UiProbeItem *item) {
    if (!item) return false;
    const UiProbeWindow *w = window_named(item->window);
    return w && page_input::button(w->x + item->x + item->w / 2, w->y + item->y + item->h / 2);
}

// A text field clicked near its right end (past its text).
bool click_end(const UiProbeItem *item) {
    if (!item) return false;
    const UiProbeWindow *w = window_named(item->window);
    return w && page_input::button(w->x + item->x + item->w - 8, w->y + item->y + item->h / 2);
}

// The folder field (500 wide) or the file field: the browser's unlabelled
// text fields.
const UiProbeItem *field(bool folder) {
    // Without a label, a field can only be told by its shape. The height and width limits leave
    // out other unlabelled items, and the exact width of 500 separates the folder field from the
    // file field.
    for (const UiProbeItem &item : ui_probe_last().items)
        if (item.window == kModal && item.label.empty() && item.h > 10 && item.h < 60 && item.w > 100 &&
            (item.w == 500.0f) == folder)
            return &item;
    return nullptr;
}

// This only sends the click. Its effect shows once the shell has drawn again, which is why the
// steps press in one and check in the next.
bool press(const char *label) { return click(item_in(label, kModal)); }

// Parent folders are made first, so writing "z/inner.cue" is what creates the folder z.
void write_file(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty, so a comparison with non-empty text also proves
// that the file is there.
std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the pick's callback saw in the child.
std::vector<std::string> s_calls;
// A null path is recorded as a word of its own, which keeps a cancelled pick apart from one that
// never called back and from an empty path.
PickCallback recording() {
    return [](const char *path) { s_calls.push_back(path ? path : "(null)"); };
}

// The brackets keep calls apart and make an empty path visible as "[]".
std::string calls() {
    std::string out;
    for (const std::string &c : s_calls) out += "[" + c + "]";
    return out;
}

// Taking the array by reference keeps its real size, so longer text is cut and still terminated.
// The steps use it to put the browser into a state without typing.
void set(char (&field)[1024], const std::string &text) { std::snprintf(field, sizeof field, "%s", text.c_str()); }

class Browser : public FrameWorld {
protected:
    // Each file holds its own name as its content, which lets the save test see whether b.cue was
    // written to. The names mix upper and lower case, a hidden file, one of another type and one
    // inside a folder.
    void SetUp() override {
        FrameWorld::SetUp();
        tree = scratch.file("tree");
        for (const char *name : {"b.cue", "A.cue", "GAME.CUE", "notes.txt", ".hidden.cue", "z/inner.cue"})
            write_file(fs::path(tree) / name, name);
        // A link to a folder should be listed as a folder, while the link below, whose target does
        // not exist, should not be listed at all.
        fs::create_directory_symlink(tree + "/z", tree + "/y-link");
        fs::create_symlink(tree + "/missing.cue", tree + "/broken.cue");
        // A value left in the environment of the test run must not reach these tests. The ROM
        // patch test sets the variable itself.
        unsetenv("VORLIN_UI_BUILTIN_FILE_PICKER");
    }
    // The loop's window made large enough for the whole popup (720 wide,
    // the listing 300 high), then a pick of the mode opened before the
    // loop.
    static void open(int mode, const std::string &start, std::vector<std::string> patterns, const std::string &label,
                     bool embedded = false) {
        // The callback in the request is the recorder, so a test reads the outcome through
        // calls().
        PickRequest r;
        r.mode = mode;
        r.title = "Pick a sheet";
        r.patterns = std::move(patterns);
        r.filter_label = label;
        r.start_path = start;
        r.embedded = embedded;
        r.on_pick = recording();
        open_builtin_picker(nullptr, std::move(r));
        big_window();
    }
    static void big_window() {
        SDL_SetWindowSize(page_input::window(), 1000, 760);
        // SDL may apply a new size later, so this waits for it. Clicks would miss if the popup
        // were laid out for the old size.
        SDL_SyncWindow(page_input::window());
    }
    std::string tree;
};

// A band of the screenshot, and the pixels in it near a colour.
struct Band {
    // The far edges are excluded. A band that was never filled in is empty, so no pixel is found
    // in it and the colour check reports a failure.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Returns nothing when the colour is there and a line of text when it is not, so results can be
// joined straight into a report.
std::string colour_in(const std::string &shot, const Band &b, const LauncherColor &c, const char *what) {
    int w = 0, h = 0, n = 0;
    // Three channels are asked for whatever the file holds, which is what makes the offset 3 * (y
    // * w + x) right.
    unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    if (!px) return "no screenshot\n";
    const int want[3] = {level(c.r), level(c.g), level(c.b)};
    int found = 0;
    // The band is cut to the image, so a popup partly outside it cannot lead to reads beyond the
    // pixels.
    for (int y = std::max(b.y0, 0); y < std::min(b.y1, h); ++y)
        for (int x = std::max(b.x0, 0); x < std::min(b.x1, w); ++x) {
            const unsigned char *p = px + 3 * (y * w + x);
            // The largest difference of the three channels decides. Against a wanted 200, 100, 50
            // a pixel of 210, 95, 61 differs by 11 and counts, while 213, 100, 50 differs by 13
            // and does not.
            int d = 0;
            for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(p[i]) - want[i]));
            found += d <= 12;
        }
    stbi_image_free(px);
    // A few stray pixels of a similar colour are not enough; it takes ten to count as text drawn
    // in it.
    return found >= 10 ? "" : std::string(what) + ": " + std::to_string(found) + " pixels\n";
}

TEST_F(Browser, ListingOrderHeadingAndPlacement) {
    // Static, because the step that measures the bands captures nothing and the screenshot check
    // further down has to read them.
    static Band title, line, showing;
    const std::string shot = kept_shot("picker_listing.png");
    // Set before the child is started, since a child process takes over the environment as it is
    // at that moment.
    setenv("LNG_SCRIPT", shot_script(10, shot).c_str(), 1);
    const LauncherTheme th = launcher_theme_from_key(config.theme_key);
    const std::vector<Step> steps = {
        [](LauncherModel *, Checks &c) {
            // Folders come first, then files in an order that ignores case, so A, b and GAME
            // follow each other. GAME.CUE matches "*.cue" despite its capitals. The text file and
            // the broken link are left out.
            c.eq(row_text(), std::string("[Folder] y-link|[Folder] z|.hidden.cue|A.cue|b.cue|GAME.CUE"), "rows");
            const UiProbeItem *y = row("[Folder] y-link"), *z = row("[Folder] z");
            // Dear ImGui tells items apart by identity, so two rows sharing one would get in each
            // other's way when clicked.
            c.yes(y && z && y->id != z->id, "rows share an identity");
            c.yes(has_text_part("Pick a sheet"), "no title");
            c.yes(has_text("Built-in browser (no desktop file-picker service required)"), "no explanation line");
            c.yes(has_text("Showing: Cue sheets"), "no filter label");
            const UiProbeItem *up = item_in("Up", kModal), *main = item_in("Use selected file", kModal);
            const UiProbeItem *cancel = item_in("Cancel", kModal);
            c.yes(up && up->w == 82.0f && up->h == 30.0f, "no Up of 82 x 30");
            c.yes(main && main->w == 180.0f && main->h == 34.0f, "no main button of 180 x 34");
            c.yes(cancel && cancel->w == 110.0f && cancel->h == 34.0f, "no Cancel of 110 x 34");
            const UiProbeWindow *w = window_named(kModal);
            c.yes(w && w->popup, "no popup");
            // Everything below reads the window, and its absence has already been reported.
            if (!w) return;
            c.eq(w->w, 720.0f, "popup width");
            // One pixel of tolerance allows for a popup position rounded to whole pixels.
            const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
            c.near(w->x + w->w / 2, centre.x, 1.0, "popup centre x");
            c.near(w->y + w->h / 2, centre.y, 1.0, "popup centre y");
            // The heading's three lines, for the screenshot.
            const ImVec2 pad = ImGui::GetStyle().WindowPadding;
            // Each band starts a whole number of lines down and stops two pixels before the next
            // line. With y0 at 100 and a line of 20, the bands cover 100 to 117, 120 to 137 and
            // 140 to 157, so no line's colour is counted for another.
            const float h = ImGui::GetTextLineHeightWithSpacing();
            const int x0 = int(w->x + pad.x), y0 = int(w->y + pad.y);
            title = {x0, y0, x0 + 200, int(y0 + h - 2)};
            line = {x0, int(y0 + h), x0 + 300, int(y0 + 2 * h - 2)};
            showing = {x0, int(y0 + 2 * h), x0 + 200, int(y0 + 3 * h - 2)};
        },
        [](LauncherModel *, Checks &) {},
    };
    const std::string t = tree;
    const ChildEnd end = run_steps([t](LauncherModel *) { open(PickOpen, t, {"*.cue"}, "Cue sheets"); }, steps,
                                   [&](LauncherModel *, int) {
                                       return colour_in(shot, title, th.accent, "title not in accent") +
                                              colour_in(shot, line, th.text_dim, "explanation not dim") +
                                              colour_in(shot, showing, th.text_dim, "filter label not dim");
                                   });
    // The exit comes first, because a child that ended early may have left a report that is empty
    // or incomplete.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Browser, FolderFieldUpHomeAndOpenChecks) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    // Static, so that steps without captures can read the paths.
    static std::string t, home;
    t = tree;
    home = scratch.file("home");
    fs::create_directories(home);
    const ChildEnd end = run_steps(
        [](LauncherModel *) {
            // Home gets a scratch folder that the test knows, so the step after pressing Home can
            // compare the result exactly.
            setenv("HOME", home.c_str(), 1);
            open(PickOpen, t, {"*.cue"}, "Cue sheets");
        },
        {
            [](LauncherModel *, Checks &c) { c.yes(click(row("A.cue")), "no A.cue row"); },
            [](LauncherModel *, Checks &c) {
                // The selection is stored as a full path and not as the row's name.
                c.eq(std::string(g_picker.selected), t + "/A.cue", "clicked file");
                const UiProbeItem *a = row("A.cue");
                c.yes(a && a->selected, "the file's row not shown selected");
                c.yes(click(row("[Folder] z")), "no z row");
            },
            [](LauncherModel *, Checks &c) {
                // A single click enters a folder. The selection has to go with it, or the main
                // button would act on a file from the folder just left.
                c.eq(std::string(g_picker.folder), t + "/z", "clicked folder");
                c.eq(std::string(g_picker.selected), std::string(), "selection kept");
                c.eq(row_text(), std::string("inner.cue"), "rows of z");
                c.yes(click_end(field(true)), "no folder field");
            },
            [](LauncherModel *, Checks &c) {
                // The End key puts the caret behind the last character wherever the click left it,
                // so the text is appended to the path and gives "/z/missing".
                c.yes(page_input::key(SDLK_END, SDL_SCANCODE_END) && page_input::text("/missing"), "typing");
            },
            [](LauncherModel *, Checks &c) {
                // The folder follows the typing at once; Enter is what brings up the message
                // checked in the next step.
                c.eq(std::string(g_picker.folder), t + "/z/missing", "typed folder");
                c.yes(page_input::key(SDLK_RETURN, SDL_SCANCODE_RETURN), "Enter");
            },
            [](LauncherModel *, Checks &c) {
                c.eq(std::string(g_picker.message), std::string("That folder does not exist or cannot be opened."),
                     "message after Enter");
                c.yes(has_text("That folder does not exist or cannot be opened."), "message not drawn");
                c.eq(row_text(), std::string(), "rows of a missing folder");
            },
            [](LauncherModel *, Checks &c) {
                // Checked again a step later, since listing a missing folder has a message of its
                // own, "Unable to open this folder.", which must not replace this one.
                c.eq(std::string(g_picker.message), std::string("That folder does not exist or cannot be opened."),
                     "message replaced");
                c.yes(press("Up"), "no Up");
            },
            [](LauncherModel *, Checks &c) {
                // Up works on the path's text, so it also leads out of a folder that does not
                // exist, and it clears the message.
                c.eq(std::string(g_picker.folder), t + "/z", "Up");
                c.eq(std::string(g_picker.message), std::string(), "Up kept the message");
                set(g_picker.folder, "/");
                c.yes(press("Up"), "no Up");
            },
            [](LauncherModel *, Checks &c) {
                // The root has no parent, so Up stays there and does not empty the field.
                c.eq(std::string(g_picker.folder), std::string("/"), "Up at the root");
                set(g_picker.folder, "a/b/");
                c.yes(press("Up"), "no Up");
            },
            [](LauncherModel *, Checks &c) {
                // The first Up on "a/b/" removes only the separator at the end; a second would be
                // needed to reach "a".
                c.eq(std::string(g_picker.folder), std::string("a/b"), "Up on a trailing separator");
                c.yes(press("Home"), "no Home");
            },
            [](LauncherModel *, Checks &c) {
                c.eq(std::string(g_picker.folder), home, "Home");
                set(g_picker.folder, t);
                set(g_picker.selected, t + "/notes.txt");
                // The file exists but does not match "*.cue", so it has to be refused for its
                // type.
                c.yes(press("Use selected file"), "no main button");
            },
            [](LauncherModel *, Checks &c) {
                c.eq(std::string(g_picker.message), std::string("Select an existing file matching: Cue sheets"),
                     "unmatched file");
                // The patterns stay in force and only their label goes, so the same file is
                // refused with the general wording.
                g_picker.filter_label.clear();
                c.yes(press("Use selected file"), "no main button");
            },
            [](LauncherModel *, Checks &c) {
                c.eq(std::string(g_picker.message), std::string("Select an existing file of the right type."),
                     "unmatched file without a label");
                // A refusal leaves the pick open and its callback uncalled, so the user can still
                // choose another file or cancel.
                c.yes(g_picker.open, "closed on a refusal");
                c.eq(calls(), std::string(), "called on a refusal");
                c.yes(press("Cancel"), "no Cancel");
            },
            [](LauncherModel *, Checks &c) {
                // Cancel reports a null path exactly once. The last step looks again, to catch a
                // second call from a later frame.
                c.eq(calls(), std::string("[(null)]"), "Cancel's calls");
                c.yes(!g_picker.open, "open after Cancel");
                c.yes(!window_named(kModal), "popup after Cancel");
            },
            [](LauncherModel *, Checks &c) { c.eq(calls(), std::string("[(null)]"), "calls later"); },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Browser, FolderMode) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    static std::string t;
    t = tree;
    const ChildEnd end = run_steps(
        [](LauncherModel *) { open(PickFolder, t + "/z", {}, ""); },
        {
            [](LauncherModel *, Checks &c) {
                // The folder z holds inner.cue, yet nothing is listed, because this mode shows
                // folders only.
                c.eq(row_text(), std::string(), "files listed in Folder mode");
                c.yes(!field(false), "a file field in Folder mode");
                c.yes(!has_text_part("Showing:"), "a filter line without a label");
                std::error_code ec;
                // Removed while it is being shown, so that the next listing fails. The error code
                // keeps a failed removal from throwing.
                fs::remove_all(t + "/z", ec);
            },
            [](LauncherModel *, Checks &c) {
                // The listing's message moved the button down a line.
                c.eq(std::string(g_picker.message), std::string("Unable to open this folder."), "listing message");
                // The click is aimed at where the last frame drew the button, so it has to wait
                // for a frame that already shows the message.
                c.yes(press("Use this folder"), "no main button");
            },
            [](LauncherModel *, Checks &c) {
                // The button's own message takes the place of the listing's, and the pick stays
                // open.
                c.eq(std::string(g_picker.message), std::string("Open an existing folder first."), "message");
                c.yes(g_picker.open, "closed");
                set(g_picker.folder, t);
                c.yes(press("Use this folder"), "no main button");
            },
            [](LauncherModel *, Checks &c) {
                // The callback gets the open folder itself, with no file name added.
                c.eq(calls(), "[" + t + "]", "chosen folder");
                c.yes(!window_named(kModal), "popup after the choice");
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Browser, SaveOverwriteStep) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    static std::string t;
    t = tree;
    const ChildEnd end = run_steps(
        [](LauncherModel *) { open(PickSave, t + "/b.cue", {"*.cue"}, "Cue sheets"); },
        {
            [](LauncherModel *, Checks &c) {
                // A start path that names a file opens the file's folder and puts the full path
                // into the selection.
                c.eq(std::string(g_picker.selected), t + "/b.cue", "start file");
                c.yes(press("Save here"), "no Save here");
            },
            [](LauncherModel *, Checks &c) {
                // The file exists, so the first press finishes nothing. It arms the overwrite and
                // changes the button's label, and a second press is needed.
                c.eq(std::string(g_picker.message),
                     std::string("That file already exists. Press Overwrite to replace it."), "message");
                c.yes(item_in("Overwrite", kModal) && !item_in("Save here", kModal), "button not Overwrite");
                c.yes(click(row("[Folder] z")), "no z row");
            },
            [](LauncherModel *, Checks &c) {
                c.eq(std::string(g_picker.folder), t + "/z", "folder");
                // Entering another folder leaves the overwrite armed, unlike an edit of the file
                // field, which comes next.
                c.yes(g_picker.overwrite_armed && item_in("Overwrite", kModal), "moving disarmed");
                c.yes(click_end(field(false)), "no file field");
            },
            [](LauncherModel *, Checks &c) {
                c.yes(page_input::key(SDLK_END, SDL_SCANCODE_END) && page_input::text("x"), "typing");
            },
            [](LauncherModel *, Checks &c) {
                // After the edit the path is no longer the one the user was warned about, so the
                // button asks from the start again.
                c.yes(!g_picker.overwrite_armed && item_in("Save here", kModal), "an edit kept it armed");
                c.yes(press("Up"), "no Up");
            },
            [](LauncherModel *, Checks &c) {
                set(g_picker.selected, t + "/b.cue");
                c.yes(press("Save here"), "no Save here");
            },
            [](LauncherModel *, Checks &c) {
                // Being armed earlier does not carry over: the same file needs the warning once
                // more before the second press is accepted.
                c.yes(g_picker.overwrite_armed, "not armed again");
                c.eq(calls(), std::string(), "finished at the first press");
                c.yes(press("Overwrite"), "no Overwrite");
            },
            [](LauncherModel *, Checks &c) {
                c.eq(calls(), "[" + t + "/b.cue]", "saved path");
                c.yes(!g_picker.open && !window_named(kModal), "open after saving");
                // The browser only hands over the path. The file still holds its own name, as
                // SetUp wrote it, so writing is left to the callback.
                c.eq(read_file(t + "/b.cue"), std::string("b.cue"), "the browser touched the file");
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Browser, EmbeddedPickHasNoPopup) {
    static std::string t;
    t = tree;
    const ChildEnd end = run_steps([](LauncherModel *) { open(PickOpen, t, {"*.cue"}, "", true); },
                                   {
                                       [](LauncherModel *, Checks &c) {
                                           // The pick is open in the browser's state, but drawing
                                           // it is left to whoever embedded it. The second step
                                           // looks again, in case a popup appears a frame late.
                                           c.yes(g_picker.open && g_picker.embedded, "not open embedded");
                                           c.yes(!window_named(kModal), "popup for an embedded pick");
                                           c.yes(!has_text("Pick a sheet"), "drawn by the shell");
                                       },
                                       [](LauncherModel *, Checks &c) {
                                           c.yes(!window_named(kModal), "popup for an embedded pick");
                                       },
                                   });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Browser, RomPatchRowBrowse) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    static std::string patch;
    patch = scratch.file("patches/fix.ips");
    write_file(patch, "PATCH");
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            // Makes the row's Browse use the built-in browser, which the probe can see and the
            // steps can click.
            setenv("VORLIN_UI_BUILTIN_FILE_PICKER", "1", 1);
            big_window();
            // The row has to be offered and its path empty before page 4, the Mods page, is shown.
            m->offers_rom_patch = 1;
            m->settings.rom_patch_path[0] = 0;
            launcher_model_set_view(m, 4);
        },
        {
            [](LauncherModel *, Checks &c) { c.yes(page_input::click_label("Browse..."), "no Browse..."); },
            [](LauncherModel *, Checks &c) {
                c.yes(g_picker.open && !g_picker.embedded, "no pick open");
                c.eq(std::string(g_picker.title), std::string("Select ROM patch"), "title");
                c.eq(g_picker.patterns.size(), size_t(3), "pattern count");
                // The count has been checked above, but a failed check does not end the step, so
                // the entries are read only when all three exist.
                if (g_picker.patterns.size() == 3)
                    c.yes(g_picker.patterns[0] == "*.ips" && g_picker.patterns[1] == "*.ips32" &&
                              g_picker.patterns[2] == "*.bps",
                          "patterns");
                c.eq(g_picker.filter_label, std::string("ROM patches"), "label");
                c.yes(popup_open(kModal) && has_text_part("Showing: ROM patches"), "no browser popup");
                // The file field has the keyboard focus: the path typed.
                c.yes(page_input::text(patch.c_str()), "typing");
            },
            [](LauncherModel *, Checks &c) {
                // A full path typed into the file field is taken as it stands, although it lies in
                // a folder the browser may not be showing.
                c.eq(std::string(g_picker.selected), patch, "typed path");
                c.yes(press("Use selected file"), "no main button");
            },
            [](LauncherModel *m, Checks &c) {
                // Here the row's own callback runs in place of the recorder, so the result is
                // looked for in the settings.
                c.eq(std::string(m->settings.rom_patch_path), patch, "patch path");
                c.yes(!window_named(kModal), "popup after the pick");
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace frame_test
