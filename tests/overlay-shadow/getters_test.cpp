// The getters: what they answer, null outputs skipped, the hot-owner take,
// the interrupt-suppression setting and the continuation probe's reset.
#include "diag_world.h"
#include "host/diagnostics_neighbours.h"
#include "overlays/overlay_ci.h"

using namespace diag_test;

namespace {

// Segment addresses with the top bits set; the hot counts and getters below answer with the
// physical form, so expected values are masked with 0x1FFFFFFF.
constexpr uint32_t kEntryA = 0x80100000u, kEntryB = 0x80100404u; // different hot slots

// Recomputes the slot the tests expect of the hot table, so they can tell which entry comes first
// in slot order. The product wraps at 32 bits and the mask keeps its low bits, which needs
// OVERLAY_HOT_SLOTS to be a power of two.
uint32_t hot_slot(uint32_t entry) { return ((entry >> 2) * 0x9E3779B1u) & (OVERLAY_HOT_SLOTS - 1); }

// Gives the getters two registered candidates to report on. Tests then either write the counter
// globals directly or drive the dispatcher through call().
class Getters : public DiagWorld {
protected:
    void SetUp() override {
        DiagWorld::SetUp();
        g_overlay_loader_active = 1;
        // The expected results 0 and 1 are the candidates' indices in order of registration. A
        // fatal failure here keeps the test body from running.
        ASSERT_EQ(add_candidate(kEntryA, 8, 1), 0);
        ASSERT_EQ(add_candidate(kEntryB, 8, 2), 1);
    }
    // Both switches are globals that outlive the fixture, so they are cleared to keep one test's
    // setting out of the next.
    void TearDown() override {
        g_overlay_native_hot_enabled = 0;
        g_overlay_loader_active = 0;
    }
    // Dispatches the entry repeatedly, setting r31 afresh so that every call starts with the same
    // return address. The result must be 1 each time. A failed ASSERT leaves only this helper, and
    // the calling test goes on.
    void call(uint32_t entry, int times) {
        for (int i = 0; i < times; ++i) {
            cpu.gpr[31] = 0x80010000u;
            ASSERT_EQ(overlay_loader_dispatch(&cpu, entry), 1);
        }
    }
};

} // namespace

// Most of these calls have no result to check: the test passes if none of them writes through a
// null pointer. The CRC query must still return its value when its flag output is null.
TEST_F(Getters, NullOutputsAreSkipped) {
    overlay_loader_get_reload_debug(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    overlay_loader_get_load_timing(nullptr, nullptr, nullptr);
    overlay_loader_take_hot_native(nullptr, nullptr);
    overlay_loader_get_shadow_summary(nullptr, nullptr, nullptr);
    overlay_loader_get_irq_suppress(nullptr, nullptr, nullptr);
    overlay_loader_cps_probe_get(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(psx_overlay_resident_crc_at(0x100000u, nullptr), g_overlay_counters.last_crc);
}

TEST_F(Getters, CountersAreTheLoadersAndTheDispatchs) {
    // The values differ from one another, so a getter that read the wrong counter or swapped two
    // outputs would be noticed.
    OverlayLoaderCounters &c = g_overlay_counters;
    c.shards_loaded = 3;
    c.last_crc = 0xCAFEF00Du;
    c.rehashes = 41;
    c.rehash_miss = 5;
    c.gen_fastpath = 17;
    c.cand_overflow = 9;
    c.pair_aliases = 4;
    g_overlay_dispatch_counters.selfmod = 6;
    g_overlay_dispatch_counters.segment_native = 11;
    g_overlay_dispatch_counters.segment_alias_interp = 12;

    // The starting values cannot be mistaken for the expected answers, so an output left unwritten
    // fails its check.
    int valid = -1, candidates = -1, shards = -1;
    uint64_t selfmod = 0, rehashes = 0, miss = 0;
    uint32_t crc = 0, crc_again = 0;
    overlay_loader_get_reload_debug(&valid, &selfmod, &candidates, &shards, &crc, &rehashes, &miss, &crc_again);
    EXPECT_EQ(valid, 2);
    EXPECT_EQ(selfmod, 6u);
    EXPECT_EQ(candidates, 2);
    EXPECT_EQ(shards, 3);
    EXPECT_EQ(crc, 0xCAFEF00Du);
    EXPECT_EQ(rehashes, 41u);
    EXPECT_EQ(miss, 5u);
    EXPECT_EQ(crc_again, 0xCAFEF00Du);

    EXPECT_EQ(overlay_loader_gen_fastpath(), 17u);
    EXPECT_EQ(overlay_loader_candidate_overflow(), 9u);
    EXPECT_EQ(overlay_loader_pair_aliases(), 4u);
    EXPECT_EQ(overlay_loader_segment_native(), 11u);
    EXPECT_EQ(overlay_loader_segment_alias_interp(), 12u);
    // Compared with the candidate table's own count instead of a fixed number; the check above
    // zero rules out two empty answers agreeing.
    EXPECT_EQ(overlay_loader_range_link_count(), overlay_cands_range_links());
    EXPECT_GT(overlay_loader_range_link_count(), 0);
    EXPECT_EQ(overlay_loader_range_index_overflow(), 0);
    EXPECT_EQ(overlay_loader_lazy_manifest_count(), g_overlay_lazy_row_count);
    EXPECT_EQ(overlay_loader_lazy_manifest_overflow(), g_overlay_lazy_overflow);
    EXPECT_EQ(overlay_loader_registered_count(), 2);

    // Seeded with 7 so that the zero sum shows all three outputs were written; a single one left
    // alone would make it 7.
    uint64_t t[3] = {7, 7, 7};
    overlay_loader_get_load_timing(&t[0], &t[1], &t[2]);
    EXPECT_EQ(t[0] + t[1] + t[2], 0u);

    // Starts at 1 to show that the call clears it, while the CRC returned is the last one
    // recorded.
    uint8_t flag = 1;
    EXPECT_EQ(psx_overlay_resident_crc_at(0x100000u, &flag), 0xCAFEF00Du);
    EXPECT_EQ(flag, 0);
}

TEST_F(Getters, ShadowSummary) {
    g_fake_shadow.stats.calls = 40;
    g_fake_shadow.stats.divergences = 3;
    uint64_t calls = 0, divs = 0;
    // Starts at 1 so that the 0 expected before a capture must have been written. The address is
    // reported only once detail.captured is set.
    uint32_t first = 1;
    overlay_loader_get_shadow_summary(&calls, &divs, &first);
    EXPECT_EQ(calls, 40u);
    EXPECT_EQ(divs, 3u);
    EXPECT_EQ(first, 0u); // nothing captured
    g_fake_shadow.detail.captured = 1;
    g_fake_shadow.detail.addr = 0x00100400u;
    overlay_loader_get_shadow_summary(nullptr, nullptr, &first);
    EXPECT_EQ(first, 0x00100400u);
}

// The hottest slot and its count, then every count restarts; nothing while
// hot counting is off.
TEST_F(Getters, TakeHotNativeAnswersTheHottestAndRestarts) {
    // The counts expected below hold only if the two entries do not share a slot.
    ASSERT_NE(hot_slot(kEntryA & 0x1FFFFFFFu), hot_slot(kEntryB & 0x1FFFFFFFu));
    call(kEntryA, 2); // not counted yet
    uint32_t owner = 1;
    uint64_t n = 1;
    overlay_loader_take_hot_native(&owner, &n);
    EXPECT_EQ(owner, 0u);
    EXPECT_EQ(n, 0u);

    // Had the two earlier calls been counted, A would stand at 5 and tie with B's 5; B's win
    // therefore also shows that they were not.
    g_overlay_native_hot_enabled = 1;
    call(kEntryA, 3);
    call(kEntryB, 5);
    overlay_loader_take_hot_native(&owner, &n);
    EXPECT_EQ(owner, kEntryB & 0x1FFFFFFFu);
    EXPECT_EQ(n, 5u);
    // A's 3 calls lost the first take, so an empty answer here shows that the losing slots were
    // cleared along with the winner.
    overlay_loader_take_hot_native(&owner, &n);
    EXPECT_EQ(owner, 0u);
    EXPECT_EQ(n, 0u);

    // Equal counts: the first slot in slot order.
    call(kEntryA, 4);
    call(kEntryB, 4);
    // A's word index is 0x40000, whose product has 18 zero low bits, so it lands in slot 0 of a
    // table of up to 2^18 slots. B's index 0x40101 is odd, as is the multiplier, so its slot is
    // odd. The comparison avoids relying on the table size.
    const uint32_t first = hot_slot(kEntryA & 0x1FFFFFFFu) < hot_slot(kEntryB & 0x1FFFFFFFu) ? kEntryA : kEntryB;
    overlay_loader_take_hot_native(&owner, &n);
    EXPECT_EQ(owner, first & 0x1FFFFFFFu);
    EXPECT_EQ(n, 4u);

    // Off again: counts kept by nobody, nothing answered.
    call(kEntryA, 2);
    // The two calls were made with counting still on, so the zeros below come from taking while
    // the switch is off.
    g_overlay_native_hot_enabled = 0;
    overlay_loader_take_hot_native(&owner, &n);
    EXPECT_EQ(owner, 0u);
    EXPECT_EQ(n, 0u);
}

TEST_F(Getters, IrqSuppressSetZeroesItsCounts) {
    OverlayCiSuppression s{};
    // These two fields are set only as witnesses: changing the flag and rate later must leave them
    // alone.
    s.cdrom_only = 1;
    s.budget_cycles = 500;
    overlay_ci_set_suppression(&s);
    for (int i = 0; i < 3; ++i) overlay_ci_note_suppressed();
    int flag = -1;
    uint32_t rate = 99;
    uint64_t suppressed = 0;
    overlay_loader_get_irq_suppress(&flag, &rate, &suppressed);
    // The zero-initialised structure left the flag and rate at 0, yet the three noted suppressions
    // are reported.
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(rate, 0u);
    EXPECT_EQ(suppressed, 3u);

    // Any nonzero flag is stored as on: 5 reads back as 1, while the rate 7 is kept as given.
    overlay_loader_set_irq_suppress(5, 7);
    overlay_loader_get_irq_suppress(&flag, &rate, &suppressed);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(rate, 7u);
    EXPECT_EQ(suppressed, 0u);
    // The getter has no output for the call count, so its restart is checked through the saved
    // state.
    OverlayCiSaved saved{};
    overlay_ci_save(&saved);
    EXPECT_EQ(saved.callcount, 0u);
    // The other rules stay.
    overlay_ci_get_suppression(&s);
    EXPECT_EQ(s.cdrom_only, 1);
    EXPECT_EQ(s.budget_cycles, 500u);

    overlay_loader_set_irq_suppress(0, 0);
    overlay_loader_get_irq_suppress(&flag, &rate, nullptr);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(rate, 0u);
}

TEST_F(Getters, CpsProbeSetRestartsIt) {
    // Stale results from an earlier probe, which setting a new address must wipe.
    g_overlay_cps_probe.seen = 9;
    g_overlay_cps_probe.candidate = 1;
    g_overlay_cps_probe.containing = 4;
    g_overlay_cps_probe.outcome = 2;
    overlay_loader_cps_probe_set(0x80100010u);
    // Each local starts at a value other than the one expected, so all eight outputs have to be
    // written.
    uint32_t pc = 0, entry = 1;
    uint64_t seen = 1;
    int candidate = 0, ranges = 0, matched = 0, outcome = 0, containing = 1;
    overlay_loader_cps_probe_get(&pc, &seen, &entry, &candidate, &ranges, &matched, &outcome, &containing);
    // The probe address is kept in physical form: 0x80100010 loses its top three bits and becomes
    // 0x00100010.
    EXPECT_EQ(pc, 0x00100010u);
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(entry, 0u);
    // After a restart the candidate reads -2, unlike the -1 of the other unset results; the counts
    // and the entry read 0.
    EXPECT_EQ(candidate, -2);
    EXPECT_EQ(ranges, -1);
    EXPECT_EQ(matched, -1);
    EXPECT_EQ(outcome, -1);
    EXPECT_EQ(containing, 0);
}

// Nothing here sets the environment, so the test needs a process started without the variable.
TEST_F(Getters, UnitDeferFollowsTheEnvironment) {
    // Read once; unset means on.
    EXPECT_EQ(overlay_unit_defer_enabled(), 1);
}
