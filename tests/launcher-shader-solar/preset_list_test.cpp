// The Shader row's preset list over scratch trees under the copy's shader
// root, rebuilt while the combo stays open: the extensions in any case,
// the "_" and "." components left out, the display names and their byte
// order, equal names both listed, a directory link back up the tree
// walked once, links to files followed (through their target's path);
// and a missing root listing only "None", with "Folder" creating the root
// and handing it to the shell-open function.
#include "tests/launcher-shader-solar/shader_solar_world.h"

namespace shader_test {
namespace {

class ShaderList : public ShaderWorld {};

struct Tree {
    const char *what;
    std::vector<std::string> entries;
    const char *names;  // the combo's presets after "None"
};

const Tree kTrees[] = {
    {"mixed", {"b.glsl", "a.GLSLP", "a.txt", "_wip/c.glsl", "sub/.d.glsl", "sub/e-f.glsl"}, "[A][B][Sub E F]"},
    {"case order", {"crt/crt-royale.glslp", "crt/CRT-Lottes.glslp"}, "[Crt CRT Lottes][Crt Crt Royale]"},
    {"equal names", {"x.glslp", "x.glsl"}, "[X][X]"},
    {"directory link up", {"k.glsl", "deep/m.glsl", "deep/loop>..", "deep/top>../.."}, "[Deep M][K]"},
    // A link to a file is a file; its relative path is its target's.
    {"file links", {"real/k.glsl", "pick.glsl>real/k.glsl", "gone.glsl>missing.glsl"}, "[Real K][Real K]"},
};

TEST_F(ShaderList, TreesListTheirPresetsInByteOrder) {
    if (ran_in_copy()) return;
    make_tree(shader_root(), kTrees[0].entries);
    std::vector<Step> steps{
        [](LauncherModel *, Checks &c) {
            c.eq(shader_preview(), std::string("None"), "preview");
            c.yes(click_item(shader_combo()), "combo not clicked: " + all_texts());
        },
    };
    for (const Tree &tree : kTrees) {
        steps.push_back([&tree](LauncherModel *, Checks &) { make_tree(shader_root(), tree.entries); });
        steps.push_back([&tree](LauncherModel *, Checks &c) {
            c.eq(combo_text(), "[None]" + std::string(tree.names), tree.what);
            c.eq(names_of(g_shader_presets), std::string(tree.names), tree.what);
            for (const ShaderPresetEntry &p : g_shader_presets)
                c.yes(p.path.rfind(shader_root().generic_string() + "/", 0) == 0 && fs::is_regular_file(p.path),
                      std::string(tree.what) + ": path " + p.path);
        });
    }
    // The paths of the file links' entries are the target's.
    steps.push_back([](LauncherModel *, Checks &c) {
        for (const ShaderPresetEntry &p : g_shader_presets)
            c.eq(p.path, (shader_root() / "real/k.glsl").generic_string(), "file link's path");
    });
    const ChildEnd end = run_page(1200.0f, nullptr, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

std::vector<std::string> &shell_opened() {
    static std::vector<std::string> paths;
    return paths;
}

bool record_open(ImGuiContext *, const char *path) {
    shell_opened().push_back(path ? path : "(null)");
    return true;
}

TEST_F(ShaderList, AMissingRootListsNoneAndFolderCreatesItForTheShell) {
    if (ran_in_copy()) return;
    std::error_code ec;
    fs::remove_all(shader_root(), ec);
    const ChildEnd end = run_page(
        1200.0f, nullptr,
        {
            [](LauncherModel *, Checks &c) {
                c.yes(!note_after("shader_walks:").empty(), "no walk noted");
                c.yes(click_item(shader_combo()), "combo not clicked");
            },
            [](LauncherModel *, Checks &c) {
                c.eq(combo_text(), std::string("[None]"), "rows of a missing root");
                c.yes(g_shader_presets.empty(), "presets of a missing root");
                c.yes(!fs::exists(shader_root()), "root made by the walk");
                ImGui::ClosePopupsExceptModals();
                ImGui::GetPlatformIO().Platform_OpenInShellFn = record_open;
            },
            [](LauncherModel *, Checks &c) {
                c.yes(!combo_row("None"), "combo still open");
                c.yes(click_item(shader_button("Folder")), "Folder not clicked");
            },
            [](LauncherModel *, Checks &c) {
                c.yes(fs::is_directory(shader_root()), "root not made");
                c.eq(shell_opened().size(), size_t(1), "shell opens");
                if (!shell_opened().empty())
                    c.eq(shell_opened()[0], asset("assets/shaders"), "folder handed to the shell");
                // Folder with the root there: handed again.
                c.yes(click_item(shader_button("Folder")), "Folder not clicked again");
            },
            [](LauncherModel *, Checks &c) { c.eq(shell_opened().size(), size_t(2), "shell opens"); },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace shader_test
