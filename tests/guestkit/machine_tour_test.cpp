// The machine tour booted from its discs by our BIOS, in psx-headless
// (interpreted) and in psx-headless-machine_tour (translated, with the
// tour's game.toml): both print the same checksum lines and leave the same
// mailbox, a second run is the same as the first, the memory card holds the
// bytes the tour wrote, the disc that runs until stopped agrees with the
// first up to where it is stopped, and SELECT shows the test card.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "guest/machine_tour/machine_tour.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

const std::string kGuest = PSX_GUEST_DIR;
const std::string kTourDisc = kGuest + "/disc/machine_tour.cue";
const std::string kForeverDisc = kGuest + "/disc/machine_tour_forever.cue";
constexpr uint32_t kFrames = PSX_MACHINE_TOUR_FRAMES;
constexpr uint32_t kSector = 2048;

uint32_t crc32_update(uint32_t crc, const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

struct TourRun {
    ToolRun run;
    std::string tty;
    std::vector<uint8_t> mailbox;
    uint32_t word(size_t at) const {
        if (mailbox.size() < at + 4) return 0xDEADBEEF;
        return uint32_t(mailbox[at]) | uint32_t(mailbox[at + 1]) << 8 | uint32_t(mailbox[at + 2]) << 16 |
               uint32_t(mailbox[at + 3]) << 24;
    }
    uint32_t result(unsigned i) const { return word(0x20 + 4 * i); }
};

// One run in dir (its card, TTY and mailbox files); until_done stops at the
// tour's last line, else after frames host frames.
TourRun tour_run(const ScratchDir &dir, bool translated, const std::string &disc, bool until_done,
                 const std::string &more = "") {
    std::string args = "--bios " + shell_word(PSX_KIT_BIOS) + "--disc " + shell_word(disc) + "--memcard-dir " +
                       shell_word(dir.file("cards")) + "--tty " + shell_word(dir.file("tty.txt")) + "--ram " +
                       shell_word(dir.file("mbx")) + "0x801FFF00 0x60 " + more;
    if (translated) args += " --game-config " + shell_word(kGuest + "/machine_tour.toml");
    if (until_done) args += " --until-tty 'machine_tour done' --frames 2000";
    TourRun r{run_tool(translated ? PSX_HEADLESS_TOUR : PSX_HEADLESS, args), "", {}};
    r.tty = dir.read("tty.txt");
    r.mailbox = read_bytes(dir.file("mbx"));
    return r;
}

std::vector<std::string> lines_with(const std::string &text, const std::string &needle) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(needle) != std::string::npos) out.push_back(line);
    return out;
}

std::string checksum_line(uint32_t frame, const std::vector<std::string> &lines) {
    const std::string head = "machine_tour: frame " + std::to_string(frame) + " checksum ";
    for (const std::string &l : lines)
        if (l.rfind(head, 0) == 0) return l;
    return "";
}

// Host frames of the run of the disc that runs until stopped, and the one
// from which SELECT is held: past those the tour disc takes to its end.
constexpr uint32_t kForeverFrames = 240, kSelectFrame = 210;

uint32_t host_frames(const ToolRun &r) {
    const size_t at = r.output.find("summary: frames=");
    return at == std::string::npos ? 0 : uint32_t(std::stoul(r.output.substr(at + 16)));
}

// The tour disc run once by each runner (the translated one twice) and the
// disc that runs until stopped once, side by side, each in a scratch folder
// of its own, shared by the tests.
class MachineTour : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (ScratchDir *&d : dirs_) d = new ScratchDir("guestkit_tour");
        std::future<TourRun> interp = std::async(std::launch::async, [] {
            return tour_run(*dirs_[0], false, kTourDisc, true);
        });
        std::future<TourRun> native = std::async(std::launch::async, [] {
            return tour_run(*dirs_[1], true, kTourDisc, true);
        });
        std::future<TourRun> again = std::async(std::launch::async, [] {
            return tour_run(*dirs_[2], true, kTourDisc, true);
        });
        std::future<TourRun> forever = std::async(std::launch::async, [] {
            return tour_run(*dirs_[3], true, kForeverDisc, false,
                            "--frames " + std::to_string(kForeverFrames) + " --pad " +
                                std::to_string(kSelectFrame) + ":FFFE");
        });
        interp_ = new TourRun(interp.get());
        native_ = new TourRun(native.get());
        again_ = new TourRun(again.get());
        forever_ = new TourRun(forever.get());
    }
    static void TearDownTestSuite() {
        for (TourRun *r : {interp_, native_, again_, forever_}) delete r;
        for (ScratchDir *d : dirs_) delete d;
    }
    static ScratchDir *dirs_[4];
    static TourRun *interp_, *native_, *again_, *forever_;
};
ScratchDir *MachineTour::dirs_[4];
TourRun *MachineTour::interp_, *MachineTour::native_, *MachineTour::again_, *MachineTour::forever_;

TEST_F(MachineTour, InterpretedAndTranslatedRunsAgreeAndTheCardHoldsWhatWasWritten) {
    for (ScratchDir *d : dirs_) ASSERT_TRUE(d->ok());
    const TourRun &interp = *interp_, &native = *native_, &again = *again_;
    ASSERT_EQ(interp.run.status, 0) << interp.run.output;
    ASSERT_EQ(native.run.status, 0) << native.run.output;
    ASSERT_EQ(again.run.status, 0) << again.run.output;

    const std::vector<std::string> sums = lines_with(interp.tty, "checksum");
    ASSERT_EQ(sums.size(), kFrames / TOUR_CHECKSUM_EVERY) << interp.tty;
    EXPECT_NE(interp.tty.find("machine_tour: frames " + std::to_string(kFrames) + " flags 0 stream 8\n"),
              std::string::npos)
        << interp.tty;
    EXPECT_NE(interp.tty.find("machine_tour done"), std::string::npos) << interp.tty;
    EXPECT_EQ(interp.tty, native.tty);
    EXPECT_EQ(native.tty, again.tty);
    EXPECT_EQ(interp.mailbox, native.mailbox);
    EXPECT_EQ(native.mailbox, again.mailbox);
    std::printf("%s\n", interp.tty.c_str());

    // The result words: frames, the last checksum, the stream (one sector
    // every eighth frame, cycling through the file's stream sectors), the
    // card rounds (frame 15 of every 60), the worker's turns, the ticks, the
    // columns and the 24-bit frames (91-93 of every 120).
    ASSERT_EQ(interp.mailbox.size(), 0x60u);
    EXPECT_EQ(interp.word(0), 0x58424D47u);
    EXPECT_EQ(interp.result(0), kFrames);
    EXPECT_EQ(sums.back(), checksum_line(kFrames, sums));
    char last[16];
    std::snprintf(last, sizeof last, "%08X", interp.result(1));
    EXPECT_EQ(sums.back().substr(sums.back().size() - 8), last);
    const std::vector<uint8_t> data = read_bytes(kGuest + "/machine_tour/TOUR.BIN");
    ASSERT_EQ(data.size(), (1 + TOUR_STREAM_SECTORS) * kSector);
    uint32_t crc = 0xFFFFFFFFu;
    const uint32_t sectors = kFrames / 8;
    for (uint32_t i = 0; i < sectors; i++)
        crc = crc32_update(crc, data.data() + (1 + i % TOUR_STREAM_SECTORS) * kSector, kSector);
    EXPECT_EQ(interp.result(2), sectors);
    EXPECT_EQ(interp.result(3), ~crc);
    const uint32_t rounds = (kFrames + 45) / 60;
    EXPECT_EQ(interp.result(4), rounds);
    EXPECT_EQ(interp.result(5), 0u);  // the card answered
    EXPECT_EQ(interp.result(6), kFrames);
    EXPECT_EQ(interp.result(8), 2 * kFrames);
    EXPECT_NE(interp.result(9), 0u);  // the voice's envelope is up
    EXPECT_EQ(interp.result(10), kFrames);
    EXPECT_EQ(interp.result(11), 3 * ((kFrames + 29) / 120));
    EXPECT_EQ(interp.result(12), 0u);

    // Each round's sector: the checksum printed before it (0 before the
    // first), the frame and the byte's place.
    const std::vector<uint8_t> card = read_bytes(dirs_[0]->file("cards/card1.mcd"));
    ASSERT_EQ(card.size(), 128u * 1024u);
    for (uint32_t round = 0; round < rounds; round++) {
        const uint32_t frame = 15 + 60 * round;
        uint32_t sum = 0;
        if (frame > TOUR_CHECKSUM_EVERY) {
            const std::string line = checksum_line(frame - 15, sums);
            ASSERT_FALSE(line.empty()) << frame;
            sum = uint32_t(std::stoul(line.substr(line.size() - 8), nullptr, 16));
        }
        const size_t at = (TOUR_CARD_SECTOR_FIRST + round % TOUR_CARD_SECTORS) * 128u;
        for (uint32_t i = 0; i < 128; i++)
            ASSERT_EQ(card[at + i], uint8_t((sum >> (8 * (i & 3))) ^ (frame * 7) ^ (i * 13)))
                << "round " << round << " byte " << i;
    }
    EXPECT_EQ(card, read_bytes(dirs_[1]->file("cards/card1.mcd")));
}

TEST_F(MachineTour, TheDiscThatRunsUntilStoppedAgreesAndSelectShowsTheTestCard) {
    ASSERT_EQ(native_->run.status, 0) << native_->run.output;
    const std::vector<std::string> sums = lines_with(native_->tty, "checksum");
    ASSERT_GT(host_frames(native_->run), 0u) << native_->run.output;
    ASSERT_LT(host_frames(native_->run) + 4, kSelectFrame) << native_->run.output;

    // Stopped after a bounded number of host frames, SELECT held from one
    // past those the tour disc took to its end: the same checksum lines up
    // to there, no end, and the test card's four colours read back from
    // VRAM after the last of those lines.
    const TourRun &forever = *forever_;
    ASSERT_EQ(forever.run.status, 0) << forever.run.output;
    EXPECT_NE(forever.tty.find("machine_tour: frames 0 flags 0 stream 8\n"), std::string::npos) << forever.tty;
    EXPECT_EQ(forever.tty.find("machine_tour done"), std::string::npos) << forever.tty;
    EXPECT_EQ(forever.word(4), 1u);  // still running
    char expect[96];
    std::snprintf(expect, sizeof expect, "machine_tour: test card %04X %04X %04X %04X\n", TOUR_CARD_COLOUR_0,
                  TOUR_CARD_COLOUR_1, TOUR_CARD_COLOUR_2, TOUR_CARD_COLOUR_3);
    const size_t shown = forever.tty.find(expect);
    ASSERT_NE(shown, std::string::npos) << forever.tty;
    const std::vector<std::string> before = lines_with(forever.tty.substr(0, shown), "checksum");
    ASSERT_EQ(before.size(), sums.size()) << forever.tty;
    for (size_t i = 0; i < sums.size(); i++) EXPECT_EQ(before[i], sums[i]);
}

}  // namespace
