// Candidates validated against the guest bytes the test placed in RAM: the
// CRC (zlib's) over their ranges, stores into watched pages turning them
// stale and the old bytes making them valid again, the page-generation fast
// path, revalidation after a RAM restore, a range outside RAM, the flavour
// order of one entry's candidates; and the delay-slot rule over a table of
// instruction words.
#include "loader_world.h"

namespace loader_test {
namespace {

constexpr uint32_t kCode = 0x80100000u;

class Ram : public LoaderWorld {
protected:
    // A shard of one function over 16 words of plain code at kCode, in the
    // cache tree of the compiler; scanned, then loaded.
    std::string load_one(const Compiler &cc, uint32_t entry = kCode, uint32_t tag = 1) {
        place_words(entry, plain_code(16));
        Shard s;
        s.funcs = {Func{entry, {{entry, 64}}}};
        const std::string path = folder(cc) + "/" + shard_name(entry & 0x1FFFFFFFu, tag);
        EXPECT_TRUE(build_shard(cc, s, path));
        return path;
    }
    const OverlayLoaderCounters &counters() const { return g_overlay_counters; }
};

TEST_F(Ram, ACandidateIsValidWhileItsBytesMatchAndStaleAfterAStoreIntoItsPage) {
    const std::string path = load_one(kGcc);
    init();
    ASSERT_EQ(load_one_dll(path.c_str(), nullptr), 1) << last();
    EXPECT_EQ(last(), "loaded " + path + " -> 1 manifest candidates");
    ASSERT_EQ(g_overlay_cand_count, 1);
    EXPECT_EQ(overlay_loader_registered_count(), 1);
    EXPECT_EQ(g_overlay_cands[0].state, OVERLAY_CAND_VALID);
    EXPECT_EQ(g_overlay_cands[0].entry, kCode & 0x1FFFFFFFu);
    EXPECT_EQ(g_overlay_cands[0].segment, 0x80000000u);

    // Unchanged pages: the sum matches, no CRC is computed.
    const uint64_t rehashes = counters().rehashes, fast = counters().gen_fastpath;
    EXPECT_EQ(overlay_cand_validate(0, OVERLAY_VALIDATE_COUNT_REVALIDATION), 1);
    EXPECT_EQ(counters().rehashes, rehashes);
    EXPECT_EQ(counters().gen_fastpath, fast + 1);

    // A store into the watched page: the next validation computes the CRC
    // and the candidate turns stale.
    const uint32_t old = psx_read_word(kCode + 16);
    psx_write_word(kCode + 16, 0x12345678u);
    EXPECT_EQ(overlay_cand_validate(0, OVERLAY_VALIDATE_COUNT_REVALIDATION), 0);
    EXPECT_EQ(counters().rehashes, rehashes + 1);
    EXPECT_EQ(g_overlay_cands[0].state, OVERLAY_CAND_STALE);
    EXPECT_EQ(counters().invalidations, 1u);
    EXPECT_EQ(overlay_loader_registered_count(), 0);
    Func now{kCode, {{kCode, 64}}};
    EXPECT_EQ(counters().last_crc, ram_crc(now));

    // Stale with unchanged pages: still stale, nothing read.
    EXPECT_EQ(overlay_cand_validate(0, OVERLAY_VALIDATE_COUNT_REVALIDATION), 0);
    EXPECT_EQ(counters().rehashes, rehashes + 1);

    // The old bytes back: valid again, counted as a revalidation.
    psx_write_word(kCode + 16, old);
    EXPECT_EQ(overlay_cand_validate(0, OVERLAY_VALIDATE_COUNT_REVALIDATION), 1);
    EXPECT_EQ(g_overlay_cands[0].state, OVERLAY_CAND_VALID);
    EXPECT_EQ(counters().revalidations, 1u);
    EXPECT_EQ(overlay_loader_registered_count(), 1);
    int invalidations = 0, revalidations = 0, loads = 0;
    uint64_t stale = 0;
    overlay_loader_get_counters(&loads, &invalidations, nullptr, nullptr, nullptr, &stale, nullptr, nullptr, nullptr,
                                nullptr, &revalidations);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(invalidations, 1);
    EXPECT_EQ(revalidations, 1);
    EXPECT_EQ(stale, 1u);
}

TEST_F(Ram, AfterARamRestoreEveryCandidateComputesItsCrcOnce) {
    const std::string a = load_one(kGcc, kCode, 1);
    const std::string b = load_one(kGcc, kCode + 0x2000, 2);
    init();
    ASSERT_EQ(load_one_dll(a.c_str(), nullptr), 1);
    ASSERT_EQ(load_one_dll(b.c_str(), nullptr), 1);
    overlay_watch_invalidate_after_ram_restore();

    const uint64_t rehashes = g_overlay_counters.rehashes;
    EXPECT_EQ(overlay_cand_validate(0, 0), 1);
    EXPECT_EQ(overlay_cand_validate(1, 0), 1);
    EXPECT_EQ(g_overlay_counters.rehashes, rehashes + 2);
    EXPECT_EQ(overlay_cand_validate(0, 0), 1);
    EXPECT_EQ(overlay_cand_validate(1, 0), 1);
    EXPECT_EQ(g_overlay_counters.rehashes, rehashes + 2) << "the second look takes the fast path";
    EXPECT_EQ(overlay_loader_registered_count(), 2);
}

TEST_F(Ram, ARangeOutsideRamStartsStaleWithNoCrc) {
    // 0x80300000 is inside the first 8 MiB but beyond 2 MiB of RAM.
    Shard s;
    s.funcs = {Func{0x80300000u, {{0x80300000u, 16}}}};
    s.manifest = "F 80300000 deadbeef\nR 80300000 10\n"; // no CRC can come from RAM
    const std::string path = folder(kGcc) + "/" + shard_name(0x00300000u, 1);
    ASSERT_TRUE(build_shard(kGcc, s, path));
    init();
    ASSERT_EQ(load_one_dll(path.c_str(), nullptr), 1) << last();
    EXPECT_EQ(g_overlay_cands[0].state, OVERLAY_CAND_STALE);
    EXPECT_EQ(g_overlay_counters.last_crc, 0u);
    EXPECT_EQ(overlay_loader_registered_count(), 0);
    EXPECT_EQ(overlay_cand_validate(0, OVERLAY_VALIDATE_RECHECK), 0);
    EXPECT_EQ(g_overlay_counters.last_crc, 0u);
}

TEST_F(Ram, OneEntrysCandidatesAreListedGccFirst) {
    const std::string tcc = load_one(kTcc, kCode, 1);
    const std::string gcc = load_one(kGcc, kCode, 2);
    init();
    ASSERT_EQ(load_one_dll(tcc.c_str(), nullptr), 1) << last();
    ASSERT_EQ(load_one_dll(gcc.c_str(), nullptr), 1) << last();
    const int head = overlay_exact_head(kCode & 0x1FFFFFFFu);
    ASSERT_GE(head, 0);
    EXPECT_EQ(g_overlay_cands[head].flavor, OVERLAY_CACHE_FLAVOUR_GCC);
    const int next = g_overlay_cands[head].next;
    ASSERT_GE(next, 0);
    EXPECT_EQ(g_overlay_cands[next].flavor, OVERLAY_CACHE_FLAVOUR_TCC);
    EXPECT_EQ(g_overlay_cands[next].next, -1);
    EXPECT_TRUE(overlay_exact_bit_test(kCode));
    EXPECT_EQ(g_overlay_cands[head].owner, 1) << "the gcc shard was the second owner";
}

// ----------------------------------------------------------- delay slots

constexpr uint32_t kNop = 0x00000000u;
constexpr uint32_t kAddiu = 0x25080001u;  // ADDIU t0, t0, 1
constexpr uint32_t kBeq = 0x10000002u;    // BEQ zero, zero, +2
constexpr uint32_t kBne = 0x14400002u;    // BNE v0, zero, +2
constexpr uint32_t kJ = 0x08040000u;      // J
constexpr uint32_t kJr = 0x03E00008u;     // JR ra
constexpr uint32_t kJalr = 0x0040F809u;   // JALR v0
constexpr uint32_t kBltz = 0x04400002u;   // BLTZ v0 (rt 0)
constexpr uint32_t kBgezal = 0x04510002u; // BGEZAL v0 (rt 17)
constexpr uint32_t kRegimm2 = 0x04420002u; // opcode 1, rt 2
constexpr uint32_t kBc0f = 0x41000002u;   // BC0F (opcode 16, rs 8)
constexpr uint32_t kBc2t = 0x49010002u;   // BC2T (opcode 18, rs 8)
constexpr uint32_t kMfc0 = 0x40026000u;   // MFC0 v0, SR (opcode 16, rs 0)
constexpr uint32_t kGte = 0x4A180001u;    // a GTE command (opcode 18, rs 16)
constexpr uint32_t kBeql = 0x50000002u;   // opcode 20
constexpr uint32_t kOp23 = 0x5C000002u;   // opcode 23

struct SlotCase {
    const char *name;
    std::vector<uint32_t> words;
    bool passes;
};
void PrintTo(const SlotCase &c, std::ostream *os) { *os << c.name; }

class DelaySlots : public LoaderWorld, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(DelaySlots, OneRangeOfWords) {
    const SlotCase &c = GetParam();
    place_words(kCode, c.words);
    const uint32_t start = kCode, length = uint32_t(c.words.size() * 4);
    EXPECT_EQ(ranges_delay_slots_hashed(&start, &length, 1), c.passes ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DelaySlots,
    ::testing::Values(SlotCase{"plain", {kAddiu, kAddiu, kNop, kMfc0, kGte}, true},
                      SlotCase{"beq_then_plain", {kBeq, kAddiu, kAddiu}, true},
                      SlotCase{"jr_nop", {kAddiu, kJr, kNop}, true},
                      SlotCase{"j_jalr_regimm", {kJ, kNop, kJalr, kNop, kBltz, kNop, kBgezal, kNop}, true},
                      SlotCase{"branch_in_delay_slot", {kBeq, kBne, kNop}, false},
                      SlotCase{"jr_in_delay_slot", {kBeq, kJr, kNop}, false},
                      SlotCase{"jump_in_delay_slot", {kJr, kJ, kNop}, false},
                      SlotCase{"coprocessor_branch", {kAddiu, kBc0f, kNop}, false},
                      SlotCase{"cop2_branch", {kBc2t, kNop}, false},
                      SlotCase{"cop_branch_in_delay_slot", {kBeq, kBc0f, kNop}, false},
                      SlotCase{"opcode_20", {kBeql, kNop}, false},
                      SlotCase{"opcode_23", {kAddiu, kOp23, kNop}, false},
                      SlotCase{"opcode_20_in_delay_slot", {kBeq, kBeql}, false},
                      SlotCase{"regimm_rt_2", {kRegimm2, kNop}, false},
                      SlotCase{"delay_slot_past_the_range", {kAddiu, kJr}, false}),
    [](const ::testing::TestParamInfo<SlotCase> &info) { return std::string(info.param.name); });

TEST_F(LoaderWorld, ADelaySlotMayLieInAnotherRange) {
    place_words(kCode, {kAddiu, kJr});
    place_words(kCode + 0x100, {kNop, kAddiu});
    const uint32_t starts[2] = {kCode, kCode + 0x100}, lengths[2] = {8, 8};
    EXPECT_EQ(ranges_delay_slots_hashed(starts, lengths, 2), 0) << "the slot after JR is in no range";
    place_words(kCode + 8, {kNop});
    const uint32_t joined[2] = {kCode, kCode + 8}, joined_len[2] = {8, 8};
    EXPECT_EQ(ranges_delay_slots_hashed(joined, joined_len, 2), 1) << "the slot opens the second range";
}

TEST_F(LoaderWorld, DelaySlotRangesMustBeWholeWordsInsideRam) {
    place_words(kCode, plain_code(4));
    struct Bad {
        uint32_t start, length;
        int count;
    };
    for (const Bad &b : {Bad{kCode, 16, 0}, Bad{kCode, 16, 17}, Bad{kCode, 2, 1}, Bad{kCode, 0, 1},
                         Bad{kCode + 2, 16, 1}, Bad{kCode, 14, 1}, Bad{0x80800000u, 16, 1},
                         Bad{0x801FFFF8u, 16, 1}}) {
        std::vector<uint32_t> starts(17, b.start), lengths(17, b.length);
        EXPECT_EQ(ranges_delay_slots_hashed(starts.data(), lengths.data(), b.count), 0)
            << std::hex << b.start << " " << b.length << " x" << std::dec << b.count;
    }
    const uint32_t start = 0x00100000u, length = 16; // KUSEG and KSEG1 name the same bytes
    EXPECT_EQ(ranges_delay_slots_hashed(&start, &length, 1), 1);
    const uint32_t k1 = 0xA0100000u;
    EXPECT_EQ(ranges_delay_slots_hashed(&k1, &length, 1), 1);
}

} // namespace
} // namespace loader_test
