// A running guest through a snapshot and back, in psx-headless
// (interpreted) and in psx-headless-machine_tour (translated): the machine
// tour from its disc saves its state at one host frame and loads it back at
// a later one, with every device busy in between (a CD-ROM read every
// eighth frame, a sounding voice, an MDEC decode each frame, a memory-card
// write). The frames in between are listed twice with the same digests, the
// tour's text of those frames is printed twice, and the run ends as one
// without the options does; a second process that loads the file at its
// start lists the same digests from the load on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

const std::string kGuest = PSX_GUEST_DIR;
const std::string kTourDisc = kGuest + "/disc/machine_tour.cue";

// Host frames of the save and the load (the tour's frame n is about host
// frame n + 64): the tour's frames from about 46 to 84 lie between, with the
// card write of frame 75, the reads of frames 48 to 80 and the checksum
// line of frame 60.
constexpr uint64_t kSaveFrame = 110, kLoadFrame = 148;

struct Run {
    ToolRun run;
    std::string tty;
    std::vector<uint8_t> mailbox;
    std::vector<std::string> digests;  // the lines of the digest file
};

Run tour(const std::string &runner, bool translated, const ScratchDir &dir, const std::string &more) {
    std::string args = "--bios " + shell_word(PSX_KIT_BIOS) + "--disc " + shell_word(kTourDisc) + "--memcard-dir " +
                       shell_word(dir.file("cards")) + "--tty " + shell_word(dir.file("tty.txt")) + "--ram " +
                       shell_word(dir.file("mbx")) + "0x801FFF00 0x60 --until-tty 'machine_tour done' --frames 2000 " +
                       more;
    if (translated) args += " --game-config " + shell_word(kGuest + "/machine_tour.toml");
    Run r{run_tool(runner, args), dir.read("tty.txt"), read_bytes(dir.file("mbx")), {}};
    std::istringstream in(dir.read("d.txt"));
    for (std::string line; std::getline(in, line);) r.digests.push_back(line);
    return r;
}

uint64_t frame_of(const std::string &line) { return std::stoull(line.substr(0, line.find(' '))); }

// The line's digest number i (0 cpu ... 8 cd ... 15 sio_tail).
std::string digest(const std::string &line, int i) {
    std::istringstream in(line);
    std::string word;
    for (int k = 0; k <= i + 1; ++k) in >> word;
    return word;
}

// Whether text is base with one piece of it printed twice in a row; the
// piece in piece.
bool one_piece_twice(const std::string &base, const std::string &text, std::string &piece) {
    if (text.size() <= base.size()) return false;
    const size_t d = text.size() - base.size();
    for (size_t k = 0; k + d <= base.size(); ++k)
        if (text.compare(0, k + d, base, 0, k + d) == 0 && text.compare(k + d, std::string::npos, base, k) == 0) {
            piece = base.substr(k, d);
            return true;
        }
    return false;
}

void round_trip(const std::string &runner, bool translated) {
    ScratchDir plain_dir("bxsp_run_plain"), dir("bxsp_run_trip"), again_dir("bxsp_run_again");
    ASSERT_TRUE(plain_dir.ok() && dir.ok() && again_dir.ok());
    const std::string snap = dir.file("s.bxsp");
    std::future<Run> plain_f = std::async(std::launch::async, [&] { return tour(runner, translated, plain_dir, ""); });
    const Run trip = tour(runner, translated, dir,
                          "--save-state " + std::to_string(kSaveFrame) + ":" + shell_word(snap) + "--load-state " +
                              std::to_string(kLoadFrame) + ":" + shell_word(snap) + "--digests " +
                              shell_word(dir.file("d.txt")));
    const Run again = tour(runner, translated, again_dir,
                           "--load-state 0:" + shell_word(snap) + "--digests " + shell_word(again_dir.file("d.txt")));
    const Run plain = plain_f.get();
    ASSERT_EQ(plain.run.status, 0) << plain.run.output;
    ASSERT_EQ(trip.run.status, 0) << trip.run.output;
    ASSERT_EQ(again.run.status, 0) << again.run.output;

    // The side file names the frame the save was made in.
    const std::string side = dir.read("s.bxsp.frame");
    ASSERT_FALSE(side.empty());
    const uint64_t saved = std::stoull(side);
    EXPECT_GE(saved, kSaveFrame);
    EXPECT_LT(saved, kSaveFrame + 10);

    // Frames saved+1 to the load's frame twice, the same both times; every
    // other frame once.
    std::map<uint64_t, std::vector<std::string>> by_frame;
    for (const std::string &line : trip.digests) by_frame[frame_of(line)].push_back(line);
    uint64_t loaded = 0;
    for (const auto &[frame, lines] : by_frame) {
        if (lines.size() == 2) {
            EXPECT_EQ(lines[0], lines[1]) << "frame " << frame;
            loaded = std::max(loaded, frame);
        } else {
            EXPECT_EQ(lines.size(), 1u) << "frame " << frame;
        }
    }
    ASSERT_GE(loaded, kLoadFrame);
    EXPECT_LT(loaded, kLoadFrame + 10);
    for (uint64_t f = 1; f <= loaded; ++f) EXPECT_EQ(by_frame[f].size(), f > saved ? 2u : 1u) << "frame " << f;

    // Between them the drive, the SPU and MDEC and the serial port moved.
    std::map<int, std::map<std::string, int>> seen;
    for (uint64_t f = saved + 1; f <= loaded; ++f)
        for (int i : {8, 7, 11, 12, 13, 14}) seen[i][digest(by_frame[f][0], i)]++;
    EXPECT_GT(seen[8].size(), 1u) << "cd";
    EXPECT_GT(seen[7].size(), loaded - saved - 2) << "aux";
    EXPECT_GT(seen[11].size() + seen[12].size() + seen[13].size() + seen[14].size(), 4u) << "sio";

    // The tour's text of those frames twice, otherwise that of the plain run,
    // and the same end.
    std::string piece;
    EXPECT_TRUE(one_piece_twice(plain.tty, trip.tty, piece)) << trip.tty;
    EXPECT_NE(piece.find("machine_tour: frame 60 checksum"), std::string::npos) << piece;
    EXPECT_NE(trip.tty.find("machine_tour done"), std::string::npos) << trip.tty;
    EXPECT_EQ(trip.mailbox, plain.mailbox);
    ASSERT_EQ(plain.mailbox.size(), 0x60u);

    // From its load on the second process lists what the first did from its
    // save on.
    std::vector<std::string> after_save(trip.digests.end() - std::ptrdiff_t(by_frame.rbegin()->first - saved),
                                        trip.digests.end());
    ASSERT_FALSE(again.digests.empty());
    size_t from = 0;
    while (from < again.digests.size() && frame_of(again.digests[from]) != saved + 1) ++from;
    ASSERT_LT(from, again.digests.size()) << again.run.output;
    const std::vector<std::string> again_after(again.digests.begin() + std::ptrdiff_t(from), again.digests.end());
    EXPECT_EQ(frame_of(after_save.front()), saved + 1);
    ASSERT_EQ(again_after.size(), after_save.size());
    for (size_t i = 0; i < after_save.size(); ++i) EXPECT_EQ(again_after[i], after_save[i]);
    EXPECT_EQ(again.mailbox, plain.mailbox);
    EXPECT_NE(again.tty.find("machine_tour done"), std::string::npos) << again.tty;
}

TEST(RoundTripRun, InterpretedTourComesBackToItsFrames) { round_trip(PSX_HEADLESS, false); }

TEST(RoundTripRun, TranslatedTourComesBackToItsFrames) { round_trip(PSX_HEADLESS_TOUR, true); }

// Bad values of the options: one line naming the option, status 2.
TEST(RoundTripRun, BadValuesAreRefused) {
    ScratchDir dir("bxsp_run_bad");
    ASSERT_TRUE(dir.ok());
    write_bytes(dir.file("junk"), std::vector<uint8_t>(64, 0x5A));
    const std::pair<std::string, std::string> cases[] = {
        {"--save-state 12", "--save-state: '12' is not N:FILE"},
        {"--save-state x:" + shell_word(dir.file("s")), "--save-state: 'x:"},
        {"--load-state 3:", "--load-state: '3:' is not N:FILE"},
        {"--load-state 0:" + shell_word(dir.file("missing")), "cannot open the snapshot"},
        {"--load-state 0:" + shell_word(dir.file("junk")), "not a machine snapshot"},
        {"--save-state 1:a --save-state 2:b", "--save-state: given more than once"},
        {"--digests " + shell_word(dir.file("no/such/dir/d.txt")), "cannot open the digest file"},
    };
    for (const auto &[args, want] : cases) {
        const ToolRun r = run_tool(PSX_HEADLESS, "--bios " + shell_word(PSX_KIT_BIOS) + "--frames 1 " + args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.output;
        EXPECT_NE(r.output.find(want), std::string::npos) << args << "\n" << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << args << "\n" << r.output;
    }
}

}  // namespace
