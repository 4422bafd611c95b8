// The program end to end, headless, with our BIOS and the sum1to1000 disc,
// reached through a link in a scratch folder that holds a game.toml with
// the game id the package targets and the xdelta3 link: its "mods" folder
// holds a package whose derived disc changes the boot executable's loop
// bound from 1000 to 100. The program mounts the derived disc from its
// cache; the headless runner boots that image and the guest prints 5050
// (1 + ... + 100) where the stock disc prints 500500. With an unreadable
// state file the program goes on without mods and mounts the stock disc.
#include <csignal>
#include <sstream>

#include <gtest/gtest.h>

#include "commit_world.h"
#include "tests/host-bringup/bringup_process.h"

using namespace commit_world;

namespace {

const std::string kGame = "TOLV-00077";

std::string kit_bios() { return std::string(PSX_GUEST_DIR) + "/kit_bios.bin"; }

// A scratch folder with the program's link, the decoder's link and a
// game.toml for the disc.
void lay_out(const ScratchDir &dir) {
    std::filesystem::create_symlink(PSX_PROGRAM_PATH, dir.file("program"));
    std::filesystem::create_symlink(PSX_XDELTA3, dir.file("xdelta3"));
    write_text(dir.file("game.toml"), "[game]\nname = \"sum1to1000\"\nid = " + quoted(kGame) + "\nexe = " +
                                          quoted(std::string(PSX_GUEST_DIR) + "/sum1to1000.exe") + "\ndiscs = [" +
                                          quoted(stock_cue()) +
                                          "]\n\n[recompiler]\nseeds = \"none\"\nout_dir = \"generated\"\n");
}

// The program's start-up up to the BIOS load, then stopped.
bringup::Outcome start_up(const ScratchDir &dir) {
    unsetenv("TOLVANE_XDELTA3");
    bringup::Child child(dir, dir.file("program"),
                         " --headless --game game.toml --bios " + shell_word(kit_bios()) + "--disc " +
                             shell_word(stock_cue()));
    EXPECT_TRUE(child.started());
    EXPECT_TRUE(child.wait_for_output("tolvane runtime: loading BIOS from", 120)) << dir.read("err.txt");
    return child.stop(SIGKILL, 10);
}

std::vector<std::string> tty_lines(const std::string &output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("tty: ", 0) == 0) lines.push_back(line.substr(5));
    return lines;
}

}  // namespace

TEST(ModProgram, BootsTheDerivedDiscFromThePrivateCache) {
    ScratchDir dir("mod_commit_program");
    ASSERT_TRUE(dir.ok());
    lay_out(dir);
    ModsRoot mods(dir);
    const DerivedDisc d = make_derived(dir, mods, kLoopBoundRaw, std::string("\x64\x00", 2));
    add_derived_package(mods, kGame, d);
    mods.state({"derived.pkg"});

    const bringup::Outcome r = start_up(dir);
    const std::vector<std::string> cached = mods.cache_files();
    ASSERT_EQ(cached.size(), 1u) << r.out << r.err;
    const std::string cache = (mods.root() / "cache" / cached[0]).string();
    const std::string built = "tolvane: building derived disc for derived.pkg...\ntolvane: cached derived disc ";
    EXPECT_NE(r.out.find(built + cache + "\n"), std::string::npos)
        << r.out;
    const size_t mount = r.out.find("tolvane: stock disc remains ");
    ASSERT_NE(mount, std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.substr(mount, r.out.find('\n', mount) - mount + 1),
              "tolvane: stock disc remains " + stock_cue() + "; mounting private mod cache " + cache + "\n");
    EXPECT_EQ(hashlib(cache), d.output_sha);

    // The image the program mounted, booted to its line, and the stock disc.
    const std::string until = "--until-tty '5050\n' --frames 900 --bios " + shell_word(kit_bios());
    const ToolRun derived = run_tool(PSX_HEADLESS, "--disc " + shell_word(cache) + until);
    EXPECT_EQ(tty_lines(derived.output), std::vector<std::string>{"5050"}) << derived.output;
    const ToolRun stock = run_tool(PSX_HEADLESS, "--disc " + shell_word(stock_cue()) + "--until-tty '500500\n' " +
                                                     "--frames 900 --bios " + shell_word(kit_bios()));
    EXPECT_EQ(tty_lines(stock.output), std::vector<std::string>{"500500"}) << stock.output;
}

TEST(ModProgram, AnUnreadableStateFileBootsTheStockDisc) {
    ScratchDir dir("mod_commit_program");
    ASSERT_TRUE(dir.ok());
    lay_out(dir);
    ModsRoot mods(dir);
    const DerivedDisc d = make_derived(dir, mods, kLoopBoundRaw, std::string("\x64\x00", 2));
    add_derived_package(mods, kGame, d);
    write_text(mods.root() / "state.toml", "format_version = 3\n");

    const bringup::Outcome r = start_up(dir);
    EXPECT_NE(r.err.find("tolvane: mods unavailable: " + (mods.root() / "state.toml").string() +
                         ": unsupported state format_version\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("mounting private mod cache"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tolvane runtime: loading BIOS from " + kit_bios()), std::string::npos) << r.out;
    EXPECT_TRUE(mods.cache_files().empty());
}
