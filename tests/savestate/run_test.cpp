// Savestate slots through the headless runner and the program: the machine
// tour (its disc that runs until stopped) saves slot 3 at host frame 200
// with its test card on screen, a second run loads the slot and goes on as
// the first did after its save; the program loads a slot at start-up
// through PSX_LOAD_SLOT.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/bxsp/bxsp_world.h"
#include "tests/host-bringup/bringup_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

const std::string kGuest = PSX_GUEST_DIR;

// The tour's test card: four 160x120 quarters of these 15-bit colours,
// left to right, then top to bottom, on a 320x240 display.
constexpr uint16_t kCard[4] = {0x001F, 0x03E0, 0x7C00, 0x4631};

uint32_t argb_of(uint16_t c) {
    const uint32_t r = (c & 31u) << 3, g = ((c >> 5) & 31u) << 3, b = ((c >> 10) & 31u) << 3;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

struct TourRun {
    ToolRun run;
    std::vector<std::string> digests;  // the lines of the digest file
};

TourRun tour(const ScratchDir &dir, const std::string &state_dir, const std::string &more) {
    const std::string args = "--bios " + shell_word(PSX_KIT_BIOS) + "--disc " +
                             shell_word(kGuest + "/disc/machine_tour_forever.cue") + "--memcard-dir " +
                             shell_word(dir.file("cards")) + "--state-dir " + shell_word(state_dir) +
                             "--digests " + shell_word(dir.file("d.txt")) + more;
    TourRun r{run_tool(PSX_HEADLESS, args), {}};
    std::istringstream in(dir.read("d.txt"));
    for (std::string line; std::getline(in, line);) r.digests.push_back(line);
    return r;
}

uint64_t frame_of(const std::string &line) { return std::stoull(line.substr(0, line.find(' '))); }

// The sixteen digests of a line, without its frame number.
std::string digests_of(const std::string &line) { return line.substr(line.find(' ') + 1); }

// The digests of the lines from frame `from` on.
std::vector<std::string> from_frame(const TourRun &r, uint64_t from) {
    std::vector<std::string> out;
    for (const std::string &line : r.digests)
        if (frame_of(line) >= from) out.push_back(digests_of(line));
    return out;
}

// The frame N of "psx-headless: frame N: going on from slot 3 as saved".
uint64_t saved_frame(const std::string &output) {
    const std::string mark = "psx-headless: frame ";
    const size_t at = output.find(mark);
    if (at == std::string::npos || output.find("going on from slot 3 as saved", at) == std::string::npos) return 0;
    return std::stoull(output.substr(at + mark.size()));
}

}  // namespace

TEST(SlotRun, ASavedSlotWithItsThumbnailLoadsIntoARunThatGoesOnTheSameWay) {
    ScratchDir saving("savestate_run_save"), loading("savestate_run_load");
    ASSERT_TRUE(saving.ok() && loading.ok());
    const std::string states = saving.file("states");

    // Slot 3 saved at the end of host frame 200 with SELECT held (the test
    // card) from frame 190, slot names scoped to disc 2.
    const TourRun first = tour(saving, states, " --disc-scope 2 --pad 190:FFFE --save-slot 200:3 --frames 260");
    ASSERT_EQ(first.run.status, 0) << first.run.output;
    const std::string slot = states + "/scph1001/state_80010000_disc2_slot03.pst";
    EXPECT_NE(first.run.output.find("savestate: SAVED slot 3 @ pc=0x"), std::string::npos) << first.run.output;
    EXPECT_NE(first.run.output.find(" -> " + slot + "\n"), std::string::npos) << first.run.output;

    // The slot file reads as a snapshot with the runner's checksum and entry.
    bxsp::Snapshot snap;
    ASSERT_TRUE(bxsp::parse(bxsp::read_file(slot), snap));
    EXPECT_EQ(snap.words[0], 0x50535842u);
    EXPECT_EQ(snap.words[3], 0x80010000u);
    EXPECT_GE(snap.sections.size(), 16u);
    for (const bxsp::Section &s : snap.sections) EXPECT_FALSE(bxsp::content(s).empty()) << "section " << s.id;

    // Its thumbnail: the four quarters, sampled nearest-neighbour.
    const bxsp::Bytes thumb = bxsp::read_file(states + "/scph1001/state_80010000_disc2_slot03.thumb");
    ASSERT_EQ(thumb.size(), 49164u);
    EXPECT_EQ(bxsp::u32_at(thumb, 0), 0x48545350u);
    EXPECT_EQ(bxsp::u32_at(thumb, 4), 128u);
    EXPECT_EQ(bxsp::u32_at(thumb, 8), 96u);
    int wrong = 0;
    for (uint32_t r = 0; r < 96; ++r)
        for (uint32_t c = 0; c < 128; ++c) {
            const uint32_t x = c * 320 / 128, y = r * 240 / 96;
            const uint32_t want = argb_of(kCard[(y >= 120 ? 2 : 0) + (x >= 160 ? 1 : 0)]);
            wrong += bxsp::u32_at(thumb, 12 + 4 * (r * 128 + c)) != want;
        }
    EXPECT_EQ(wrong, 0);

    // A second run loads the slot at the end of its host frame 5 and goes
    // on exactly as the first did after its save (the first goes on from
    // the slot as written, loaded back at once).
    const uint64_t saved = saved_frame(first.run.output);
    ASSERT_GE(saved, 201u) << first.run.output;
    const TourRun second = tour(loading, states, " --disc-scope 2 --pad 0:FFFE --load-slot 5:3 --frames 60");
    ASSERT_EQ(second.run.status, 0) << second.run.output;
    EXPECT_NE(second.run.output.find("savestate: LOADED slot 3 -> resuming pc=0x"), std::string::npos)
        << second.run.output;
    const std::vector<std::string> after_save = from_frame(first, saved + 1), after_load = from_frame(second, 7);
    ASSERT_GE(after_load.size(), 50u);
    ASSERT_GE(after_save.size(), after_load.size());
    for (size_t i = 0; i < after_load.size(); ++i) EXPECT_EQ(after_load[i], after_save[i]) << "frame " << 7 + i;
}

// The program, headless through our BIOS with disc_run and its game.toml,
// loads slot 3 from its memory-card folder at start-up (the load resumes
// the game where the headless runner saved it) and runs on; it is stopped
// once the load is reported.
TEST(SlotRun, TheProgramLoadsASlotAtStartUp) {
    ScratchDir dir("savestate_run_program");
    ASSERT_TRUE(dir.ok());
    const std::string cards = dir.file("cards");
    const std::string disc = kGuest + "/disc/disc_run.cue";
    const ToolRun saved = run_tool(PSX_HEADLESS, "--bios " + shell_word(PSX_KIT_BIOS) + "--disc " + shell_word(disc) +
                                                     "--memcard-dir " + shell_word(dir.file("headless_cards")) +
                                                     "--state-dir " + shell_word(cards) +
                                                     "--save-slot 20:3 --frames 0 --until-exit");
    ASSERT_NE(saved.output.find("savestate: SAVED slot 3"), std::string::npos) << saved.output;

    std::ofstream(dir.file("game.toml")) << "[game]\nname = \"disc_run\"\nid = \"TOLV-00002\"\nexe = \""
                                         << kGuest << "/disc_run.exe\"\n\n[recompiler]\nseeds = \"none\"\n"
                                         << "out_dir = \"generated\"\n";
    const std::string program = bringup::link_program(dir, PSX_PROGRAM_PATH);
    bringup::Child child(dir, program,
                         " --headless --bios " + shell_word(PSX_KIT_BIOS) + "--disc " + shell_word(disc) +
                             "--game game.toml --memcard-dir " + shell_word(cards),
                         "PSX_LOAD_SLOT=3");
    ASSERT_TRUE(child.started());
    const bool loaded = child.wait_for_output("savestate: LOADED slot 3 -> resuming pc=0x", 60);
    const bool running = child.running();
    const bringup::Outcome r = child.stop(SIGTERM, 10);
    ASSERT_TRUE(loaded) << r.out << r.err;
    EXPECT_TRUE(running) << r.out << r.err;
    const size_t staged = r.out.find("tolvane: PSX_LOAD_SLOT=3 staged\n");
    ASSERT_NE(staged, std::string::npos) << r.out;
    EXPECT_LT(staged, r.out.find("savestate: LOADED slot 3"));
    EXPECT_EQ(r.out.find("LOAD FAILED"), std::string::npos) << r.out;
}
