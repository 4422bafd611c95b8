// Project discovery in scratch trees: the root variable, the walks from the
// working directory and from the executable's folder (APPIMAGE names it),
// the release layout, the refusal of roots others could have planted; the
// path helpers; the interpreter, the build paths and the sources.
#include <sys/stat.h>

#include <cstring>

#include "codegen_fixture.h"

namespace {

using namespace codegen_test;

// Each test lays out folders under base(), points the root variable, the working directory or
// APPIMAGE at them, and reads the answer from the global g_project_root. Variables go through
// set_var, because the host reads its own captured copy of the environment; a changed working
// directory needs no such step. Later steps in a test build on the folders and variables left by
// earlier ones.
class Discovery : public HostTest {
protected:
    // A failed search is recorded without stopping the test, so the caller's comparison still runs
    // and shows what g_project_root held.
    std::string found() {
        EXPECT_TRUE(discover_project_root());
        return g_project_root;
    }
    // A path n folders below dir.
    static fs::path below(fs::path dir, int n) {
        // Names the folders d0, d1 and so on: below(root, 2) makes and returns root/d0/d1, from
        // which a walk reaches root in two steps up.
        for (int i = 0; i < n; ++i) {
            std::string name(1, 'd');
            name += std::to_string(i);
            dir /= name;
        }
        fs::create_directories(dir);
        return dir;
    }
    // APPIMAGE naming a file in dir: the executable's folder.
    void exe_in(const fs::path &dir) {
        // The file stays empty since only its path counts. It is written before set_var takes the
        // environment afresh.
        write_file(dir / "program.AppImage", "");
        set_var("APPIMAGE", (dir / "program.AppImage").string());
    }
};

// The fake root has game.toml but no tolvane_cli.py, so naming it in the variable is not enough,
// and the walk climbs from real/d0/d1 to real.
TEST_F(Discovery, RootVariableWithoutScriptIsPassedOverForTheWalk) {
    const fs::path real = make_root(base() / "real");
    const fs::path fake = base() / "fake";
    write_file(fake / "game.toml", "");
    set_var("BRIMWALD___GATE_OF_OSTERMERE_PROJECT_ROOT", fake.string());
    fs::current_path(below(real, 2));
    EXPECT_EQ(found(), real.string());

    // With its script the variable wins.
    make_root(fake);
    // Nothing was captured again: the variable is the same, and only the script on disk is new.
    // The search therefore looks at the folder anew on each call.
    EXPECT_EQ(found(), fake.string());
}

TEST_F(Discovery, WalkReachesTheTenthFolderButNotTheEleventh) {
    const fs::path root = make_root(base() / "root");
    // From root/d0/.../d8 the walk looks at nine folders, d8 down to d0, before it comes to the
    // root.
    fs::current_path(below(root, 9));  // the root is the tenth folder looked at
    EXPECT_EQ(found(), root.string());
    fs::current_path(below(root, 10));
    EXPECT_FALSE(discover_project_root());
    // The search before this one had filled the global; a failed search must empty it and not
    // leave the old root standing.
    EXPECT_STREQ(g_project_root, "");
}

// No parent of releases/d0/d1 is a root itself. The checkout is reached only because src/current
// stands beside releases.
TEST_F(Discovery, ExecutableBelowReleasesFindsSrcCurrent) {
    const fs::path checkout = make_root(base() / "src/current");
    fs::create_directories(base() / "empty");
    fs::current_path(base() / "empty");
    exe_in(below(base() / "releases", 2));
    EXPECT_EQ(found(), checkout.string());
}

// Both roots can be found at first, so the first answer shows the order. Moving to an empty folder
// then takes away the working directory's root while APPIMAGE stays set, and the second answer
// comes from the executable's folder.
TEST_F(Discovery, WorkingDirectoryComesBeforeTheExecutablesFolder) {
    const fs::path by_cwd = make_root(base() / "by_cwd");
    const fs::path by_exe = make_root(base() / "by_exe");
    exe_in(below(by_exe, 3));
    fs::current_path(below(by_cwd, 1));
    EXPECT_EQ(found(), by_cwd.string());
    fs::create_directories(base() / "empty");
    fs::current_path(base() / "empty");
    EXPECT_EQ(found(), by_exe.string());
}

TEST_F(Discovery, RootsWritableByOthersAreRefusedAndTheSearchGoesOn) {
    struct Case {
        const char *what;
        bool folder_open, script_open;
    };
    // Each case opens one thing only, so the folder's mode and the script's mode are each shown to
    // be enough for a refusal.
    for (const Case &c : {Case{"folder", true, false}, Case{"script", false, true}}) {
        SCOPED_TRACE(c.what);
        const fs::path real = make_root(base() / (std::string("real_") + c.what));
        // The planted root lies inside the real one: the walk from planted/d0 meets planted first
        // and must go on through shared to reach real.
        const fs::path planted = real / "shared" / c.what;
        write_file(planted / "game.toml", "");
        // A script of its own (not the link), so its mode is the candidate's.
        write_file(planted / "tolvane/tolvane_cli.py", "print('planted')\n");
        // The modes are set with chmod after the files are made, because the umask would strip the
        // write bits from a mode given at creation.
        if (c.folder_open) chmod(planted.c_str(), 0777);
        if (c.script_open) chmod((planted / "tolvane/tolvane_cli.py").c_str(), 0666);
        fs::current_path(below(planted, 1));
        // Capturing starts before the search, since the warning is printed during it, and ends
        // before the checks so that their own messages are not swallowed.
        testing::internal::CaptureStderr();
        EXPECT_EQ(found(), real.string());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("tolvane-codegen: ignoring project root " + planted.string() +
                           " (not owned by you, or writable by others)"),
                  std::string::npos)
            << err;
        EXPECT_FALSE(project_root_is_trusted(planted.c_str()));
        EXPECT_TRUE(project_root_is_trusted(real.c_str()));
    }
    // The variable is the player's own choice: taken as it is.
    const fs::path open = make_root(base() / "open");
    // The same mode that got a planted folder refused above. The working directory is still below
    // the last planted root, so this answer can only come from the variable.
    chmod(open.c_str(), 0777);
    set_var("BRIMWALD___GATE_OF_OSTERMERE_PROJECT_ROOT", open.string());
    EXPECT_EQ(found(), open.string());
}

TEST(CodegenPaths, DirnameCopy) {
    struct Case {
        const char *path, *parent;
    };
    // Separators at the end go first, then the last name, then the separators before it: "/a/b//c"
    // loses "c" and both slashes. A backslash counts as a separator too. Where no folder is left,
    // as for "/name" or an empty path, the answer is ".".
    const Case cases[] = {
        {"/a/b/c/", "/a/b"}, {"/a/b//c", "/a/b"}, {"a\\b\\", "a"}, {"name", "."},
        {"/name", "."},      {"/", "."},          {"", "."},       {"x/y", "x"},
    };
    for (const Case &c : cases) {
        // Starts with other text, so a call that reports success without writing is caught.
        char out[64] = "junk";
        EXPECT_TRUE(dirname_copy(out, sizeof out, c.path)) << c.path;
        EXPECT_STREQ(out, c.parent) << c.path;
    }
    // Four bytes hold "abc" and its terminator exactly; "/long" would need six and must be
    // refused, not cut short.
    char tiny[4];
    EXPECT_FALSE(dirname_copy(tiny, sizeof tiny, "/long/x"));
    EXPECT_TRUE(dirname_copy(tiny, sizeof tiny, "abc/x"));
    EXPECT_STREQ(tiny, "abc");
}

TEST(CodegenPaths, JoinPath) {
    struct Case {
        const char *dir, *name, *joined;
    };
    // A separator is added only where the folder does not end in one of either kind. An empty
    // folder gives the bare name, since "/b" would be a different, absolute path.
    const Case cases[] = {
        {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"c:\\x\\", "y", "c:\\x\\y"}, {"", "b", "b"},
    };
    for (const Case &c : cases) {
        char out[64];
        EXPECT_TRUE(join_path(out, sizeof out, c.dir, c.name));
        EXPECT_STREQ(out, c.joined);
    }
    // "/a/b" with its terminator fills the five bytes; "/a/bc" needs six.
    char tiny[5];
    EXPECT_FALSE(join_path(tiny, sizeof tiny, "/a", "bc"));
    EXPECT_TRUE(join_path(tiny, sizeof tiny, "/a", "b"));
}

// Adds nothing to Discovery; it gives the interpreter, build path and source tests a suite name of
// their own.
class Tools : public Discovery {};

// All the sources are set up at once, then the winner is taken away step by step, so each answer
// shows which source comes next.
TEST_F(Tools, InterpreterOrder) {
    const fs::path quensel = base() / "q/python", plain = base() / "p/python";
    // Empty files without an execute bit are enough for the two variables and for the pack's
    // interpreter; the two on PATH are made executable.
    write_file(quensel, "");
    write_file(plain, "");
    const fs::path pack = fake_pack(base() / "pack");
    write_file(pack / "python/bin/python3", "");
    // A PATH of our own: python3 and python as executables.
    const fs::path path_dir = base() / "path";
    write_file(path_dir / "python3", "#!/bin/sh\n");
    write_file(path_dir / "python", "#!/bin/sh\n");
    chmod((path_dir / "python3").c_str(), 0755);
    chmod((path_dir / "python").c_str(), 0755);
    // Replaces PATH whole, so an interpreter installed on the machine cannot answer in place of
    // these two.
    set_var("PATH", path_dir.string());
    set_var("QUENSEL_PYTHON", quensel.string());
    set_var("PYTHON", plain.string());
    set_var("QUENSEL_TOOLCHAIN_DIR", pack.string());

    // Changes the process environment only; the host goes on seeing the old value until
    // codegen_env_capture() is called.
    auto drop = [](const char *var) { unsetenv(var); };
    EXPECT_TRUE(find_python());
    EXPECT_EQ(std::string(g_python), quensel.string());
    drop("QUENSEL_PYTHON");
    codegen_env_capture();
    EXPECT_TRUE(find_python());
    EXPECT_EQ(std::string(g_python), plain.string());
    drop("PYTHON");
    codegen_env_capture();
    EXPECT_TRUE(find_python());
    EXPECT_EQ(std::string(g_python), (pack / "python/bin/python3").string());
    drop("QUENSEL_TOOLCHAIN_DIR");
    codegen_env_capture();
    // The pack's bin folder is kept in this global apart from the variable, so it is emptied too
    // before the search on PATH.
    g_toolchain_bin[0] = '\0';
    EXPECT_TRUE(find_python());
    EXPECT_STREQ(g_python, "python3");  // bare, as found on PATH
    // No new capture is needed: PATH keeps its value, and only the folder's contents change.
    fs::remove(path_dir / "python3");
    EXPECT_TRUE(find_python());
    EXPECT_STREQ(g_python, "python");
    fs::remove(path_dir / "python");
    EXPECT_FALSE(find_python());
    // The name found by the last successful search must not stay behind.
    EXPECT_STREQ(g_python, "");
}

TEST_F(Tools, BuildPaths) {
    const fs::path root = make_root(base() / "root");
    // Sets the root directly, without a search, so the test rests on the build path rules alone.
    codegen_copy(g_project_root, sizeof g_project_root, root.c_str());
    // Nothing exists: the preferred name.
    EXPECT_TRUE(resolve_build_paths());
    EXPECT_EQ(std::string(g_build_dir), (root / "build-release").string());
    EXPECT_EQ(std::string(g_exe_path), (root / "build-release/Brimwald___Gate_of_Ostermere").string());
    // The first existing of the four.
    fs::create_directories(root / "build-ci");
    // The folders are made from the lowest rank up: build-ci, then build, then build-release. Each
    // new one must displace the one before it.
    EXPECT_TRUE(resolve_build_paths());
    EXPECT_EQ(std::string(g_build_dir), (root / "build-ci").string());
    fs::create_directories(root / "build");
    EXPECT_TRUE(resolve_build_paths());
    EXPECT_EQ(std::string(g_build_dir), (root / "build").string());
    fs::create_directories(root / "build-release");
    EXPECT_TRUE(resolve_build_paths());
    EXPECT_EQ(std::string(g_build_dir), (root / "build-release").string());
    // The name file's first line, trailing blanks and CR LF removed.
    write_file(root / "build-release/tolvane_exe_name-psx-runtime.txt", "Renamed_Game \t\r\nsecond\n");
    // The first line is "Renamed_Game", a blank, a tab and CR; all three are trimmed from the end,
    // and "second" is never part of the name.
    EXPECT_TRUE(resolve_build_paths());
    EXPECT_EQ(std::string(g_exe_path), (root / "build-release/Renamed_Game").string());
    // Nothing is left of this line after trimming, and an empty name falls back to the built-in
    // one.
    write_file(root / "build-release/tolvane_exe_name-psx-runtime.txt", " \r\n");
    EXPECT_TRUE(resolve_build_paths());
    EXPECT_EQ(std::string(g_exe_path), (root / "build-release/Brimwald___Gate_of_Ostermere").string());
    // The variable wins, existing or not.
    set_var("BRIMWALD___GATE_OF_OSTERMERE_BUILD_DIR", (base() / "elsewhere").string());
    // build-release still exists here, yet the folder that was never made is chosen.
    EXPECT_TRUE(resolve_build_paths());
    EXPECT_EQ(std::string(g_build_dir), (base() / "elsewhere").string());
}

TEST_F(Tools, SourcesAndBiosBackends) {
    const fs::path root = make_root(base() / "root");
    codegen_copy(g_project_root, sizeof g_project_root, root.c_str());
    const fs::path gen = root / "tolvane/generated";
    struct Case {
        const char *what;
        const char *full;      // the unit "_full.c" made, or null
        const char *dispatch;  // the dispatch file's text, or null
        bool missing;
    };
    // A backend counts only when its "_full.c" unit and its dispatch file are both there and the
    // dispatch file names the symbol with that same backend's prefix.
    const Case cases[] = {
        {"nothing", nullptr, nullptr, true},
        {"OpenBIOS with its symbol", "OpenBIOS", "a\nint OpenBIOS_psx_bios_backend;\n", false},
        {"OpenBIOS without its symbol", "OpenBIOS", "int OpenBIOS_other;\n", true},
        {"dispatch without the unit", nullptr, "int OpenBIOS_psx_bios_backend;\n", true},
        {"SCPH1001 with its symbol", "SCPH1001", "int SCPH1001_psx_bios_backend;\n", false},
        {"another backend's symbol", "SCPH1001", "int OpenBIOS_psx_bios_backend;\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from an empty folder, or a backend from the case before would still
        // count.
        fs::remove_all(gen);
        fs::create_directories(gen);
        const std::string name = c.full ? c.full : "OpenBIOS";
        if (c.full) write_file(gen / (name + "_full.c"), "");
        if (c.dispatch) write_file(gen / (name + "_dispatch.c"), c.dispatch);
        EXPECT_EQ(bios_backends_missing(), c.missing ? 1 : 0);
    }
    // The game dispatch file decides first.
    fs::remove_all(gen);
    // The BIOS backend is complete here, so the answer 1 comes from the game dispatch file alone.
    make_sources(root, false, true);
    EXPECT_EQ(codegen_sources_missing("generated/SLUS_907.13_dispatch.c"), 1);
    EXPECT_EQ(tolvane_codegen_host_sources_missing(kCodegenConfig), 1);
    make_sources(root, true, true);
    EXPECT_EQ(tolvane_codegen_host_sources_missing(kCodegenConfig), 0);
    // Writes the OpenBIOS dispatch file again without its symbol: the game file is present now,
    // and the backend is what is missing.
    make_sources(root, true, false);
    EXPECT_EQ(tolvane_codegen_host_sources_missing(kCodegenConfig), 1);
    // Without entries 9 and 10 the question is not asked.
    const char *bare[CODEGEN_CONFIG_ENTRIES] = {};
    // The root still lacks its backend, so the 0 comes from the bare table and not from the files.
    EXPECT_EQ(tolvane_codegen_host_sources_missing(bare), 0);
}

}  // namespace
