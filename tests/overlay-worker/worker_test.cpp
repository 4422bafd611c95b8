// The start-up overlay preparation in temporary trees: where the capture
// file goes (the environment, environment files and their search, the
// capture root, a folder that cannot be made), the environment's compile
// switches, the blocklist's line, the tcc tier without a toolchain, the
// environment files' safe form, and the built-in compile command run
// through /bin/sh against a fake compile script that records its
// arguments. Each test is a process of its own (CTest).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "host/host_neighbours.h"
#include "overlays/autocompile.h"
#include "overlays/overlay_worker.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs overlay_worker_main on small folder trees and judges it by its captured output, the folders
// it makes and whether autocompile ends up configured. Worker::SetUp clears the settings and
// builds the tree; a test then writes files or sets variables, calls run once and looks at out,
// err and capture(). Command replaces the executable's folder and adds a toolchain with a fake
// python3, so that the compile command can be executed and its arguments compared. There run must
// come first, because build_overlay_compile_command receives only the flavour and takes its paths
// from what the worker has set up.
void write(const fs::path &path, const std::string &text, mode_t mode = 0644) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk, and a
    // script can be executed, before the mode is set.
    std::ofstream(path) << text;
    // The umask does not limit chmod. Under a umask of 022 a mode given at creation would lose the
    // group write bit that the 0664 test depends on.
    chmod(path.c_str(), mode);
}

// A file that cannot be opened gives an empty string, which a caller sees as no recorded text.
std::string slurp(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Removed before and after each test, so that a value from the developer's own shell cannot decide
// where the capture goes or which tier is chosen.
const char *kVars[] = {"PSX_OVERLAY_CAPTURES",      "PSX_OVERLAY_CAPTURE_ROOT", "PSX_OVERLAY_AUTOCOMPILE_CMD",
                       "PSX_OVERLAY_AUTOCOMPILE_OFF", "PSX_OVERLAY_AUTOCOMPILE_CWD", "PSX_OVERLAY_BACKEND",
                       "APPIMAGE"};

// A tree: <scratch>/project (the project root) and <scratch>/bin/<exe>
// (the executable's folder, with the loader's cache beside it).
class Worker : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        chmod(dir.path().c_str(), 0755);
        for (const char *v : kVars) unsetenv(v);
        fs::create_directories(project());
        // bin() is virtual and is called from SetUp, not from a constructor, so Command's override
        // already applies here.
        fs::create_directories(bin());
        exe = (bin() / "program").string();
        // The entry points into exe's own buffer, so exe must not be changed after this; the null
        // ends the list as in main's argv. No file is created at that path, only its folder.
        argv_storage = {exe.data(), nullptr};
    }
    void TearDown() override {
        for (const char *v : kVars) unsetenv(v);
    }
    fs::path project() const { return fs::path(dir.path()) / "project"; }
    // Virtual so that Command can move the executable's folder and with it the toolchain, the
    // cache and the default capture path.
    virtual fs::path bin() const { return fs::path(dir.path()) / "bin"; }

    // The worker's run; its standard output and error.
    void run(const std::vector<uint32_t> &block = {}, const std::string &backend = "",
             const std::string &gcc_cmd = "", const std::string &tcc_cmd = "", bool history = false,
             const std::string &persist = "") {
        // Both captures must be ended by their Get calls below, as GoogleTest allows one active
        // capture per stream. An ASSERT between them would leave the streams redirected.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        char **argv = argv_storage.data();
        // The two flags say whether a command was given and are derived from the strings, so an
        // empty command always counts as not set.
        overlay_worker_main(argv, project(), "GAME-0001", history, persist, 0x1234u, block, backend,
                            (project() / "game.toml").string(), gcc_cmd, !gcc_cmd.empty(), tcc_cmd,
                            !tcc_cmd.empty());
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
    }
    // The capture path the worker announced.
    std::string capture() const {
        // Cuts the path out between the tag and the history suffix: from "... store = /t/a.json (+
        // .d history)" it returns "/t/a.json". Without the tag it returns an empty string, which
        // matches no path expected here.
        const std::string tag = "tolvane: additive overlay capture store = ";
        const size_t at = out.find(tag);
        if (at == std::string::npos) return "";
        return out.substr(at + tag.size(), out.find(" (+ .d history)", at) - at - tag.size());
    }

    ScratchDir dir{"overlay_worker"};
    std::string exe;
    std::vector<char *> argv_storage;
    std::string out, err;
};

TEST_F(Worker, WithoutSettingsTheCaptureLiesBesideTheExecutable) {
    run();
    EXPECT_EQ(capture(), (bin() / "overlay_captures.json").string());
    // No toolchain and no command: the tcc tier, reporting the missing toolchain.
    EXPECT_NE(out.find("tolvane: tcc tier active but no bundled toolchain at " + (bin() / "overlay_toolchain").string() +
                       " (overlay gaps -> interpreter)\n"),
              std::string::npos)
        << out;
    // No command and no toolchain leave nothing to compile with, so autocompile must stay
    // unconfigured even though a tier was announced.
    EXPECT_EQ(autocompile_configured(), 0);
    EXPECT_EQ(out.find("overlay autocompile enabled"), std::string::npos);
}

// A relative value from the environment itself is resolved against the project root, unlike one
// from an environment file. The worker must also make the missing caps folder.
TEST_F(Worker, ARelativeCapturesSettingLiesUnderTheProjectRoot) {
    setenv("PSX_OVERLAY_CAPTURES", "caps/run.json", 1);
    run();
    EXPECT_EQ(capture(), (project() / "caps" / "run.json").string());
    EXPECT_TRUE(fs::is_directory(project() / "caps"));
}

TEST_F(Worker, TheSameValueInAnEnvironmentFileLiesUnderThatFilesFolder) {
    // The project root's files set other keys only: the search goes on to
    // the executable's folder.
    write(project() / ".tolvane.env", "# nothing here\nOTHER=1\n");
    write(project() / ".env", "PSX_OVERLAY_BACKEND=gcc\n");
    // The spaces around the key and the value and the double quotes must be stripped: the path
    // becomes caps/run.json under bin, not under the project root.
    write(bin() / ".tolvane.env", "  PSX_OVERLAY_CAPTURES = \"caps/run.json\"  \n");
    run();
    EXPECT_EQ(capture(), (bin() / "caps" / "run.json").string());
}

TEST_F(Worker, AnEnvironmentFileUpTheTreeIsFound) {
    // The file lies in the parent of both project and bin, so only a search that climbs can find
    // it. The relative root store is taken from that parent, and the game's id and the file name
    // are appended.
    write(fs::path(dir.path()) / ".tolvane.env", "PSX_OVERLAY_CAPTURE_ROOT='store'\n");
    run();
    EXPECT_EQ(capture(), (fs::path(dir.path()) / "store" / "GAME-0001" / "overlay_captures.json").string());
}

TEST_F(Worker, AGroupWritableEnvironmentFileIsSkippedWithItsLine) {
    const fs::path bad = project() / ".tolvane.env";
    // Mode 0664 lets the group write, which is enough for the file to be refused. The search must
    // then go on to the file in bin, so good.json rather than bad.json shows that the refused
    // value was not used.
    write(bad, "PSX_OVERLAY_CAPTURES=bad.json\n", 0664);
    write(bin() / ".tolvane.env", "PSX_OVERLAY_CAPTURES=good.json\n");
    run();
    EXPECT_NE(err.find("tolvane: ignoring environment file " + bad.string() +
                       " (not owned by you, or writable by others)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(capture(), (bin() / "good.json").string());
}

TEST_F(Worker, TheCaptureRootHoldsTheGamesFolderAndItIsMade) {
    const fs::path root = fs::path(dir.path()) / "captures";
    // The root is absolute here and is used as it stands; the game's folder below it is named by
    // the id that run passes, GAME-0001.
    setenv("PSX_OVERLAY_CAPTURE_ROOT", root.c_str(), 1);
    run();
    EXPECT_EQ(capture(), (root / "GAME-0001" / "overlay_captures.json").string());
    EXPECT_TRUE(fs::is_directory(root / "GAME-0001"));
}

TEST_F(Worker, AFolderThatCannotBeMadeFallsBackBesideTheExecutable) {
    write(fs::path(dir.path()) / "plain", "a file, not a folder\n");
    // A path component that is a regular file makes creating the folder fail whoever runs the
    // test, even root, which a folder without write permission would not.
    const fs::path below = fs::path(dir.path()) / "plain" / "caps";
    setenv("PSX_OVERLAY_CAPTURES", (below / "run.json").c_str(), 1);
    run();
    // The match stops after the colon because the reason that follows is the system's own error
    // text.
    EXPECT_NE(err.find("tolvane: cannot create overlay capture store " + below.string() + ": "), std::string::npos)
        << err;
    EXPECT_EQ(capture(), (bin() / "overlay_captures.json").string());
}

// The switch is read by its value, not by its mere presence: 0 leaves autocompile on. The command
// "true" is enough to configure it without any toolchain.
TEST_F(Worker, AutocompileOffZeroKeepsItOneDisablesItEvenWithACommand) {
    setenv("PSX_OVERLAY_AUTOCOMPILE_CMD", "true", 1);
    setenv("PSX_OVERLAY_AUTOCOMPILE_OFF", "0", 1);
    run();
    EXPECT_NE(out.find("tolvane: overlay autocompile command overridden by environment\n"), std::string::npos);
    EXPECT_NE(out.find("tolvane: overlay autocompile enabled ("), std::string::npos) << out;
    EXPECT_EQ(autocompile_configured(), 1);
}

TEST_F(Worker, AutocompileOffOneDisablesIt) {
    // The command is set here too, so the switch alone must account for autocompile being off.
    setenv("PSX_OVERLAY_AUTOCOMPILE_CMD", "true", 1);
    setenv("PSX_OVERLAY_AUTOCOMPILE_OFF", "1", 1);
    run();
    EXPECT_NE(out.find("tolvane: overlay autocompile disabled by environment\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("overlay autocompile enabled"), std::string::npos);
    EXPECT_EQ(autocompile_configured(), 0);
}

TEST_F(Worker, TheBlocklistLineCountsOneEntry) {
    // One address must give the singular "entry"; the next test pins the plural.
    run({0x80100000u});
    EXPECT_NE(out.find("tolvane: overlay native blocklist seeded with 1 entry\n"), std::string::npos) << out;
}

TEST_F(Worker, TheBlocklistLineCountsTwoEntries) {
    run({0x80100000u, 0x80100010u});
    EXPECT_NE(out.find("tolvane: overlay native blocklist seeded with 2 entries\n"), std::string::npos) << out;
}

TEST_F(Worker, TheImmutableFolderIsMadeUnderTheProjectRootWithHistoryOn) {
    // The empty strings are the backend and the two compile commands; the last two arguments turn
    // the history on and name its folder, which is relative and so belongs under the project root.
    run({}, "", "", "", true, "captures/kept");
    EXPECT_TRUE(fs::is_directory(project() / "captures" / "kept"));
}

// ------------------------------------------------------ the built-in command

// An executable folder whose path holds a space and a single quote, with a
// toolchain whose python3 is a script recording its arguments one a line.
class Command : public Worker {
protected:
    // Both characters test the command's quoting: a bare space would split a path into two
    // arguments, and a bare single quote would end a quoted path early.
    fs::path bin() const override { return fs::path(dir.path()) / "my bin's tools"; }
    void SetUp() override {
        // The base must run first: it clears the variables and makes the tree that the toolchain
        // is written into.
        Worker::SetUp();
        tc = bin() / "overlay_toolchain";
        // Kept outside bin(), because the fake script puts this path between plain single quotes
        // and the quote in that folder's name would break it.
        record = fs::path(dir.path()) / "args.txt";
        // Printing one argument a line makes a wrongly split path show up as an extra line. The
        // redirection truncates the file, so it holds the latest command's arguments only.
        write(tc / "python" / "bin" / "python3",
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() + "'\n", 0755);
        // An empty file is enough: the fake python3 records the script's path as its first
        // argument and does not run it.
        write(tc / "compile_overlays.py", "");
        fs::create_directories(tc / "tcc");
        compiler = fs::path(dir.path()) / "cc dir" / "gcc";
        write(compiler, "#!/bin/sh\n", 0755);
        // The trailing space, carriage return and newline must be trimmed from the note, while the
        // space inside "cc dir" belongs to the path and must survive.
        write(tc / "compiler.txt", compiler.string() + " \r\n");
    }
    // Runs the command for one flavour and returns the arguments that reached the fake python3.
    // The record is read after the shell has finished, and a nonzero status is reported together
    // with the command.
    std::vector<std::string> run_command(const std::string &flavour) {
        const std::string cmd = build_overlay_compile_command(flavour);
        // std::system already starts a shell, so the command is quoted once more to reach the
        // inner /bin/sh as a single word.
        EXPECT_EQ(std::system(("/bin/sh -c " + quote(cmd)).c_str()), 0) << cmd;
        std::vector<std::string> args;
        std::istringstream in(slurp(record));
        for (std::string line; std::getline(in, line);) args.push_back(line);
        return args;
    }
    static std::string quote(const std::string &s) {
        std::string q = "'";
        // A single quote cannot be escaped inside single quotes, so the string is closed, an
        // escaped quote added and the string opened again: a'b becomes 'a'\''b'.
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }
    fs::path tc, record, compiler;
};

TEST_F(Command, EveryPathReachesTheScriptAsOneArgument) {
    run();
    EXPECT_NE(out.find("tolvane: gcc tier using bundled toolchain (" + tc.string() + ") with "), std::string::npos)
        << out;
    const std::string cap = (bin() / "overlay_captures.json").string();
    // The arguments both flavours share, in order. The list ends with --compiler, so each
    // flavour's own tail must start with its name.
    const std::vector<std::string> common = {(tc / "compile_overlays.py").string(),
                                             "--captures",
                                             cap,
                                             "--game-toml",
                                             (project() / "game.toml").string(),
                                             "--recompiler",
                                             (tc / "tolvane-game").string(),
                                             "--runtime-include",
                                             (tc / "include").string(),
                                             "--project-root",
                                             tc.string(),
                                             "--out-dir",
                                             (bin() / "cache").string(),
                                             "--cps",
                                             "--compiler"};
    std::vector<std::string> gcc = common;
    gcc.insert(gcc.end(), {"gcc", "--gcc", compiler.string()});
    // Whole lists are compared, so a missing, extra or reordered argument fails as well as a split
    // path.
    EXPECT_EQ(run_command("gcc"), gcc);
    std::vector<std::string> tcc = common;
    tcc.insert(tcc.end(), {"tcc", "--tcc", (tc / "tcc" / "tcc").string()});
    EXPECT_EQ(run_command("tcc"), tcc);
}

TEST_F(Command, WithoutCompilerNoteGccNamesNoCompiler) {
    // Removed before run, so that the worker starts without the note; the command must then end at
    // the compiler's name, with no --gcc option after it.
    fs::remove(tc / "compiler.txt");
    run();
    const std::vector<std::string> args = run_command("gcc");
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[args.size() - 2], "--compiler");
    EXPECT_EQ(args.back(), "gcc");
}

TEST_F(Command, TheTccBackendUsesTheBundledToolchain) {
    // run passes an empty backend, so the choice of tcc can only come from this variable, although
    // the toolchain holds a gcc note too.
    setenv("PSX_OVERLAY_BACKEND", "tcc", 1);
    run();
    EXPECT_NE(out.find("tolvane: tcc tier using bundled toolchain (" + tc.string() + ")\n"), std::string::npos) << out;
    EXPECT_NE(out.find("tolvane: overlay autocompile enabled (tcc); cache=" + (bin() / "cache").string() +
                       "; captures=" + (bin() / "overlay_captures.json").string() + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(autocompile_configured(), 1);
}

} // namespace
