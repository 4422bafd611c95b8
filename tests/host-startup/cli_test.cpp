// The command line: the option table, the path re-joining, the positional
// BIOS argument, the netplay options and PSX_HEADLESS, over argument
// vectors read in a scratch tree.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "host/startup_cli.h"
#include "startup_tree.h"

namespace {

// The argument vector of one reading; the texts live as long as it does.
struct Args {
    // The pointers are collected only after "prog" is inserted and words_ has its final size: an
    // insertion can move the strings, and a short text moves with its string object. The closing
    // null makes argv end as main's does. Copying an Args would leave the copy's argv_ pointing
    // into the source's words_.
    explicit Args(std::vector<std::string> words) : words_(std::move(words)) {
        words_.insert(words_.begin(), "prog");
        for (std::string &w : words_) argv_.push_back(w.data());
        argv_.push_back(nullptr);
    }
    // Counts words_, not argv_, so the closing null is left out: {"--bios"} gives 2, with "prog"
    // as word 0.
    int argc() const { return int(words_.size()); }
    char **argv() { return argv_.data(); }
    const char *word(int i) const { return words_[size_t(i)].c_str(); }

private:
    std::vector<std::string> words_;
    std::vector<char *> argv_;
};

// A reading as the start-up does it: defaults, room for argc joined paths.
void read_command_line(StartupValues &values, Args &args) {
    // The room must be there before the reading, which stores pointers into this list; growing it
    // midway would move the strings.
    values.keep_alive.reserve(size_t(args.argc()));
    // Defaults go in before the reading, because an option that is not given leaves its field
    // untouched. Filling them in afterwards would wipe what the arguments set.
    psx_netplay_config_defaults(&values.netplay);
    startup_cli_read(values, args.argc(), args.argv());
}

// The member defaults describe a reading with no arguments, so a case names only what its words
// change and {} means nothing changes. Designated initializers must follow the declaration order,
// so a new field has to be placed with the cases that name its neighbours in mind.
struct Expect {
    const char *bios = "bios/OpenBIOS.BIN";
    bool chosen = false;
    // Null stands for an option that was not given; EXPECT_STREQ matches null only with null, so
    // an empty string would fail here.
    const char *game = nullptr;
    const char *disc = nullptr;
    const char *memcard = nullptr;
    // -1 means no renderer was chosen; 0 is a real choice, the software renderer.
    int renderer = -1;
    bool force_launcher = false;
    bool no_launcher = false;
    // Compared with the global g_headless, not with a field of StartupValues.
    int headless = 0;
    uint32_t netplay = 0;
    int32_t slot = 0;
    int32_t input_player = -1;
    int32_t delay = 2;
    uint32_t session = 1;
    std::string bind = "0.0.0.0:7877";
    std::string peer = "";
    // The whole stderr text of the reading, so the empty default also demands silence: an unknown
    // option or renderer name must print nothing.
    std::string err = "";
};

// One row of the table: args leaves out the program name, which Args adds, and files decides which
// joined paths exist when the words are read.
struct Case {
    const char *name;
    std::vector<std::string> files;    // made first; a trailing "/" makes a folder
    std::vector<std::string> args;
    const char *headless_env;          // PSX_HEADLESS, or null for unset
    Expect expect;
};

// Must stay above kCases: objects in one source file are initialised in order, and the table
// copies this text while it is being built.
const std::string k100(100, 'b');

// Path rows depend on what exists. With "a b/" and "a b c" made, the words a, b, c could stop at
// "a b", but the longer "a b c" is expected. With nothing made, "missing.cue" is taken as the
// single next word. A word that starts with two dashes ends the run even when the joined name
// exists. For netplay, an option with its value also sets enabled, while --net-slot as the last
// word does not.
const Case kCases[] = {
    {"bios as the last word is skipped", {}, {"--bios"}, nullptr, {}},
    {"an unknown renderer name is consumed", {}, {"--renderer", "directx", "--launcher"}, nullptr,
     {.force_launcher = true}},
    {"renderer names, the last one wins", {}, {"--renderer", "vulkan", "--renderer", "opengl"}, nullptr,
     {.renderer = 1}},
    {"software renderer", {}, {"--renderer", "software"}, nullptr, {.renderer = 0}},
    {"a game path split at its space is re-joined", {"My Games/game.toml"},
     {"--game", "My", "Games/game.toml", "--disc", "d.cue"}, nullptr,
     {.game = "My Games/game.toml", .disc = "d.cue"}},
    {"a word after an existing path is read on its own", {"a.toml"}, {"--game", "a.toml", "extra"}, nullptr,
     {.bios = "extra", .chosen = true, .game = "a.toml"}},
    {"a value naming nothing is the next word", {}, {"--disc", "missing.cue"}, nullptr, {.disc = "missing.cue"}},
    {"a single-dash word joins a path", {"my -x disc.cue"}, {"--disc", "my", "-x", "disc.cue"}, nullptr,
     {.disc = "my -x disc.cue"}},
    {"the longest existing run wins", {"a b/", "a b c"}, {"--memcard-dir", "a", "b", "c"}, nullptr,
     {.memcard = "a b c"}},
    {"a double-dash word ends the run", {"a --launcher"}, {"--disc", "a", "--launcher"}, nullptr,
     {.disc = "a", .force_launcher = true}},
    {"a BIOS path joined like the others", {"bios dir/scph 1001.bin"}, {"--bios", "bios", "dir/scph", "1001.bin"},
     nullptr, {.bios = "bios dir/scph 1001.bin", .chosen = true}},
    {"a second positional argument is ignored with a line", {}, {"game.bin", "other.bin"}, nullptr,
     {.bios = "game.bin", .chosen = true,
      .err = "tolvane: ignoring unexpected positional argument after BIOS selection: other.bin\n"}},
    {"a positional argument after --bios is ignored", {}, {"--bios", "b.bin", "x.bin"}, nullptr,
     {.bios = "b.bin", .chosen = true,
      .err = "tolvane: ignoring unexpected positional argument after BIOS selection: x.bin\n"}},
    {"the debug port's value is consumed", {}, {"--debug-port", "4370", "--no-launcher"}, nullptr,
     {.no_launcher = true}},
    {"unknown options are skipped", {}, {"-v", "--fullscreen", "--headless"}, nullptr,
     {.no_launcher = true, .headless = 1}},
    {"--net-slot without its value leaves netplay off", {}, {"--net-slot"}, nullptr, {}},
    {"--netplay switches netplay on", {}, {"--netplay"}, nullptr, {.netplay = 1}},
    {"a 100-character bind address keeps 63", {}, {"--net-bind", k100}, nullptr,
     {.netplay = 1, .bind = std::string(63, 'b')}},
    {"a session id past 32 bits clamps", {}, {"--net-session-id", "99999999999"}, nullptr,
     {.netplay = 1, .session = 4294967295u}},
    {"netplay numbers: trailing text ignored, no number gives 0", {},
     {"--net-slot", "1", "--net-input-player", "12ab", "--net-delay", "x", "--net-peer", "10.0.0.2:7877"}, nullptr,
     {.netplay = 1, .slot = 1, .input_player = 12, .delay = 0, .peer = "10.0.0.2:7877"}},
    {"signed netplay numbers clamp to 32 bits", {}, {"--net-slot", "99999999999", "--net-delay", "-99999999999"},
     nullptr, {.netplay = 1, .slot = INT32_MAX, .delay = INT32_MIN}},
    {"PSX_HEADLESS=0 leaves headless off", {}, {}, "0", {}},
    {"PSX_HEADLESS empty leaves headless off", {}, {}, "", {}},
    {"PSX_HEADLESS=yes switches headless on", {}, {}, "yes", {.no_launcher = true, .headless = 1}},
};

// The reading looks at the working directory, the environment and g_headless, all of which belong
// to the process, so the fixture sets them to a known state around each test.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test goes on to make
        // files without its tree.
        ASSERT_TRUE(tree.ok());
        tree.enter();
        unsetenv("PSX_HEADLESS");
        g_headless = 0;
    }
    void TearDown() override {
        unsetenv("PSX_HEADLESS");
        g_headless = 0;
    }
    // Its destructor restores the earlier working directory, after TearDown has run.
    StartupTree tree;
};

}  // namespace

TEST_F(CommandLine, ReadsTheOptionTable) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each row: a file left by one row could make another row's words join
        // into an existing path.
        ScratchDir scratch("host_startup_cli");
        ASSERT_TRUE(scratch.ok());
        std::filesystem::current_path(scratch.path());
        for (const std::string &f : c.files) {
            if (f.back() == '/') {
                std::filesystem::create_directories(f);
            } else {
                std::filesystem::path p(f);
                // A bare name such as "a.toml" has no parent to make; "My Games/game.toml" needs
                // "My Games" first.
                if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
                // Only the file's existence matters. The temporary stream closes at the end of the
                // statement, so the file is there before the reading.
                std::ofstream(p) << "x";
            }
        }
        // Null and "" are different cases: the first removes the variable, the second sets it to
        // an empty text.
        if (c.headless_env) setenv("PSX_HEADLESS", c.headless_env, 1);
        else unsetenv("PSX_HEADLESS");
        // A row that switched headless on would otherwise carry its 1 into the next row.
        g_headless = 0;

        StartupValues values;
        Args args(c.args);
        testing::internal::CaptureStderr();
        read_command_line(values, args);
        std::string err = testing::internal::GetCapturedStderr();
        // Back to the fixture's tree before scratch goes out of scope, so the process does not
        // stand in a folder that is being given up.
        std::filesystem::current_path(tree.root());

        const Expect &e = c.expect;
        EXPECT_STREQ(values.bios_path, e.bios);
        EXPECT_EQ(values.bios_chosen, e.chosen);
        EXPECT_STREQ(values.cli_game_path, e.game);
        EXPECT_STREQ(values.cli_disc_path, e.disc);
        EXPECT_STREQ(values.cli_memcard_dir, e.memcard);
        EXPECT_EQ(values.cli_renderer, e.renderer);
        EXPECT_EQ(values.force_launcher, e.force_launcher);
        EXPECT_EQ(values.no_launcher, e.no_launcher);
        EXPECT_EQ(g_headless, e.headless);
        EXPECT_EQ(values.netplay.enabled, e.netplay);
        EXPECT_EQ(values.netplay.slot, e.slot);
        EXPECT_EQ(values.netplay.input_player, e.input_player);
        EXPECT_EQ(values.netplay.delay, e.delay);
        EXPECT_EQ(values.netplay.session_id, e.session);
        // One side is a std::string, so this compares text and not addresses.
        EXPECT_EQ(values.netplay.bind, e.bind);
        EXPECT_EQ(values.netplay.peer, e.peer);
        EXPECT_EQ(err, e.err);
    }
}

TEST_F(CommandLine, WindowTitleIsTheArgumentItself) {
    StartupValues values;
    Args args({"--window-title", "Brimwald (test)"});
    read_command_line(values, args);
    // Word 0 is "prog" and word 1 the option, so word 2 is the title.
    EXPECT_EQ(values.cli_window_title, args.word(2));
}

TEST_F(CommandLine, CommandLineWritesOverTheEnvironmentsNetplayValues) {
    StartupValues values;
    // Set up by hand, since read_command_line would fill in the defaults again and lose the values
    // placed below. Three is argc: "prog", the option and its value.
    values.keep_alive.reserve(3);
    psx_netplay_config_defaults(&values.netplay);
    std::snprintf(values.netplay.bind, sizeof values.netplay.bind, "%s", "192.0.2.1:1");  // as from PSX_NET_BIND
    values.netplay.slot = 1;
    Args args({"--net-bind", "127.0.0.1:7000"});
    startup_cli_read(values, args.argc(), args.argv());
    EXPECT_STREQ(values.netplay.bind, "127.0.0.1:7000");
    EXPECT_EQ(values.netplay.slot, 1);  // not on the command line: kept
}

// Every joined path lives in the keep-alive list, which never grows past
// the room reserved for it, so no stored pointer moves (a short path sits
// inside its string object: a reallocation would leave it dangling, which
// the sanitizer build reports).
TEST_F(CommandLine, StoredPathsStayValidToTheEnd) {
    const std::string long_dir = "memory cards for a rather long folder name";
    tree.file("bios/scph 1001.bin");
    tree.file("g.toml");
    tree.folder(long_dir);
    tree.file("d one.cue");
    StartupValues values;
    // Six path options in 22 words, counting "prog". --game and --disc come twice, so the last
    // value must win while the entries of the earlier ones stay in the list.
    Args args({"--bios", "bios/scph", "1001.bin", "--game", "g.toml", "--disc", "d", "one.cue", "--memcard-dir",
               "memory", "cards", "for", "a", "rather", "long", "folder", "name", "--game", "g.toml", "--disc",
               "later.cue"});
    read_command_line(values, args);
    const size_t reserved = values.keep_alive.capacity();

    // One entry per path option, replaced ones included. It is an ASSERT because entries 0 and 3
    // are indexed below.
    ASSERT_EQ(values.keep_alive.size(), 6u);
    EXPECT_GE(reserved, size_t(args.argc()));
    // The run goes on: other texts come and go.
    std::vector<std::string> churn;
    // Lengths run from 0 to 39, so both short texts and heap blocks are made and freed, and memory
    // wrongly given up would likely be written over.
    for (int i = 0; i < 1000; ++i) churn.push_back(std::string(size_t(i % 40), 'z'));
    churn.clear();

    EXPECT_EQ(values.keep_alive.capacity(), reserved);
    EXPECT_STREQ(values.bios_path, "bios/scph 1001.bin");
    EXPECT_STREQ(values.cli_game_path, "g.toml");
    EXPECT_STREQ(values.cli_disc_path, "later.cue");
    EXPECT_STREQ(values.cli_memcard_dir, long_dir.c_str());
    // Compares addresses, not text: the stored pointer must lead into the list's own entry. Entry
    // 0 is --bios, and entry 3 is --memcard-dir, the fourth path option.
    EXPECT_EQ(values.bios_path, values.keep_alive[0].c_str());
    EXPECT_EQ(values.cli_memcard_dir, values.keep_alive[3].c_str());
}
