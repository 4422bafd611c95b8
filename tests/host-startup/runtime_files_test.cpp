// Runtime file lookup, the remembered-path files and the start-up warning,
// in scratch trees.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cdrom/bios_find.h"
#include "core/file_write.h"
#include "host/runtime_files.h"
#include "host/startup_globals.h"
#include "startup_tree.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps carriage returns and line feeds as they are on disk. A file that cannot be
// opened also reads as "", so an empty result does not prove that the file exists.
std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class RuntimeFiles : public ::testing::Test {
protected:
    // APPIMAGE takes precedence over argv[0] when the executable's folder is worked out, so a
    // value inherited from the caller's environment would send every lookup elsewhere.
    void SetUp() override {
        ASSERT_TRUE(tree.ok());
        unsetenv("APPIMAGE");
    }
    void TearDown() override { unsetenv("APPIMAGE"); }

    // The names in a folder, sorted.
    static std::vector<std::string> names_in(const fs::path &dir) {
        std::vector<std::string> names;
        // Only the last path component is kept, so expectations need not know where the tree lies.
        for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // Directory iteration has no specified order; without the sort the comparison could change
        // from one file system to another.
        std::sort(names.begin(), names.end());
        return names;
    }

    StartupTree tree;
};

}  // namespace

TEST_F(RuntimeFiles, ExecutableFolderComesFromAppImageThenArgv0) {
    tree.enter("work");
    // The program file is never made: the folder is worked out from the path's text.
    const std::string exe = tree.at("bin/prog").string();
    EXPECT_EQ(exe_dir_from_argv(exe.c_str()), tree.at("bin"));
    EXPECT_EQ(exe_dir_from_argv("tools/prog"), tree.at("work/tools"));  // relative: from the working folder
    EXPECT_EQ(exe_dir_from_argv(""), fs::path("."));
    EXPECT_EQ(exe_dir_from_argv(nullptr), fs::path("."));

    // With APPIMAGE set, argv[0] no longer counts, whether it names a mount folder or is empty.
    setenv("APPIMAGE", tree.at("dist/Brimwald.AppImage").c_str(), 1);
    EXPECT_EQ(exe_dir_from_argv("/tmp/.mount_Brim/usr/bin/prog"), tree.at("dist"));
    EXPECT_EQ(exe_dir_from_argv(""), tree.at("dist"));
    // A relative APPIMAGE is resolved from the working folder, which is "work" here.
    setenv("APPIMAGE", "images/Brimwald.AppImage", 1);
    EXPECT_EQ(exe_dir_from_argv(exe.c_str()), tree.at("work/images"));
    setenv("APPIMAGE", "", 1);  // empty counts as unset
    EXPECT_EQ(exe_dir_from_argv(exe.c_str()), tree.at("bin"));
}

TEST_F(RuntimeFiles, FindUpwardWalksFromTheFoldersToTheRoot) {
    // The walk from this file visits a/b, then a, then the tree's root, and goes on to "/". The
    // nearest folder holding the name is the answer.
    const fs::path file = tree.file("a/b/file.txt");
    tree.file("a/b/sibling");
    tree.file("marker");
    tree.folder("a/tools");
    EXPECT_EQ(find_upward(file, "sibling"), tree.at("a/b"));  // a file: its own folder first
    EXPECT_EQ(find_upward(file, "marker"), tree.root());
    EXPECT_EQ(find_upward(tree.at("a/b"), "tools"), tree.at("a"));  // any kind of entry
    EXPECT_EQ(find_upward(file, "no-such-entry-anywhere.5ab1"), fs::path());  // ends at the root

    // Past the tree up to "/": the tree's own name is in its parent, and
    // the first folder of its path ("tmp") in the root.
    EXPECT_EQ(find_upward(file, tree.root().filename()), tree.root().parent_path());
    // The first element of an absolute path is "/" itself, so the next one is the name of its
    // first folder.
    EXPECT_EQ(find_upward(file, *std::next(tree.root().begin())), fs::path("/"));

    // From "a", "b/file.txt" stands for a/b/file.txt, and the marker is found two folders above
    // a/b.
    tree.enter("a");
    EXPECT_EQ(find_upward("b/file.txt", "marker"), tree.root());  // relative: from the working folder
}

TEST_F(RuntimeFiles, ResolveExistingRuntimePath) {
    const std::string exe = tree.at("game/bin/prog").string();
    tree.file("game/bin/game.toml");
    tree.file("game/keys.ini");
    tree.file("work/local.toml");
    tree.enter("work");

    // Found beside the executable, although the working folder is "work".
    EXPECT_EQ(resolve_existing_runtime_path("game.toml", exe.c_str()), tree.at("game/bin/game.toml"));
    EXPECT_EQ(resolve_existing_runtime_path("keys.ini", exe.c_str()), tree.at("game/keys.ini"));  // a folder up
    EXPECT_EQ(resolve_existing_runtime_path("local.toml", exe.c_str()), tree.at("work/local.toml"));  // as given
    EXPECT_EQ(resolve_existing_runtime_path("missing.toml", exe.c_str()), fs::path());
    // A rooted path is taken as it is or not at all: game/bin holds a game.toml too, but a file of
    // the same name must not stand in for the missing one.
    EXPECT_EQ(resolve_existing_runtime_path(tree.at("elsewhere/game.toml").c_str(), exe.c_str()), fs::path());
    EXPECT_EQ(resolve_existing_runtime_path("", exe.c_str()), fs::path());
    EXPECT_EQ(resolve_existing_runtime_path(nullptr, exe.c_str()), fs::path());

    // Two folders below the folder that holds it, nothing beside it.
    const std::string deep = tree.at("proj/build/release/prog").string();
    // Neither "work", still the working folder, nor the tree's root holds a game.toml, so this one
    // can be reached only by climbing from the executable: release, build, then proj.
    tree.file("proj/game.toml");
    tree.folder("proj/build/release");
    EXPECT_EQ(resolve_existing_runtime_path("game.toml", deep.c_str()), tree.at("proj/game.toml"));
}

TEST_F(RuntimeFiles, ReadCachedPathTakesTheFirstLine) {
    const std::string exe = tree.at("bin/prog").string();
    // The first line ends before its line feed and loses its trailing carriage returns, even two
    // of them. An empty first line gives an empty path; the second line is never taken in its
    // place.
    const struct {
        const char *contents;  // null: no file
        std::string expect;
    } cases[] = {
        {"/games/bios/SCPH1001.BIN\r\nsecond line\n", "/games/bios/SCPH1001.BIN"},
        {"bios dir/scph 1001.bin", "bios dir/scph 1001.bin"},
        {"relative.bin\r\r\n", "relative.bin"},
        {"", ""},
        {"\nsecond\n", ""},
        {nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.contents ? c.contents : "(no file)");
        std::error_code ec;
        // Removes the previous row's file, or the row without a file would still find one. On the
        // first pass there is nothing to remove, and the error_code form does not throw.
        fs::remove(tree.at("bin/bios.cfg"), ec);
        if (c.contents) tree.file("bin/bios.cfg", c.contents);
        EXPECT_EQ(read_cached_path(exe.c_str(), "bios.cfg"), fs::path(c.expect));
    }
    EXPECT_EQ(sidecar_cfg_path(exe.c_str(), "bios.cfg"), tree.at("bin/bios.cfg"));
}

TEST_F(RuntimeFiles, WriteCachedPathLeavesThePathAndALineFeed) {
    const std::string exe = tree.at("bin/prog").string();
    tree.folder("bin");
    write_cached_path(exe.c_str(), "disc.cfg", "/games/My Disc (Disc 1).cue");
    EXPECT_EQ(slurp(tree.at("bin/disc.cfg")), "/games/My Disc (Disc 1).cue\n");
    EXPECT_EQ(read_cached_path(exe.c_str(), "disc.cfg"), fs::path("/games/My Disc (Disc 1).cue"));
    write_cached_path(exe.c_str(), "disc.cfg", "");
    // An empty path still writes a file holding one line feed, which reads back as an empty path.
    EXPECT_EQ(slurp(tree.at("bin/disc.cfg")), "\n");
    EXPECT_EQ(names_in(tree.at("bin")), std::vector<std::string>{"disc.cfg"});  // no temporary file left
}

TEST_F(RuntimeFiles, FailedWritesAreSilentAndKeepTheOldFile) {
    // A folder below a regular file cannot be made, not even by root.
    tree.file("plain", "not a folder");
    // The folder of this program path is "plain", a regular file, so bios.cfg has nowhere to go.
    const std::string blocked = tree.at("plain/prog").string();
    testing::internal::CaptureStderr();
    write_cached_path(blocked.c_str(), "bios.cfg", "/x/bios.bin");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(slurp(tree.at("plain")), "not a folder");

    // A write that fails over an existing file leaves it byte for byte.
    const std::string exe = tree.at("bin/prog").string();
    tree.file("bin/bios.cfg", "/old/bios.bin\n");
    // Each pass fails at a different step of the write. Even at the rename, the last of them, the
    // old text must still be in place and no second file may remain.
    for (FileWriteStep step : {FILE_WRITE_STEP_CREATE, FILE_WRITE_STEP_WRITE, FILE_WRITE_STEP_RENAME}) {
        SCOPED_TRACE(int(step));
        // Armed anew on each pass, just before the write it is meant for.
        file_write_inject_failure(step, ENOSPC);
        testing::internal::CaptureStderr();
        write_cached_path(exe.c_str(), "bios.cfg", "/new/bios.bin");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(slurp(tree.at("bin/bios.cfg")), "/old/bios.bin\n");
        EXPECT_EQ(names_in(tree.at("bin")), std::vector<std::string>{"bios.cfg"});
    }
    // The injection is process-wide state; disarming it keeps later writes in this process from
    // failing.
    file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
}

namespace {

// At file scope because record_box is a plain function with no context argument to carry a list.
std::vector<std::string> s_boxes;
void record_box(const char *title, const char *text) { s_boxes.push_back(std::string(title) + "|" + text); }

}  // namespace

TEST_F(RuntimeFiles, WarningGoesToStderrAndToABoxUnlessHeadless) {
    // The recorder takes the place of a real box, so the test can count what would have been
    // shown.
    launcher_warning_set_box(record_box);
    s_boxes.clear();

    g_headless = 1;
    testing::internal::CaptureStderr();
    launcher_warning("BIOS missing", "bios/OpenBIOS.BIN was not found");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "BIOS missing: bios/OpenBIOS.BIN was not found\n");
    EXPECT_TRUE(s_boxes.empty());

    // Headless is set first and cleared second, which also leaves the global at 0: the fixture's
    // TearDown resets only APPIMAGE.
    g_headless = 0;
    testing::internal::CaptureStderr();
    launcher_warning("Settings", "settings.toml was moved aside");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Settings: settings.toml was moved aside\n");
    EXPECT_EQ(s_boxes, std::vector<std::string>{"Settings|settings.toml was moved aside"});

    // Unhooks the recorder so that warnings from later tests do not land in s_boxes.
    launcher_warning_set_box(nullptr);
}

TEST(HostAbsolute, KeepsRootedPathsAndResolvesTheRest) {
    // Starts out holding an error, so the first EXPECT_FALSE shows that a successful call clears
    // it.
    std::error_code ec = std::make_error_code(std::errc::io_error);
    EXPECT_EQ(TolvaneV4::host_absolute("/a/../b", ec), fs::path("/a/../b"));  // unchanged, not normalised
    EXPECT_FALSE(ec);
    EXPECT_EQ(TolvaneV4::host_absolute("x/y.bin", ec), fs::current_path() / "x/y.bin");
    EXPECT_FALSE(ec);
    // ec is clear after the call before, so the error seen next comes from this one.
    TolvaneV4::host_absolute("", ec);
    EXPECT_TRUE(ec);  // reported, not thrown
}
