// The game.toml phase as a process: the program's own main with doubles of
// the phases after the worker's join (host-gameconfig-probe; the launcher
// is skipped), started through a link in a
// scratch tree, so the folder it runs from is the link's: which game.toml
// it takes, and how a bad one ends the start-up.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config_loader.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

struct Process {
    int status = -1;  // exit status, -1 when it did not exit
    std::string out, err;
};

const std::string kEntered = "tolvane: main() entered\n";
const std::string kBuiltInTitle = "Brimwald - Gate of Ostermere";

std::string game_toml(const std::string &title) {
    return "[game]\nname = \"Brimwald - Gate of Ostermere\"\nid = \"SLUS_907.13\"\nexe = \"GAME.EXE\"\n"
           "load_address = \"0x80010000\"\nentry_pc = \"0x80010000\"\ntext_size = \"0x1000\"\n"
           "stack_base = \"0x801FFFF0\"\n\n[recompiler]\nseeds = \"seeds.toml\"\n\n[runtime]\nwindow_title = \"" +
           title + "\"\n";
}

class GameTomlProcess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }

    fs::path at(const std::string &rel) const { return fs::path(dir_.path()) / rel; }
    fs::path file(const std::string &rel, const std::string &text) const {
        const fs::path p = at(rel);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // The probe as the program rel (a link), its folders made first.
    fs::path program(const std::string &rel) const {
        const fs::path p = at(rel);
        fs::create_directories(p.parent_path());
        std::error_code ec;
        fs::create_symlink(PSX_PROBE_PATH, p, ec);
        EXPECT_FALSE(ec) << ec.message();
        return p;
    }
    // Runs prog with args (shell words) from the folder cwd.
    Process run(const fs::path &prog, const std::string &cwd, const std::string &args = "") const {
        const fs::path work = at(cwd);
        fs::create_directories(work);
        const std::string cmd = "cd " + shell_word(work) +
                                "&& env -u PSX_HEADLESS -u PSX_LAUNCHER_BOOT_TIMING -u PSX_IDLE_SKIP -u APPIMAGE PSX_NO_LAUNCHER= " +
                                shell_word(prog) + args + " >" + shell_word(at("out.txt")) + " 2>" +
                                shell_word(at("err.txt"));
        const int st = std::system(cmd.c_str());
        Process p;
        p.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        p.out = dir_.read("out.txt");
        p.err = dir_.read("err.txt");
        return p;
    }

private:
    ScratchDir dir_{"host_gameconfig_run"};
};

// What the configuration reader says of the file.
std::string reader_error(const fs::path &path) {
    try {
        TolvaneV4::load_game_config(path);
    } catch (const std::exception &e) {
        return e.what();
    }
    return "<accepted>";
}

std::string taken(const fs::path &config, const std::string &title) {
    return "probe: config=" + config.string() + " title=" + title + "\n";
}

TEST_F(GameTomlProcess, TheFileBesideTheProgramWinsOverTheWorkingFolders) {
    const fs::path prog = program("bin/program");
    const fs::path beside = file("bin/game.toml", game_toml("Beside"));
    file("work/game.toml", game_toml("Working"));
    Process p = run(prog, "work");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, kEntered + taken(beside, "Beside"));
    EXPECT_NE(p.out.find("tolvane: loaded game config " + beside.string() +
                         " (Brimwald - Gate of Ostermere, SLUS_907.13)\n"),
              std::string::npos)
        << p.out;
}

TEST_F(GameTomlProcess, AFileAboveTheProgramCountsOnlyWithinItsProject) {
    // proj is the project (it holds .git); its game.toml is the build's.
    const fs::path prog = program("proj/build/bin/program");
    fs::create_directories(at("proj/.git"));
    const fs::path within = file("proj/game.toml", game_toml("Project"));
    EXPECT_EQ(run(prog, "").err, kEntered + taken(within, "Project"));

    // Above the project root nothing counts, though the working folder
    // holds one: the program runs without a game.toml.
    fs::remove(within);
    file("game.toml", game_toml("Above"));
    Process p = run(prog, "");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, kEntered + taken("", kBuiltInTitle));
    EXPECT_EQ(p.out, "");
}

TEST_F(GameTomlProcess, WithoutAProjectOnlyTheProgramsFolderIsLookedIn) {
    const fs::path prog = program("bin/program");
    file("game.toml", game_toml("Above"));
    Process p = run(prog, "bin");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, kEntered + taken("", kBuiltInTitle));
    EXPECT_EQ(p.out, "");
}

TEST_F(GameTomlProcess, ARelativeGamePathIsLookedForAsGivenThenBesideTheProgram) {
    const fs::path prog = program("bin/program");
    const fs::path beside = file("bin/configs/game.toml", game_toml("Named"));
    EXPECT_EQ(run(prog, "work", " --game configs/game.toml").err, kEntered + taken(beside, "Named"));
    const fs::path here = file("work/configs/game.toml", game_toml("Here"));
    EXPECT_EQ(run(prog, "work", " --game configs/game.toml").err, kEntered + taken(here, "Here"));
}

// A bad game.toml ends the start-up with exit code 1 and one line: the
// path as given, then the configuration reader's own text.
TEST_F(GameTomlProcess, AGameTomlThatCannotBeLoadedEndsTheStartUp) {
    const fs::path prog = program("bin/program");
    const fs::path syntax = file("bad/syntax.toml", game_toml("Bad") + "[video\nrenderer = \"software\"\n");
    const fs::path range = file("bad/range.toml", game_toml("Bad") + "\n[video]\nsupersampling = 99\n");
    const struct {
        std::string given;   // --game
        fs::path resolved;   // what the reader is handed
    } cases[] = {
        {syntax.string(), syntax},
        {range.string(), range},
        {"nowhere/game.toml", at("work/nowhere/game.toml")},
    };
    for (const auto &c : cases) {
        const std::string error = reader_error(c.resolved);
        ASSERT_NE(error, "<accepted>") << c.given;
        Process p = run(prog, "work", " --game " + shell_word(c.given));
        EXPECT_EQ(p.status, 1) << c.given;
        EXPECT_EQ(p.err, kEntered + "tolvane: failed to load --game " + c.given + ": " + error + "\n");
        EXPECT_EQ(p.out, "") << c.given;
    }
    EXPECT_NE(reader_error(range).find("[video] supersampling out of range (1..32): 99"), std::string::npos);
    const fs::path nowhere = at("work/nowhere/game.toml");
    EXPECT_EQ(reader_error(nowhere), "game config not found: " + nowhere.string());
}

}  // namespace
