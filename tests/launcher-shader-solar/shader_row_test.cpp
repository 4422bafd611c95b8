// The Shader row over the copy's shader root: stored paths matched by
// file identity (a symbolic link, "./", an absolute form, a path relative
// to the executable's folder with the working directory elsewhere) and a
// deleted file shown as the disabled "Custom" and cleared; a preset chosen
// in the combo stored relative to the working directory (or under
// "assets/shaders" for the one platform) with the renderer switched in the
// same frame; the tooltips; Browse through the built-in browser, its
// cancel and its pick; Clear disabled while nothing is stored.
#include <imgui.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_pick.h"
#include "launcher/launcher_shell.h"
#include "tests/launcher-shader-solar/shader_solar_world.h"

namespace shader_test {
namespace {

// Adds the built-in file browser to the shared world, so that Browse opens a window the probe can
// see and the test can click.
class ShaderRow : public ShaderWorld {
protected:
    void SetUp() override {
        ShaderWorld::SetUp();
        // Set only in the copy, where the pages are run, and after the base set-up has succeeded
        // in deciding nothing about it.
        if (in_copy()) setenv("VORLIN_UI_BUILTIN_FILE_PICKER", "1", 1);
    }
    // Taken out again before the base tears down, so the next case does not inherit it; removing a
    // variable that was not set does no harm.
    void TearDown() override {
        unsetenv("VORLIN_UI_BUILTIN_FILE_PICKER");
        ShaderWorld::TearDown();
    }
};

// In the combo these are "B" and "Sub E F": the folder becomes part of the name and the dash a
// space.
const std::vector<std::string> kTree = {"b.glsl", "sub/e-f.glsl"};

// Goes through "%s" so that a percent sign in a path is plain text, and is cut to the size of the
// settings field.
void store(LauncherModel *m, const std::string &text) {
    std::snprintf(m->settings.Shader, sizeof m->settings.Shader, "%s", text.c_str());
}

// The working directory belongs to the whole process, so a change made in one step holds for the
// later ones until another step sets it.
bool go_to(const fs::path &dir) { return chdir(dir.c_str()) == 0; }

// The child's own scratch folder: its working directory at the start.
fs::path &start_dir() {
    // Empty until the first step of a run fills it, which has to happen before go_to moves away.
    static fs::path dir;
    return dir;
}

TEST_F(ShaderRow, StoredPathsMatchByFileIdentity) {
    if (ran_in_copy()) return;
    make_tree(shader_root(), kTree);
    // The link is made outside the shader root, so it adds no row of its own and can match "B"
    // only through the file it points to.
    const fs::path links = fs::path(scratch.path()) / "links";
    fs::create_directories(links);
    fs::create_symlink(shader_root() / "b.glsl", links / "b-link.glsl");
    struct Form {
        const char *what;
        std::string stored;
        fs::path cwd;  // empty: the child's scratch folder
        const char *preview;
    };
    // The steps hold references to these elements and run after the loop has ended, so the list is
    // static and must not change once the steps are built.
    static std::vector<Form> forms;
    // Each form reaches its file by another route. "./b.glsl" works because the working directory
    // is the shader root for that row, while "assets/shaders/…" is looked up with the working
    // directory left at the scratch folder, so it must be found from the executable's folder.
    forms = {
        {"symbolic link", (links / "b-link.glsl").string(), {}, "B"},
        {"dot-slash", "./b.glsl", shader_root(), "B"},
        {"absolute", (shader_root() / "sub" / ".." / "b.glsl").string(), {}, "B"},
        {"executable's folder", "assets/shaders/sub/e-f.glsl", {}, "Sub E F"},
        {"deleted file", (shader_root() / "gone.glsl").string(), {}, "Custom"},
    };
    std::vector<Step> steps{[](LauncherModel *, Checks &) { start_dir() = fs::current_path(); }};
    // Three steps a form: store the path, read the preview and open the combo, then look at the
    // open rows.
    for (const Form &form : forms) {
        steps.push_back([&form](LauncherModel *m, Checks &c) {
            // The directory is set for every form, since the dot-slash one would otherwise leave
            // the shader root behind for those after it.
            c.yes(go_to(form.cwd.empty() ? start_dir() : form.cwd), "no working directory");
            store(m, form.stored);
        });
        steps.push_back([&form](LauncherModel *, Checks &c) {
            c.eq(shader_preview(), std::string(form.preview), (std::string(form.what) + " preview").c_str());
            c.yes(click_item(shader_combo()), "combo not clicked");
        });
        steps.push_back([&form](LauncherModel *, Checks &c) {
            // Collects all the selected rows and not just the first, so a second selection, such
            // as "Custom" beside "B", would show up as a difference.
            std::string selected;
            for (const UiProbeItem *row : combo_rows())
                if (row->selected) selected += "[" + row->label + (row->disabled ? " disabled" : "") + "]";
            // A preset that was matched is selected and enabled; a path with no match gets the
            // extra row, which is selected but cannot be chosen.
            const std::string want =
                std::strcmp(form.preview, "Custom") == 0 ? "[Custom disabled]" : "[" + std::string(form.preview) + "]";
            c.eq(selected, want, (std::string(form.what) + " selected rows").c_str());
            // The combo is closed here so that the next form's click opens it afresh.
            ImGui::ClosePopupsExceptModals();
        });
    }
    // The deleted file's path cleared.
    steps.push_back([](LauncherModel *, Checks &c) {
        // The last form leaves the deleted file's path stored, so there is something to clear even
        // though it matches no preset.
        const UiProbeItem *clear = shader_button("Clear");
        c.yes(clear && !clear->disabled, "Clear disabled with a stored path");
        c.yes(click_item(clear), "Clear not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(std::string(m->settings.Shader), std::string(""), "stored after Clear");
        c.eq(shader_preview(), std::string("None"), "preview after Clear");
        const UiProbeItem *clear = shader_button("Clear");
        c.yes(clear && clear->disabled, "Clear enabled with nothing stored");
    });
    const ChildEnd end = run_page(1200.0f, nullptr, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// The settings the frame that first stored a path left.
struct Switch {
    // The numbers start at -1, which none of the checks expects, so a snapshot that was never
    // taken cannot pass for a switch.
    std::string shader, renderer;
    int output_method = -1, renderer_choice = -1;
};
Switch &first_switch() {
    static Switch s;
    return s;
}

TEST_F(ShaderRow, AChosenPresetIsStoredAndSwitchesTheRendererInTheSameFrame) {
    if (ran_in_copy()) return;
    make_tree(shader_root(), kTree);
    struct Choice {
        const char *platform;
        bool cwd_at_exe;  // else the child's scratch folder
        const char *row;
        const char *stored;
    };
    // Two ways to the same kind of text. In the first the working directory is the executable's
    // folder, so the relative path begins with "assets/shaders". In the second it is elsewhere,
    // and the platform's name is what brings the path under "assets/shaders".
    static const Choice kChoices[] = {
        {"", true, "Sub E F", "assets/shaders/sub/e-f.glsl"},
        {"SUPER NINTENDO", false, "B", "assets/shaders/b.glsl"},
    };
    std::vector<Step> steps{[](LauncherModel *, Checks &) { start_dir() = fs::current_path(); }};
    for (const Choice &ch : kChoices) {
        steps.push_back([&ch](LauncherModel *m, Checks &c) {
            c.yes(go_to(ch.cwd_at_exe ? fs::path(SDL_GetBasePath()) : start_dir()), "no working directory");
            std::snprintf(m->platform_name, sizeof m->platform_name, "%s", ch.platform);
            // Everything a choice changes is put back first; without this the second choice would
            // begin with the first one's renderer and prove nothing.
            m->settings.Shader[0] = 0;
            m->settings.renderer_choice = 0;
            m->settings.OutputMethod = 0;
            std::snprintf(m->settings.Renderer, sizeof m->settings.Renderer, "%s", "software");
            first_switch() = Switch{};
            // Takes the settings once, when a path is first seen, because after that the
            // snapshot's own shader is no longer empty. If the renderer followed a frame later,
            // the snapshot would still hold "software" and 0.
            page_box().every = [](LauncherModel *model) {
                if (model->settings.Shader[0] && first_switch().shader.empty())
                    first_switch() = Switch{model->settings.Shader, model->settings.Renderer,
                                            model->settings.OutputMethod, model->settings.renderer_choice};
            };
        });
        steps.push_back([](LauncherModel *, Checks &c) {
            c.eq(shader_preview(), std::string("None"), "preview before");
            const UiProbeItem *clear = shader_button("Clear");
            c.yes(clear && clear->disabled, "Clear enabled with nothing stored");
            c.yes(click_item(shader_combo()), "combo not clicked");
        });
        steps.push_back([&ch](LauncherModel *, Checks &c) {
            const UiProbeItem *none = combo_row("None");
            c.yes(none && none->selected, "None not selected");
            c.yes(click_item(combo_row(ch.row)), std::string("no row ") + ch.row + ": " + combo_text());
        });
        steps.push_back([&ch](LauncherModel *m, Checks &c) {
            const std::string what = std::string(ch.row) + " on [" + ch.platform + "]";
            c.eq(first_switch().shader, std::string(ch.stored), (what + " stored").c_str());
            // The index and the id are two records of one renderer, so both are checked: choice 1
            // has to go with kRendererIds[1].
            c.eq(first_switch().output_method, 2, (what + " output method").c_str());
            c.eq(first_switch().renderer_choice, 1, (what + " renderer index").c_str());
            c.eq(first_switch().renderer, std::string(kRendererIds[1]), (what + " renderer id").c_str());
            // The snapshot shows the first frame; this shows that later frames left the stored
            // path as it was.
            c.eq(std::string(m->settings.Shader), std::string(ch.stored), (what + " kept").c_str());
            c.eq(shader_preview(), std::string(ch.row), (what + " preview").c_str());
            // The hook is removed once the choice has been checked; the next choice's first step
            // puts it back with a fresh snapshot.
            page_box().every = nullptr;
        });
    }
    const ChildEnd end = run_page(1200.0f, nullptr, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(ShaderRow, TooltipsShowThePathsAndTheFolderHint) {
    if (ran_in_copy()) return;
    make_tree(shader_root(), kTree);
    // Static, so the lambdas can use it without capturing it.
    static const std::string b = (shader_root() / "b.glsl").generic_string();
    const ChildEnd end = run_page(
        1200.0f, [](LauncherModel *m) { store(m, b); },
        {
            [](LauncherModel *, Checks &c) { c.yes(hover_item(shader_combo()), "combo not hovered"); },
            let_delay_pass,
            [](LauncherModel *, Checks &c) {
                // A tooltip comes after a delay, so hovering, waiting and reading are separate
                // steps. The pointer is then moved on for the next one.
                c.yes(tip_seen().shown && has_lines(b), "stored path tooltip: " + all_texts());
                c.yes(hover_item(shader_button("Folder")), "Folder not hovered");
            },
            let_delay_pass,
            [](LauncherModel *, Checks &c) {
                c.yes(tip_seen().shown && has_lines("Open assets/shaders to add presets."),
                      "Folder tooltip: " + all_texts());
                // The preset rows exist only while the combo is open, so it is opened one step
                // before a row is hovered.
                c.yes(click_item(shader_combo()), "combo not clicked");
            },
            [](LauncherModel *, Checks &c) { c.yes(hover_item(combo_row("Sub E F")), "row not hovered"); },
            let_delay_pass,
            [](LauncherModel *, Checks &c) {
                const std::string path = (shader_root() / "sub/e-f.glsl").generic_string();
                c.yes(tip_seen().shown && has_lines(path), "row tooltip: " + all_texts());
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// Text after "##" is part of an ImGui name but is not shown, so this finds the window by its
// identifier and not by its heading.
const char *const kModal = "##builtin_picker_modal";

// Joins the labels of the file list as "a|b". The window is matched by part of its name because
// ImGui builds a child window's name from its parent's and its own.
std::string listing() {
    std::string out;
    for (const UiProbeItem &item : ui_probe_last().items)
        if (item.window.find("##builtin_picker_entries") != std::string::npos && !item.label.empty())
            out += (out.empty() ? "" : "|") + item.label;
    return out;
}

// A click on the browser's heading: its name field gives up the focus (a
// focused field keeps its own copy of the text).
bool unfocus_browser() {
    // Thirty pixels in from the right and twelve down from the top. Without the window the answer
    // is false and nothing is pressed.
    const UiProbeWindow *w = window_named(kModal);
    return w && page_input::button(w->x + w->w - 30.0f, w->y + 12.0f);
}

TEST_F(ShaderRow, BrowsePicksThroughTheBuiltInBrowser) {
    if (ran_in_copy()) return;
    static const fs::path picks = fs::path(scratch.path()) / "picks";
    // Two files that the patterns let through and two that they do not, so the listing shows the
    // filter at work.
    make_tree(picks, {"x.glsl", "y.glslp", "z.txt", "w.frag"});
    // The "." stays in the text, giving "picks/./y.glslp". The later comparison is exact, so it
    // shows that the pick is stored as it was given and not tidied.
    static const std::string picked = (picks / "." / "y.glslp").string();
    const ChildEnd end = run_page(
        1200.0f, [](LauncherModel *m) { m->settings.renderer_choice = 0; },
        {
            [](LauncherModel *, Checks &c) { c.yes(click_item(shader_button("Browse")), "Browse not clicked"); },
            [](LauncherModel *, Checks &c) {
                c.yes(g_picker.open && g_picker.mode == PickOpen, "browser not open");
                c.eq(std::string(g_picker.title), std::string("Select GLSL shader"), "title");
                std::string patterns;
                for (const std::string &p : g_picker.patterns) patterns += "[" + p + "]";
                c.eq(patterns, std::string("[*.glsl][*.glslp]"), "patterns");
                c.eq(g_picker.filter_label, std::string("GLSL shader (.glsl .glslp)"), "filter label");
                // Points the browser at the prepared folder; the listing is read in the next step,
                // after a frame drawn with it.
                std::snprintf(g_picker.folder, sizeof g_picker.folder, "%s", picks.c_str());
            },
            [](LauncherModel *, Checks &c) {
                c.eq(listing(), std::string("x.glsl|y.glslp"), "listing");
                c.yes(click_in("Cancel", kModal), "no Cancel");
            },
            [](LauncherModel *m, Checks &c) {
                // Cancel has to leave both the path and the renderer alone, since the renderer is
                // meant to change along with a stored shader.
                c.yes(!g_picker.open, "browser open after Cancel");
                c.eq(std::string(m->settings.Shader), std::string(""), "stored after Cancel");
                c.eq(m->settings.renderer_choice, 0, "renderer after Cancel");
                c.yes(click_item(shader_button("Browse")), "Browse not clicked again");
            },
            [](LauncherModel *, Checks &c) { c.yes(unfocus_browser(), "no browser"); },
            [](LauncherModel *, Checks &c) {
                // The selection is written straight into the browser's state. The step before took
                // the focus from the name field, which would otherwise keep its older text.
                std::snprintf(g_picker.selected, sizeof g_picker.selected, "%s", picked.c_str());
                c.yes(click_in("Use selected file", kModal), "no Use selected file");
            },
            [](LauncherModel *m, Checks &c) {
                c.yes(!g_picker.open, "browser open after the pick");
                c.eq(std::string(m->settings.Shader), picked, "stored pick");
                c.eq(m->settings.renderer_choice, 1, "renderer after the pick");
                // The file exists but lies outside the shader root, so no preset matches it and it
                // is shown the same way as a deleted one.
                c.eq(shader_preview(), std::string("Custom"), "preview of a file outside the root");
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace shader_test
