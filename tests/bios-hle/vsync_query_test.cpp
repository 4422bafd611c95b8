// The vsync-query replacement: the translated function runs unless the
// query is configured and asked for with a0 = -1 on the expected register
// layout; a served call's registers, stack and cycle charges; the event
// horizon during a load against a test double of the CD-ROM drive, its
// bounds and site classes; the site lists; the stats JSON.
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "core/psx_game_dispatch.h"
#include "core/psx_precise_slice.h"
#include "core/psx_slow_loads.h"
#include "core/psx_video_timing.h"
#include "core/psx_vsync_query_hle.h"
#include "fake_cdrom.h"
#include "hle_world.h"
#include "tests/core-clock/json_lite.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace hle {
namespace {

constexpr uint32_t kV1 = 3, kS0 = 16, kS1 = 17;

// The query function's data.
constexpr uint32_t kCounter = 0x80100010u;
constexpr uint32_t kGpustatPtr = 0x80100020u;
constexpr uint32_t kTimer1Ptr = 0x80100024u;
constexpr uint32_t kTimer1Cache = 0x80100028u;
constexpr uint32_t kF = HG_QUERY_FUNC;

constexpr uint32_t kIStat = 0x1F801070u, kIMask = 0x1F801074u;

using Stats = std::map<std::string, uint64_t>;

Stats stats() {
    char buf[1024];
    const int n = psx_vsync_query_hle_stats_json(buf, sizeof buf);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, int(sizeof buf));
    JsonValue v;
    std::string error;
    std::string object = "{";
    object += buf;
    object += "}";
    EXPECT_TRUE(json_parse(object, &v, &error)) << error << ": " << buf;
    Stats s;
    for (const auto &[key, value] : v.members) s[key] = uint64_t(value.number);
    return s;
}

// Counters that moved, by how much.
Stats moved(const Stats &before, const Stats &after) {
    Stats d;
    for (const auto &[key, value] : after)
        if (value != before.at(key)) d[key] = value - before.at(key);
    return d;
}

class VsyncQuery : public HleWorld {
protected:
    void SetUp() override {
        HleWorld::SetUp();
        g_fake_cd = FakeCdrom{};
        g_psx_load_delay = 1;
        g_psx_mmio_wait = 1;
        g_psx_poll_proof = 0;
        g_precise_mode = 0;
        g_psx_icache_active = 1;
        poke(kCounter, 0x1234u);
        poke(kGpustatPtr, 0x1F801814u);
        poke(kTimer1Ptr, 0x1F801110u);
        poke(kTimer1Cache, 0xABCDu);
        psx_vsync_query_hle_configure(kF, kCounter, kGpustatPtr, kTimer1Ptr, kTimer1Cache);
        psx_vsync_query_hle_set_enabled(1);
        psx_vsync_query_hle_set_horizon_enabled(1);
        psx_vsync_query_hle_set_extra_horizon_enabled(1);
        psx_vsync_query_hle_set_horizon_any(0);
        cpu.gpr[kA0] = 0xFFFFFFFFu;
        cpu.gpr[kS0] = 0x5050u;
        cpu.gpr[kS1] = 0x5151u;
    }

    void TearDown() override {
        psx_vsync_query_hle_configure(0, 0, 0, 0, 0);
        g_psx_load_delay = -1;
        g_psx_mmio_wait = -1;
        g_psx_poll_proof = -1;
        HleWorld::TearDown();
    }

    // No load overlap left from earlier instructions.
    void settle_timing() {
        std::memset(cpu.load_countdown, 0, sizeof cpu.load_countdown);
        cpu.absorb_reg = 0;
        cpu.pending_load_reg = PSX_NO_REG;
        cpu.prev_load_reg = PSX_NO_REG;
        cpu.pending_load_latency = 0;
    }

    // A game dispatch of the query function: whether it ran translated, and
    // the cycles it took.
    struct Run {
        int dispatched;
        bool translated;
        uint64_t cycles;
    };
    Run dispatch_query() {
        settle_timing();
        const int runs = hb_obs.query_runs;
        const uint64_t before = psx_get_cycle_count();
        cpu.pc = 0;
        const int d = psx_dispatch_game_compiled(&cpu, kF);
        return {d, hb_obs.query_runs != runs, psx_get_cycle_count() - before};
    }
};

TEST_F(VsyncQuery, WithNothingConfiguredTheTranslationRuns) {
    psx_vsync_query_hle_configure(0, 0, 0, 0, 0);
    const Stats before = stats();
    for (uint32_t a0 : {0xFFFFFFFFu, 0u, 1u}) {
        cpu.gpr[kA0] = a0;
        EXPECT_EQ(psx_vsync_query_hle_try(&cpu, kF), 0);
        const Run r = dispatch_query();
        EXPECT_EQ(r.dispatched, 1);
        EXPECT_TRUE(r.translated);
        EXPECT_EQ(cpu.gpr[kV0], HG_QUERY_RESULT);
    }
    EXPECT_TRUE(moved(before, stats()).empty()) << "not even counted";
}

TEST_F(VsyncQuery, OtherFunctionsAreNotItsConcern) {
    const Stats before = stats();
    EXPECT_EQ(psx_vsync_query_hle_try(&cpu, kF + 4), 0);
    EXPECT_EQ(psx_vsync_query_hle_try(&cpu, kF | 0x20000000u), 0);
    EXPECT_TRUE(moved(before, stats()).empty());
}

// When the replacement declines, the translated function runs, and the
// reason is counted.
struct DeclineCase {
    const char *name;
    uint32_t a0;
    int enabled;
    int precise;
    uint32_t gpustat_word;
    uint32_t timer1_word;
    const char *counter;
};

void PrintTo(const DeclineCase &c, std::ostream *os) { *os << c.name; }

const DeclineCase kDeclineCases[] = {
    {"ModeZero", 0, 1, 0, 0x1F801814u, 0x1F801110u, "fallback_mode"},
    {"ModeOne", 1, 1, 0, 0x1F801814u, 0x1F801110u, "fallback_mode"},
    {"ModeMinusTwo", 0xFFFFFFFEu, 1, 0, 0x1F801814u, 0x1F801110u, "fallback_mode"},
    {"Disabled", 0xFFFFFFFFu, 0, 0, 0x1F801814u, 0x1F801110u, "fallback_mode"},
    {"PreciseMode", 0xFFFFFFFFu, 1, 1, 0x1F801814u, 0x1F801110u, "fallback_diagnostic"},
    {"WrongGpustatPointer", 0xFFFFFFFFu, 1, 0, 0x1F801810u, 0x1F801110u, "fallback_layout"},
    {"WrongTimer1Pointer", 0xFFFFFFFFu, 1, 0, 0x1F801814u, 0x1F801100u, "fallback_layout"},
};

class VsyncDecline : public VsyncQuery, public ::testing::WithParamInterface<DeclineCase> {};

TEST_P(VsyncDecline, RunsTheTranslationAndCountsWhy) {
    const DeclineCase &c = GetParam();
    cpu.gpr[kA0] = c.a0;
    psx_vsync_query_hle_set_enabled(c.enabled);
    g_precise_mode = c.precise;
    poke(kGpustatPtr, c.gpustat_word);
    poke(kTimer1Ptr, c.timer1_word);
    const Stats before = stats();
    const Run r = dispatch_query();
    g_precise_mode = 0;
    EXPECT_EQ(r.dispatched, 1);
    EXPECT_TRUE(r.translated);
    EXPECT_EQ(cpu.gpr[kV0], HG_QUERY_RESULT);
    const Stats d = moved(before, stats());
    EXPECT_EQ(d, (Stats{{"calls", 1}, {c.counter, 1}})) << "nothing else counted";
}

INSTANTIATE_TEST_SUITE_P(Cases, VsyncDecline, ::testing::ValuesIn(kDeclineCases),
                         [](const ::testing::TestParamInfo<DeclineCase> &i) { return std::string(i.param.name); });

// A served call: the translation's results, its stack traffic, pc = ra.
TEST_F(VsyncQuery, AServedCallLeavesTheTranslationsResults) {
    const Stats before = stats();
    const Run r = dispatch_query();
    ASSERT_EQ(r.dispatched, 1);
    EXPECT_FALSE(r.translated);
    EXPECT_EQ(cpu.gpr[kV0], 0x1234u) << "the counter";
    EXPECT_EQ(cpu.gpr[kV1], 0xABCDu) << "the TIMER1 cache word";
    EXPECT_EQ(cpu.gpr[kRa], kCallerRa);
    EXPECT_EQ(cpu.gpr[kS0], 0x5050u);
    EXPECT_EQ(cpu.gpr[kS1], 0x5151u);
    EXPECT_EQ(cpu.gpr[kSp], kStack);
    EXPECT_EQ(cpu.pc, kCallerRa);
    // The frame it pushed: s0, s1, ra at sp-16, sp-12, sp-8.
    EXPECT_EQ(peek(kStack - 16), 0x5050u);
    EXPECT_EQ(peek(kStack - 12), 0x5151u);
    EXPECT_EQ(peek(kStack - 8), kCallerRa);
    EXPECT_EQ(g_debug_last_store_pc, kF + 0x1C);
    EXPECT_EQ(g_psx_last_fn_entry, kF);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    const Stats d = moved(before, stats());
    EXPECT_EQ(d, (Stats{{"calls", 1}, {"handled", 1}}));
}

// The charges, worked out from the path's 24 instructions (9 of them
// loads), its 7 instruction-cache lines and the load timing.
//
// Cache: each line is entered at its first word, so a miss costs 3 + 4 = 7
// and a hit nothing: 49 cold, 0 warm.
//
// Without load timing every instruction but a load costs its cycle: 15.
//
// With it, a load costs its cycle plus the region's latency B (RAM 5; GPU
// and root counters 3), plus 2 when no load was pending before it, and
// leaves up to B cycles for the following independent instructions to
// overlap; a cache miss ends any overlap.
//   lui 1, lw 1+7, lui 1, lw 0+7 (overlaps the first load)       17
//   addiu 1, three sw 0 (they overlap the second load)             1
//   lw GPUSTAT 1+5 (cold; warm: 0+5 -- the overlap outlived the
//   hit), lw TIMER1 1+3 (one pending), lui 1, lw cache 0+7          17 / 16
//   nop 1, subu 0, bgez 1, andi 1                                  3
//   lui 1, j 1, lw counter 1+7                                    10
//   lw ra 1+5, lw s1 1+5, lw s0 1+5 (each with one pending),
//   jr 1, addiu 1 (warm: 0, the overlap outlived the hit)          20 / 19
// = 69 + 49 = 118 cold, 67 warm.
struct ChargeCase {
    const char *name;
    int load_delay;
    uint64_t cold, warm;
};

void PrintTo(const ChargeCase &c, std::ostream *os) { *os << c.name; }

const ChargeCase kChargeCases[] = {
    {"WithoutLoadTiming", 0, 15 + 49, 15},
    {"WithLoadTiming", 1, 69 + 49, 67},
};

class VsyncCharges : public VsyncQuery, public ::testing::WithParamInterface<ChargeCase> {};

TEST_P(VsyncCharges, AreTheTranslationsCharges) {
    const ChargeCase &c = GetParam();
    g_psx_load_delay = c.load_delay;
    const Run cold = dispatch_query();
    ASSERT_FALSE(cold.translated);
    EXPECT_EQ(cold.cycles, c.cold);
    cpu.gpr[kA0] = 0xFFFFFFFFu;  // the caller's a0 again
    const Run warm = dispatch_query();
    ASSERT_FALSE(warm.translated);
    EXPECT_EQ(warm.cycles, c.warm);
}

INSTANTIATE_TEST_SUITE_P(Cases, VsyncCharges, ::testing::ValuesIn(kChargeCases),
                         [](const ::testing::TestParamInfo<ChargeCase> &i) { return std::string(i.param.name); });

// ------------------------------------------------------------- the event horizon

constexpr uint32_t kSite1 = 0x80120010u;
constexpr uint32_t kSite2 = 0x80120020u;
constexpr uint32_t kSiteBoth = 0x80120030u;
constexpr uint32_t kUnlisted = 0x80120040u;
constexpr uint32_t kNoEvent = 0xFFFFFFFFu;

class Horizon : public VsyncQuery {
protected:
    void SetUp() override {
        VsyncQuery::SetUp();
        // Lists are for the process: a site added by an earlier test stays.
        psx_vsync_query_hle_add_event_horizon_site(kSite1);
        psx_vsync_query_hle_add_event_horizon_site(kSiteBoth);
        psx_vsync_query_hle_add_extra_event_horizon_site(kSite2);
        psx_vsync_query_hle_add_extra_event_horizon_site(kSiteBoth);
        cpu.gpr[kRa] = kSite1;
    }

    // The devices exact at this cycle, then the next vertical blank (kNoEvent:
    // masked) and the CD-ROM interrupt (kNoEvent: none) at these distances.
    static void devices_at(uint32_t vblank_in, uint32_t cd_in) {
        psx_devices_mmio_sync();
        psx_host_write_word(kIStat, 0);
        psx_host_write_word(kIMask, (vblank_in != kNoEvent ? 1u : 0u) | (1u << PSX_IRQ_CDROM));
        interrupts_set_cycles_since_vblank(vblank_in != kNoEvent ? g_psx_vblank_cycles - vblank_in : 0);
        g_fake_cd = FakeCdrom{};
        if (cd_in != kNoEvent) g_fake_cd.arm_irq(cd_in);
        psx_devices_mmio_sync();  // the service point on the new events
    }

    // One query call: the cycles it took with the load in progress minus
    // the same call without it.
    uint64_t jump(uint32_t vblank_in, uint32_t cd_in, uint32_t ra = kSite1) {
        devices_at(vblank_in, cd_in);
        psx_icache_reset();
        g_psx_icache_active = 1;
        cpu.gpr[kRa] = ra;
        const uint64_t base = dispatch_query().cycles;
        devices_at(vblank_in, cd_in);
        g_fake_cd.loading = true;
        psx_icache_reset();
        g_psx_icache_active = 1;
        cpu.gpr[kRa] = ra;
        cpu.gpr[kA0] = 0xFFFFFFFFu;
        const uint64_t with = dispatch_query().cycles;
        return with - base;
    }
};

TEST_F(Horizon, DuringALoadTheClockJumpsToTheCdInterruptPastACloseEvent) {
    // An event 40 cycles ahead is too close: the CD-ROM interrupt at 5,000
    // is the target. Every device due on the way is serviced, the
    // interrupt itself at its exact cycle.
    devices_at(40, 5000);
    psx_icache_reset();
    const uint64_t base = dispatch_query().cycles;
    EXPECT_EQ(g_fake_cd.irqs, 0);

    devices_at(40, 5000);
    g_fake_cd.loading = true;
    psx_icache_reset();
    cpu.gpr[kA0] = 0xFFFFFFFFu;
    cpu.gpr[kRa] = kSite1;
    const uint64_t vblanks = interrupts_vblank_raise_count();
    const Stats before = stats();
    settle_timing();
    const uint64_t start = psx_get_cycle_count();
    ASSERT_EQ(psx_dispatch_game_compiled(&cpu, kF), 1);
    const uint64_t with = psx_get_cycle_count() - start;

    EXPECT_EQ(with - base, 5000u);
    EXPECT_EQ(g_fake_cd.irqs, 1);
    EXPECT_EQ(g_fake_cd.irq_cycle, start + 5000) << "the jump ends on the interrupt";
    EXPECT_EQ(interrupts_vblank_raise_count(), vblanks + 1) << "the vertical blank 40 cycles in";
    EXPECT_EQ(psx_read_word(kIStat) & 0x5u, 0x5u);
    psx_devices_mmio_sync();
    EXPECT_EQ(g_fake_cd.advanced, with) << "the drive was stepped through all of it";
    EXPECT_EQ(cpu.gpr[kV0], 0x1234u);
    EXPECT_EQ(moved(before, stats()),
              (Stats{{"calls", 1}, {"handled", 1}, {"horizon_hits", 1}, {"horizon_cycles", 5000}}));
    uint64_t hits = 0, cycles = 0;
    psx_vsync_query_hle_horizon_totals(&hits, &cycles);
    EXPECT_GE(hits, 1u);
    EXPECT_GE(cycles, 5000u);
    psx_vsync_query_hle_horizon_totals(nullptr, nullptr);  // nothing to fill
}

// Devices are caught up lazily: when the call comes 1,000 cycles after the
// drive was last stepped, its interrupt is 4,000 cycles away, and that is
// where the jump ends.
TEST_F(Horizon, TheJumpCountsFromNowWhenTheDevicesLagBehindTheClock) {
    devices_at(kNoEvent, 5000);
    psx_advance_cycles(1000);  // short of the service point: the drive is not stepped
    ASSERT_EQ(g_fake_cd.advanced, 0u);
    g_fake_cd.loading = true;
    cpu.gpr[kA0] = 0xFFFFFFFFu;
    const Stats before = stats();
    const uint64_t start = psx_get_cycle_count();
    ASSERT_EQ(dispatch_query().dispatched, 1);
    EXPECT_EQ(g_fake_cd.irq_cycle, start + 4000);
    EXPECT_EQ(moved(before, stats()).at("horizon_cycles"), 4000u);
}

struct JumpCase {
    const char *name;
    uint32_t vblank_in, cd_in;
    uint64_t jump;
};

void PrintTo(const JumpCase &c, std::ostream *os) { *os << c.name; }

const JumpCase kJumpCases[] = {
    {"CloseEventJumpsToTheCdInterrupt", 40, 5000, 5000},
    {"EventAt64IsStillTooClose", 64, 5000, 5000},
    {"EventAt65IsTheTarget", 65, 5000, 65},
    {"CdInterruptAtTheLongestJump", kNoEvent, 1200000, 1200000},
    {"CdInterruptBeyondTheLongestJump", kNoEvent, 1200001, 0},
    {"CloseCdInterruptIsNoJump", 40, 30, 0},
    {"CloseEventAndNoCdInterrupt", 40, kNoEvent, 0},
    {"NothingDue", kNoEvent, kNoEvent, 0},
};

class HorizonJump : public Horizon, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(HorizonJump, IsBoundedAndTargeted) {
    const JumpCase &c = GetParam();
    const Stats before = stats();
    EXPECT_EQ(jump(c.vblank_in, c.cd_in), c.jump);
    const Stats d = moved(before, stats());
    EXPECT_EQ(d.count("horizon_hits") ? d.at("horizon_hits") : 0, c.jump ? 1u : 0u);
    EXPECT_EQ(d.count("horizon_cycles") ? d.at("horizon_cycles") : 0, c.jump);
}

INSTANTIATE_TEST_SUITE_P(Cases, HorizonJump, ::testing::ValuesIn(kJumpCases),
                         [](const ::testing::TestParamInfo<JumpCase> &i) { return std::string(i.param.name); });

struct SiteCase {
    const char *name;
    uint32_t ra;
    int extra, any, horizon;
    const char *hits;  // the counter that counts the jump, or null: no jump
};

void PrintTo(const SiteCase &c, std::ostream *os) { *os << c.name; }

const SiteCase kSiteCases[] = {
    {"Class1", kSite1, 1, 0, 1, "horizon_hits"},
    {"Class1AsKseg1Alias", kSite1 | 0x20000000u, 1, 0, 1, "horizon_hits"},
    {"Class2", kSite2, 1, 0, 1, "extra_horizon_hits"},
    {"Class2WithExtraJumpsOff", kSite2, 0, 0, 1, nullptr},
    {"Class2WithExtraJumpsOffButAny", kSite2, 0, 1, 1, "extra_horizon_hits"},
    {"InBothListsIsClass1", kSiteBoth, 0, 0, 1, "horizon_hits"},
    {"Unlisted", kUnlisted, 1, 0, 1, nullptr},
    {"UnlistedWithAny", kUnlisted, 1, 1, 1, "horizon_hits"},
    {"Class1WithHorizonOff", kSite1, 1, 1, 0, nullptr},
};

class HorizonSites : public Horizon, public ::testing::WithParamInterface<SiteCase> {};

TEST_P(HorizonSites, JumpByClassAndCountInTheirClass) {
    const SiteCase &c = GetParam();
    psx_vsync_query_hle_set_extra_horizon_enabled(c.extra);
    EXPECT_EQ(psx_vsync_query_hle_set_horizon_any(c.any ? 7 : 0), c.any ? 1 : 0);
    psx_vsync_query_hle_set_horizon_enabled(c.horizon);
    const Stats before = stats();
    const uint64_t j = jump(kNoEvent, 5000, c.ra);
    const Stats d = moved(before, stats());
    psx_vsync_query_hle_set_horizon_any(0);
    if (!c.hits) {
        EXPECT_EQ(j, 0u);
        EXPECT_EQ(d.count("horizon_hits") + d.count("extra_horizon_hits"), 0u);
        return;
    }
    EXPECT_EQ(j, 5000u);
    EXPECT_EQ(d.at(c.hits), 1u);
    const std::string cycles = std::string(c.hits).replace(std::string(c.hits).find("hits"), 4, "cycles");
    EXPECT_EQ(d.at(cycles), 5000u);
    EXPECT_EQ(d.count(std::string(c.hits) == "horizon_hits" ? "extra_horizon_hits" : "horizon_hits"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, HorizonSites, ::testing::ValuesIn(kSiteCases),
                         [](const ::testing::TestParamInfo<SiteCase> &i) { return std::string(i.param.name); });

TEST_F(Horizon, WithoutALoadThereIsNoJump) {
    devices_at(kNoEvent, 5000);
    const Stats before = stats();
    dispatch_query();
    EXPECT_EQ(g_fake_cd.irqs, 0);
    EXPECT_EQ(moved(before, stats()), (Stats{{"calls", 1}, {"handled", 1}}));
}

// The lists fill in a child process, so the other tests' sites stay as
// they are.
TEST(VsyncQuerySites, ZeroDuplicatesAndA49thSiteAreIgnored) {
    EXPECT_EXIT(
        {
            int bad = 0;
            for (int list = 0; list < 2; ++list) {
                auto add = list ? psx_vsync_query_hle_add_extra_event_horizon_site
                                : psx_vsync_query_hle_add_event_horizon_site;
                const Stats before = stats();
                const char *key = list ? "extra_horizon_sites" : "horizon_sites";
                const uint64_t held = before.at(key);
                bad |= add(0) != 0;
                uint32_t added = 0;
                for (uint32_t i = 0; held + added < PSX_VSYNC_HORIZON_SITES; ++i) {
                    const uint32_t site = 0x80150000u + 8 * i;
                    bad |= add(site) != 1;
                    bad |= add(site) != 0;                // the same again
                    bad |= add(site ^ 0xA0000000u) != 0;  // its KUSEG alias: the same site
                    ++added;
                }
                bad |= add(0x80160000u) != 0;  // the 49th
                bad |= stats().at(key) != PSX_VSYNC_HORIZON_SITES;
            }
            std::exit(bad);
        },
        ::testing::ExitedWithCode(0), "");
}

// The members wrapped in braces are JSON that python3's json module reads,
// with the counters and switches as they stand.
TEST_F(Horizon, StatsJsonParsesWithPython) {
    psx_vsync_query_hle_set_extra_horizon_enabled(0);
    jump(kNoEvent, 5000, kSite1);  // one jump
    cpu.gpr[kA0] = 3;
    dispatch_query();  // one fallback
    const Stats mine = stats();

    char buf[1024];
    psx_vsync_query_hle_stats_json(buf, sizeof buf);
    ScratchDir dir("vsync_stats");
    ASSERT_TRUE(dir.ok());
    {
        std::ofstream f(dir.file("stats.json"));
        f << "{" << buf << "}";
    }
    const ToolRun r = run_tool(PSX_PYTHON3,
                               "-c 'import json,sys\n"
                               "d = json.load(open(sys.argv[1]))\n"
                               "for k, v in d.items(): print(k, v)' " +
                                   shell_word(dir.file("stats.json")));
    ASSERT_EQ(r.status, 0) << r.output;
    Stats parsed;
    std::istringstream lines(r.output);
    std::string key;
    uint64_t value;
    while (lines >> key >> value) parsed[key] = value;
    EXPECT_EQ(parsed, mine);
    EXPECT_EQ(parsed.size(), 15u);
    EXPECT_EQ(parsed.at("enabled"), 1u);
    EXPECT_EQ(parsed.at("horizon_enabled"), 1u);
    EXPECT_EQ(parsed.at("extra_horizon_enabled"), 0u);
    EXPECT_EQ(parsed.at("horizon_any"), 0u);
    EXPECT_GE(parsed.at("horizon_sites"), 2u);
    EXPECT_GE(parsed.at("extra_horizon_sites"), 2u);
    uint64_t hits = 0, cycles = 0;
    psx_vsync_query_hle_horizon_totals(&hits, &cycles);
    EXPECT_EQ(hits, parsed.at("horizon_hits") + parsed.at("extra_horizon_hits"));
    EXPECT_EQ(cycles, parsed.at("horizon_cycles") + parsed.at("extra_horizon_cycles"));
    EXPECT_GE(parsed.at("calls"), parsed.at("handled") + parsed.at("fallback_mode"));
}

}  // namespace
}  // namespace hle
