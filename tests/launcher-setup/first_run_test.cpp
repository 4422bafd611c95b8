// The program's first run on a fresh machine, through the program-run
// harness: a copy of the program in a scratch folder, scratch HOME and XDG
// folders, a scratch copy of the project's sources (no generated game or
// BIOS code) as the project root with a scratch build folder, the pack of
// our pack tool as a zip in HOME, the demo disc beside it, and the
// built-in browser (no desktop dialog). The toolchain step installs the
// zip, the media step keeps OpenBIOS and picks the demo's cue sheet, and
// "Generate & rebuild…" runs our generator and rebuilds the whole program
// with the pack's clang; the process then becomes the rebuilt program,
// which shows the dashboard with PLAY, and PLAY boots the demo. The machine's compiler cache
// serves the rebuild (CCACHE_DIR kept, CCACHE_BASEDIR at the scratch
// root, so paths under it hash alike across runs).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/codegen-host/codegen_fixture.h"
#include "tests/support/launcher_program_input.h"
#include "tests/support/launcher_program_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kExeName = "Brimwald___Gate_of_Ostermere";
// A whole rebuild of the program, cold, on a loaded machine.
constexpr int kRebuildAttempts = 25 * 60 * 10;

std::string text_of(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool has(const std::string &line, const std::string &part) { return line.find(part) != std::string::npos; }

// The project's sources without build folders, the repository, generated
// game and BIOS code or a project toolchain: what a fresh checkout holds.
void copy_sources(const fs::path &from, const fs::path &to) {
    fs::create_directories(to);
    for (const fs::directory_entry &e : fs::directory_iterator(from)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("build", 0) == 0 || name == ".git" || name == "toolchain" || name.rfind("psx_last_", 0) == 0)
            continue;
        fs::copy(e.path(), to / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    fs::remove_all(to / "tolvane/generated");
    std::vector<fs::path> caches;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(to))
        if (e.path().filename() == "__pycache__") caches.push_back(e.path());
    for (const fs::path &c : caches) fs::remove_all(c);
    for (const fs::directory_entry &e : fs::directory_iterator(to / "generated")) {
        const std::string name = e.path().filename().string();
        if (name.size() > 11 && (name.ends_with("_dispatch.c") || name.ends_with("_full.c"))) fs::remove(e.path());
    }
}

// The wizard's item whose label begins with prefix in a probe line,
// other than the ones named in not_these; "" when there is none.
std::string wizard_label_starting(const std::string &line, const std::string &prefix,
                                  const std::vector<std::string> &not_these) {
    const std::string key = "\"label\":\"" + prefix;
    for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1)) {
        const size_t start = at + 9;
        const size_t end = line.find('"', start);
        const std::string label = line.substr(start, end - start);
        const std::string wizard = "\",\"window\":\"First-run setup";
        const bool in_wizard = line.compare(end, wizard.size(), wizard) == 0;
        bool skip = !in_wizard;
        for (const std::string &n : not_these) skip = skip || label == n;
        if (!skip) return label;
    }
    return "";
}

// The first probe line after the first since lines that satisfies want,
// polled every 100 ms at most attempts times; "" when none came or the
// process ended.
std::string wait_after(LauncherProgramRun &run, size_t since, const std::function<bool(const std::string &)> &want,
                       int attempts = 600) {
    for (int i = 0; i < attempts; ++i) {
        const std::vector<std::string> lines = run.probe_lines();
        for (size_t k = since; k < lines.size(); ++k)
            if (want(lines[k])) return lines[k];
        if (run.wait_end(1) != -2) return "";
    }
    return "";
}

int frame_of(const std::string &line) { return line.rfind("{\"frame\":", 0) == 0 ? std::atoi(line.c_str() + 9) : -1; }

// The progress modal's window in a probe line: its place and size.
bool modal_box(const std::string &line, float box[4]) {
    const std::string key = "{\"name\":\"Setup progress\",";
    const size_t at = line.find(key);
    return at != std::string::npos && program_input::rect_after(line, at, box);
}

bool boxes_differ(const XwdImage &a, const XwdImage &b, const float box[4]) {
    if (a.width != b.width || a.height != b.height) return true;
    for (int y = std::max(0, int(box[1])); y < std::min(a.height, int(box[1] + box[3])); ++y)
        for (int x = std::max(0, int(box[0])); x < std::min(a.width, int(box[0] + box[2])); ++x)
            for (int i = 0; i < 3; ++i)
                if (a.at(x, y)[i] != b.at(x, y)[i]) return true;
    return false;
}

TEST(FirstRun, ToolchainZipDemoDiscGenerateRebuildAndPlay) {
    ScratchDir scratch("launcher_setup_e2e");
    ASSERT_TRUE(scratch.ok());
    const fs::path base = scratch.path();
    const fs::path home = base / "home", project = base / "project", build = base / "build";
    for (const char *dir : {"home", "xdg/data", "xdg/config", "xdg/cache", "xdg/state", "tmp", "run", "build"})
        fs::create_directories(base / dir);

    // The machine's compiler cache, found before HOME moves.
    std::string cache = getenv("CCACHE_DIR") ? getenv("CCACHE_DIR") : "";
    if (cache.empty()) cache = std::string(getenv("XDG_CACHE_HOME") ? getenv("XDG_CACHE_HOME")
                                                                     : std::string(getenv("HOME")) + "/.cache") +
                               "/ccache";

    copy_sources(PSX_SOURCE_DIR, project);
    // Our BIOS where the generator looks for the one kept beside the
    // program: the checkout's own build of it (the program the player
    // starts was built there).
    fs::create_directories(project / "build-release/guest");
    for (const char *name : {"kit_bios.bin", "kit_bios.toml", "kit_bios_seeds.txt"})
        fs::copy_file(fs::path(PSX_GUEST_DIR) / name, project / "build-release/guest" / name);
    write_text(project / "game.toml",
               "[game]\nname = \"demo\"\nexe = \"TOLV_000.01\"\nid = \"TOLV-00001\"\n\n[recompiler]\n"
               "seeds = \"none\"\nout_dir = \"generated\"\n");
    const ToolRun made =
        run_tool(PSX_PYTHON3, " " + shell_word(PSX_PACK_TOOL) + shell_word(base / "packs/cmake-clang") + "--zip");
    ASSERT_EQ(made.status, 0) << made.output;
    fs::copy_file(base / "packs/cmake-clang-v1-linux-x64.zip", home / "cmake-clang-v1-linux-x64.zip");
    const fs::path disc_dir = fs::path(PSX_DEMO_DISC).parent_path();
    fs::copy_file(PSX_DEMO_DISC, home / "demo.cue");
    fs::copy_file(disc_dir / "demo.bin", home / "demo.bin");

    for (const char *var : codegen_test::kClearedVars) unsetenv(var);
    LauncherProgramRun run(base / "run", PSX_PROGRAM, PSX_XVFB_FIXTURE);
    ASSERT_TRUE(run.ok()) << run.why();
    // No desktop dialog on PATH: the system's programs and the pack's.
    ASSERT_FALSE(fs::exists("/usr/bin/zenity") || fs::exists("/usr/bin/kdialog"));
    ASSERT_TRUE(run.start({}, {{"HOME", home.string()},
                               {"XDG_DATA_HOME", (base / "xdg/data").string()},
                               {"XDG_CONFIG_HOME", (base / "xdg/config").string()},
                               {"XDG_CACHE_HOME", (base / "xdg/cache").string()},
                               {"XDG_STATE_HOME", (base / "xdg/state").string()},
                               {"TMPDIR", (base / "tmp").string()},
                               {"PATH", "/usr/local/bin:/usr/bin:/bin"},
                               {"VORLIN_UI_BUILTIN_FILE_PICKER", "1"},
                               {"QUENSEL_TOOLCHAIN_SKIP_UPDATE", "1"},
                               {"BRIMWALD___GATE_OF_OSTERMERE_PROJECT_ROOT", project.string()},
                               {"BRIMWALD___GATE_OF_OSTERMERE_BUILD_DIR", build.string()},
                               // The machine's build environment: its library prefix and
                               // compiler cache. The pack's wrappers are extracted anew
                               // each run, so the cache checks them by content.
                               {"PSX_DEPS_PREFIX", PSX_DEPS_PREFIX},
                               {"CCACHE_DIR", cache},
                               {"CCACHE_BASEDIR", base.string()},
                               {"CCACHE_COMPILERCHECK", "content"}}));
    std::string why;
    auto log = [&run] { return text_of(run.log_file()); };
    // A click once the windows have settled (a modal finds its centred
    // place a frame or two after it opens), tried again once should the
    // item have moved under the pointer.
    // Each wait after a click reads only the lines written since it.
    size_t mark = 0;
    auto click = [&run, &why, &mark](const std::string &label) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            mark = run.probe_lines().size();
            if (program_input::click_label(run, label, &why)) return true;
        }
        const std::vector<std::string> lines = run.probe_lines();
        why += "; last probe line: " + (lines.empty() ? std::string("(none)") : lines.back());
        return false;
    };

    // The toolchain page: the download switched off, the zip picked
    // through the built-in browser.
    std::string line = run.wait_for([](const std::string &l) {
        return has(l, "First-run setup") && has(l, "Build tools") &&
               !program_input::item_text(l, "Download latest portable toolchain").empty();
    });
    ASSERT_NE(line, "") << log();
    ASSERT_TRUE(click("Download latest portable toolchain")) << why;
    ASSERT_NE(wait_after(run, mark, [](const std::string &l) {
        return !program_input::item_text(l, "Browse zip\u2026").empty();
    }), "") << log();
    ASSERT_TRUE(click("Browse zip\u2026")) << why;
    ASSERT_NE(wait_after(run, mark, [](const std::string &l) { return !program_input::item_text(l, "Home").empty(); }), "");
    ASSERT_TRUE(click("Home")) << why;
    ASSERT_NE(wait_after(run, mark, [](const std::string &l) {
        return !program_input::item_text(l, "cmake-clang-v1-linux-x64.zip").empty();
    }), "") << log();
    ASSERT_TRUE(click("cmake-clang-v1-linux-x64.zip")) << why;
    ASSERT_TRUE(click("Use selected file")) << why;
    line = wait_after(run, mark, [](const std::string &l) {
        const std::string next = program_input::item_text(l, "Next");
        return !next.empty() && has(next, "\"disabled\":0") && !has(l, "Use selected file");
    });
    ASSERT_NE(line, "") << log();
    ASSERT_TRUE(click("Next")) << why;
    line = wait_after(run, mark, [](const std::string &l) {
        return has(l, "Setup progress") && has(l, "Installing toolchain from zip\u2026");
    });
    EXPECT_NE(line, "") << log();
    line = wait_after(run, mark, [](const std::string &l) {
        return has(l, "Build tools ready \u2014 continue with BIOS and disc.") &&
               !program_input::item_text(l, "Use OpenBIOS").empty();
    }, 3000);
    ASSERT_NE(line, "") << log();

    // The media page: OpenBIOS kept, the demo's cue sheet picked.
    const std::string browse = wizard_label_starting(line, "Browse ", {"Browse BIOS", "Browse zip\u2026"});
    ASSERT_NE(browse, "") << line;
    ASSERT_TRUE(click(browse)) << why;
    ASSERT_NE(wait_after(run, mark, [](const std::string &l) { return !program_input::item_text(l, "Home").empty(); }), "");
    ASSERT_TRUE(click("Home")) << why;
    ASSERT_NE(wait_after(run, mark, [](const std::string &l) { return !program_input::item_text(l, "demo.cue").empty(); }),
              "");
    ASSERT_TRUE(click("demo.cue")) << why;
    ASSERT_TRUE(click("Use selected file")) << why;
    line = wait_after(run, mark, [](const std::string &l) {
        const std::string go = program_input::item_text(l, "Generate & rebuild\u2026");
        return has(l, "Disc verified") && !go.empty() && has(go, "\"disabled\":0");
    }, 1200);
    ASSERT_NE(line, "") << log();
    EXPECT_TRUE(has(line, "OpenBIOS")) << line;
    EXPECT_TRUE(has(line, "demo.cue")) << line;
    EXPECT_FALSE(has(line, "Needed")) << line;  // both rows read OK

    // Generate & rebuild: the modal moves while our generator and the
    // rebuild run; shots 60 frames apart differ in its band or bar.
    ASSERT_TRUE(click("Generate & rebuild\u2026")) << why;
    ASSERT_NE(wait_after(run, mark, [](const std::string &l) { return has(l, "Setup progress"); }), "") << log();
    int wx = 0, wy = 0;
    {
        program_input::Connection c(":" + run.display(), run.xauthority().string());
        ASSERT_NE(c.get(), nullptr);
        ASSERT_NE(program_input::largest_window(c.get(), &wx, &wy), None);
    }
    bool moved = false;
    XwdImage before;
    int before_frame = -1;
    const std::string relaunch = "tolvane-codegen: relaunching " + (build / kExeName).string();
    for (int i = 0; i < kRebuildAttempts / 10 && !has(log(), relaunch); ++i) {
        const std::vector<std::string> lines = run.probe_lines();
        if (lines.empty() || !has(lines.back(), "Setup progress")) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            continue;
        }
        const int frame = frame_of(lines.back());
        float box[4];
        XwdImage now;
        if (!moved && modal_box(lines.back(), box) && run.shot("", &now, &why)) {
            box[0] += float(wx), box[1] += float(wy);
            if (before_frame >= 0 && frame >= before_frame + 60 && boxes_differ(before, now, box)) moved = true;
            if (before_frame < 0 || frame >= before_frame + 60) before = now, before_frame = frame;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    ASSERT_TRUE(has(log(), relaunch)) << log();
    EXPECT_TRUE(moved) << "the progress modal never changed between shots 60 frames apart";

    // The rebuilt program, started in the project root (its lines follow
    // the last that shows the modal): the dashboard with PLAY, no setup
    // window; OpenBIOS chosen, the demo disc remembered.
    const std::vector<std::string> old_lines = run.probe_lines();
    mark = old_lines.size();
    while (mark > 0 && !has(old_lines[mark - 1], "Setup progress")) --mark;
    line = wait_after(run, mark, [](const std::string &l) {
        const std::string play = program_input::item_text(l, "PLAY");
        return !play.empty() && has(play, "\"disabled\":0") && !has(l, "First-run setup");
    }, 1800);
    ASSERT_NE(line, "") << log();
    EXPECT_FALSE(has(line, "Setup progress")) << line;
    // PLAY in the screenshot: its button holds more than one colour.
    XwdImage shot;
    float play[4];
    ASSERT_TRUE(program_input::rect_after(program_input::item_text(line, "PLAY"), 0, play)) << line;
    ASSERT_TRUE(run.shot("", &shot, &why)) << why;
    std::set<uint32_t> colours;
    for (int y = wy + int(play[1]); y < std::min(shot.height, wy + int(play[1] + play[3])); ++y)
        for (int x = wx + int(play[0]); x < std::min(shot.width, wx + int(play[0] + play[2])); ++x) {
            const uint8_t *px = shot.at(x, y);
            colours.insert(uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]);
        }
    EXPECT_GT(colours.size(), 1u);
    EXPECT_TRUE(has(text_of(build / "disc.cfg"), (home / "demo.cue").string())) << text_of(build / "disc.cfg");
    EXPECT_FALSE(fs::exists(build / "bios.cfg"));

    // PLAY boots the demo through the OpenBIOS backend our BIOS became,
    // its image the one the build put beside the rebuilt program.
    ASSERT_TRUE(click("PLAY")) << why;
    auto played = [&] {
        const std::string after = log().substr(log().find(relaunch));
        return has(after, "loading BIOS from ") && has(after, "/build/bios/openbios.bin") &&
               has(after, "executing from PC=0xBFC00000");
    };
    for (int i = 0; i < 600 && !played(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(played()) << log();
    run.stop();
}

}  // namespace
