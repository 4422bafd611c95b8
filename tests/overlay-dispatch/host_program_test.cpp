// The overlay host (guest/overlay_host) booted from its discs by our BIOS
// in psx-headless-overlay_host: its images OVLA.BIN and OVLB.BIN hold what
// the round relies on (entry tables, the jump table, the instruction the
// patch rewrites); the fixed and the quiet variant print and leave the
// checksums and call counts that the same C sources give on the host, and
// the endless one gives them round after round; and
// --overlay-cache on an empty folder starts the loader under the game's id
// and configuration hash and changes nothing of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "guest/overlay_host/overlay_host.h"
#include "host_images.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"


namespace {

const std::string kGuest = PSX_GUEST_DIR;
const std::string kToml = kGuest + "/overlay_host.toml";

// One round on the host: images "placed" by handing out the host's
// functions (A's patched immediate back to 3, as a fresh copy of A has).
struct HostModel {
    OvlHost host{};
    uint32_t sums[3] = {};
    uint32_t loads = 0;
    static HostModel *self;
    HostModel() {
        self = this;
        host.load_a = [](OvlHost *) -> const OvlA * {
            static const OvlA a{a_mix, a_sum, a_fill, a_call_back, a_dispatch, a_patch, a_variant};
            ovl_a_model_reset();
            self->loads++;
            return &a;
        };
        host.load_b = [](OvlHost *) -> const OvlB * {
            static const OvlB b{b_scale, b_reverse, b_fold};
            self->loads++;
            return &b;
        };
        host.after_patch = [](OvlHost *) {};
        host.between_phases = [](OvlHost *) {};
        ovl_round(&host, sums);
    }
};
HostModel *HostModel::self;

struct HostRun {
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

// One run of a disc (overlay_host, overlay_host_quiet, ...) in dir; stop
// is the stop condition.
HostRun host_run(const ScratchDir &dir, const std::string &disc, const std::string &stop, const std::string &more) {
    const std::string args = "--bios " + shell_word(PSX_KIT_BIOS) + "--disc " +
                             shell_word(kGuest + "/disc/" + disc + ".cue") + "--tty " +
                             shell_word(dir.file("tty.txt")) + "--ram " + shell_word(dir.file("mbx")) +
                             "0x801FFF00 0x60 " + stop + " " + more;
    HostRun r{run_tool(PSX_HEADLESS_OVERLAY_HOST, args), "", {}};
    r.tty = dir.read("tty.txt");
    r.mailbox = read_bytes(dir.file("mbx"));
    return r;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string hex8(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The runs of the suite, side by side, each in a scratch folder of its own.
enum { kFixedInterp, kQuietInterp, kFixedNative, kCacheWithToml, kCacheWithoutToml, kEndless, kRuns };

// The endless disc's host frames: three rounds after the boot, with the
// quiet spells between them.
constexpr int kEndlessFrames = 300;

class OverlayHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (ScratchDir *&d : dirs_) d = new ScratchDir("overlay_host");
        cache_ = new ScratchDir("overlay_host_cache");
        const std::string toml = "--game-config " + shell_word(kToml);
        const std::string cache = "--overlay-cache " + shell_word(cache_->path());
        const std::string done = "--until-tty 'overlay_host done' --frames 1200";
        const struct {
            const char *disc;
            std::string stop, more;
        } runs[kRuns] = {
            {"overlay_host", done, "--interp"},
            {"overlay_host_quiet", done, "--interp"},
            {"overlay_host", done, toml},
            {"overlay_host", done, toml + cache},
            {"overlay_host", done, cache},
            {"overlay_host_endless", "--frames " + std::to_string(kEndlessFrames), toml},
        };
        std::vector<std::future<HostRun>> pending;
        for (int i = 0; i < kRuns; i++)
            pending.push_back(std::async(std::launch::async, [i, &runs] {
                return host_run(*dirs_[i], runs[i].disc, runs[i].stop, runs[i].more);
            }));
        for (int i = 0; i < kRuns; i++) runs_[i] = new HostRun(pending[i].get());
    }
    static void TearDownTestSuite() {
        for (HostRun *r : runs_) delete r;
        for (ScratchDir *d : dirs_) delete d;
        delete cache_;
    }
    static ScratchDir *dirs_[kRuns];
    static ScratchDir *cache_;
    static HostRun *runs_[kRuns];
};
ScratchDir *OverlayHost::dirs_[kRuns];
ScratchDir *OverlayHost::cache_;
HostRun *OverlayHost::runs_[kRuns];

TEST(OverlayHostImages, HoldTheirEntryTablesTheJumpTableAndThePatchedInstruction) {
    const std::vector<uint8_t> a = read_bytes(kGuest + "/overlay_host/OVLA.BIN");
    const std::vector<uint8_t> b = read_bytes(kGuest + "/overlay_host/OVLB.BIN");
    const struct {
        const std::vector<uint8_t> &image;
        uint32_t entries;
    } images[] = {{a, A_COUNT}, {b, B_COUNT}};
    for (const auto &img : images) {
        ASSERT_GE(img.image.size(), 4u * (1 + img.entries));
        ASSERT_LE(img.image.size(), OVL_MAX_BYTES);
        EXPECT_EQ(le32(img.image, 0), img.entries);
        for (uint32_t e = 0; e < img.entries; e++) {
            const uint32_t at = le32(img.image, 4 + 4 * e);
            EXPECT_TRUE(at % 4 == 0 && at >= OVL_BASE + 4 * (1 + img.entries) && at < OVL_BASE + img.image.size())
                << "entry " << e << " at 0x" << std::hex << at;
        }
    }
    // A_VARIANT: jr ra, then addiu v0, a0, 3 in its delay slot.
    const uint32_t variant = le32(a, 4 + 4 * A_VARIANT) - OVL_BASE;
    EXPECT_EQ(le32(a, variant), 0x03E00008u);
    EXPECT_EQ(le32(a, variant + 4), 0x24820003u);
    // A_DISPATCH's switch: a run of 15 code addresses of A after the entry
    // table (its 16th case is the bounds check's way out).
    uint32_t run = 0, longest = 0;
    for (size_t at = 4 * (1 + A_COUNT); at + 4 <= a.size(); at += 4) {
        const uint32_t w = le32(a, at);
        run = w % 4 == 0 && w >= OVL_BASE && w < OVL_BASE + a.size() ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GE(longest, 15u);
}

TEST_F(OverlayHost, FixedAndQuietRunsGiveTheHostsChecksumsAndCallCounts) {
    const HostModel model;
    // Each entry's calls in a round (overlay_host.h).
    const uint32_t calls[OVL_CALLS] = {
        OVL_PHASE1_STEPS + OVL_PHASE2_A_STEPS, OVL_PHASE1_STEPS + OVL_PHASE2_A_STEPS, OVL_PHASE1_STEPS,
        OVL_PHASE1_STEPS, OVL_PHASE1_STEPS + OVL_PHASE2_A_STEPS, OVL_PHASE3_STEPS, 2 * OVL_PHASE3_STEPS,
        OVL_PHASE2_B_STEPS, OVL_PHASE2_B_STEPS, OVL_PHASE2_B_STEPS,
    };
    for (unsigned i = 0; i < OVL_CALLS; i++) ASSERT_EQ(model.host.calls[i], calls[i]) << i;
    ASSERT_EQ(model.loads, 3u);

    const struct {
        int run;
        const char *mode;
        uint32_t mode_word;
    } cases[] = {
        {kFixedInterp, "fixed", 0},
        {kQuietInterp, "quiet", 2},
        {kFixedNative, "fixed", 0},
    };
    for (const auto &c : cases) {
        const HostRun &r = *runs_[c.run];
        SCOPED_TRACE(std::string("run ") + std::to_string(c.run) + " (" + c.mode + ")");
        ASSERT_EQ(r.run.status, 0) << r.run.output;
        const std::vector<std::string> want = {
            std::string("overlay_host: mode ") + c.mode,
            "overlay_host: phase 1 checksum " + hex8(model.sums[0]),
            "overlay_host: phase 2 checksum " + hex8(model.sums[1]),
            "overlay_host: phase 3 checksum " + hex8(model.sums[2]),
            "overlay_host done",
        };
        EXPECT_EQ(lines_of(r.tty), want) << r.tty;
        ASSERT_EQ(r.mailbox.size(), 0x60u);
        EXPECT_EQ(r.word(0), 0x58424D47u);
        for (unsigned i = 0; i < 3; i++) EXPECT_EQ(r.result(i), model.sums[i]) << "phase " << i + 1;
        EXPECT_EQ(r.result(3), 1u);  // rounds
        EXPECT_EQ(r.result(4), c.mode_word);
        for (unsigned i = 0; i < OVL_CALLS; i++) EXPECT_EQ(r.result(5 + i), calls[i]) << "entry " << i;
        EXPECT_EQ(r.result(15), model.loads);
    }
}

TEST_F(OverlayHost, TheEndlessDiscGivesTheSameChecksumsEveryRound) {
    const HostModel model;
    const HostRun &r = *runs_[kEndless];
    ASSERT_EQ(r.run.status, 0) << r.run.output;
    const std::vector<std::string> lines = lines_of(r.tty);
    ASSERT_GE(lines.size(), 3u) << r.tty;
    EXPECT_EQ(lines[0], "overlay_host: mode endless");
    const std::string sums = hex8(model.sums[0]) + " " + hex8(model.sums[1]) + " " + hex8(model.sums[2]);
    // Whole lines only: the run may stop inside the last one.
    const size_t rounds = r.tty.back() == '\n' ? lines.size() - 1 : lines.size() - 2;
    ASSERT_GE(rounds, 2u) << r.tty;
    for (size_t i = 1; i <= rounds; i++)
        EXPECT_EQ(lines[i], "overlay_host: round " + std::to_string(i) + " " + sums);
    // The mailbox is written before each round's line.
    const uint32_t written = r.result(3);
    EXPECT_TRUE(written >= rounds && written <= rounds + 1) << written << " rounds written, " << rounds << " printed";
    EXPECT_EQ(r.result(4), 1u);
    for (unsigned i = 0; i < 3; i++) EXPECT_EQ(r.result(i), model.sums[i]);
    for (unsigned i = 0; i < OVL_CALLS; i++) EXPECT_EQ(r.result(5 + i), written * model.host.calls[i]) << i;
    EXPECT_EQ(r.result(15), written * model.loads);
}

TEST_F(OverlayHost, OverlayCacheOnAnEmptyFolderStartsTheLoaderAndChangesNothing) {
    ASSERT_TRUE(cache_->ok());
    const HostRun &plain = *runs_[kFixedNative];
    ASSERT_EQ(plain.run.status, 0) << plain.run.output;
    ASSERT_NE(plain.tty.find("overlay_host done"), std::string::npos) << plain.tty;
    const uint32_t hash = TolvaneV4::overlay_codegen_config_hash(TolvaneV4::load_game_config(kToml));
    // With the game.toml: its id and hash; without: the disc's boot serial
    // (SYSTEM.CNF boots TOLV_000.05) and hash 0.
    const struct {
        int run;
        std::string game;
        uint32_t hash;
    } cases[] = {{kCacheWithToml, "TOLV-00005", hash}, {kCacheWithoutToml, "TOLV-00005", 0}};
    for (const auto &c : cases) {
        const HostRun &r = *runs_[c.run];
        SCOPED_TRACE("run " + std::to_string(c.run));
        ASSERT_EQ(r.run.status, 0) << r.run.output;
        EXPECT_NE(r.run.output.find("psx-headless: overlay loader on " + cache_->path() + ", game " + c.game +
                                    ", configuration hash 0x" + hex8(c.hash) + "\n"),
                  std::string::npos)
            << r.run.output;
        EXPECT_EQ(r.tty, plain.tty);
        EXPECT_EQ(r.mailbox, plain.mailbox);
    }
}

}  // namespace
