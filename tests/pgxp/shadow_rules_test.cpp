// How shadows move with the guest's data: loads, stores, the COP2
// transfers and the multiplier, each validated against the word it moves;
// which addresses have a shadow; r0; and nothing at all while tracking is
// inactive.
#include <cstring>
#include <string>
#include <vector>

#include "pgxp_world.h"

namespace {

using namespace pgxp_test;

constexpr uint32_t kRam = 0x80100000u;

class ShadowRules : public PgxpTest {};

// ---- validation -------------------------------------------------------------------------

// A word changed in one half loses that half's precision and the depth;
// the shadow then belongs to the new word. Seen through LW, which
// validates the memory shadow and copies it.
TEST_F(ShadowRules, ValidationClearsTheChangedHalvesAndTheDepth) {
    struct Case {
        const char *what;
        uint32_t word;
        uint16_t flags;
    };
    const Case cases[] = {
        {"unchanged", kWord, 7},
        {"low half changed", kWord ^ 0x00000001u, PGXP_Y_VALID},
        {"high half changed", kWord ^ 0x00010000u, PGXP_X_VALID},
        {"both changed", kWord ^ 0x00010001u, 0},
    };
    for (const Case &c : cases) {
        precise_word(kRam);
        load(lw(t0, 0, a0), kRam, c.word);
        const PGXPValue r = gpr(t0);
        EXPECT_EQ(r.flags, c.flags) << c.what;
        EXPECT_EQ(r.value, c.word) << c.what;
        EXPECT_TRUE(current(r)) << c.what;
        EXPECT_EQ(r.x, kX) << c.what;  // the values stay; only their flags go
        EXPECT_EQ(r.y, kY) << c.what;
        EXPECT_EQ(mem(kRam).flags, c.flags) << c.what << ": the memory shadow is validated too";
        EXPECT_EQ(mem(kRam).value, c.word) << c.what;
    }
}

// ---- loads ----------------------------------------------------------------------------------

TEST_F(ShadowRules, LoadWordCopiesACurrentShadowElseLeavesTheRegisterIntegerOnly) {
    precise_word(kRam);
    load(lw(t0, 0, a0), kRam, kWord);
    EXPECT_EQ(gpr(t0), (Shadow{kX, kY, kZ, 7, kWord}));

    // A stale shadow (another generation) and an address without one.
    pgxp_invalidate_all();
    load(lw(t1, 0, a0), kRam, kWord);
    EXPECT_EQ(gpr(t1), integer_only(kWord));
    load(lw(t2, 0, a0), 0x1F801814u, 0x1234u);
    EXPECT_EQ(gpr(t2), integer_only(0x1234u));
}

TEST_F(ShadowRules, HalfwordLoadsMakeTheHighHalfExactAndTakeTheMatchingPreciseHalf) {
    // Memory: x = -100.25 on the low half, y = 50.75 on the high half.
    const uint32_t word = pack(-101, 50);
    const int32_t x = fx(-100.25);
    struct Case {
        const char *what;
        uint32_t insn;
        uint32_t address;
        uint32_t value;  // what rt received
        Shadow expect;
    };
    const Case cases[] = {
        {"LHU of the low half", lhu(t0, 0, a0), kRam, 0x0000FF9Bu, {x, 0, 0, 3, 0x0000FF9Bu}},
        {"LH of the low half", lh(t0, 0, a0), kRam, 0xFFFFFF9Bu, {x, int32_t(0xFFFF0000u), 0, 3, 0xFFFFFF9Bu}},
        {"LH of the high half", lh(t0, 2, a0), kRam + 2, 0x00000032u, {kY, 0, 0, 3, 0x00000032u}},
        {"a half that differs", lh(t0, 2, a0), kRam + 2, 0x00000033u, {0, 0, 0, 2, 0x00000033u}},
        {"no shadow", lhu(t0, 0, a0), 0x1F801814u, 0x0000F00Du, {0, 0, 0, 2, 0x0000F00Du}},
    };
    for (const Case &c : cases) {
        precise_word(kRam, word, x, kY);
        load(c.insn, c.address, c.value);
        EXPECT_EQ(gpr(t0), c.expect) << c.what;
    }
    // The precise half must still be valid in memory.
    precise_word(kRam, word, x, kY);
    load(lw(t1, 0, a0), kRam, word ^ 1u);  // validation drops x in memory
    load(lhu(t0, 0, a0), kRam, (word ^ 1u) & 0xFFFFu);
    EXPECT_EQ(gpr(t0), (Shadow{0, 0, 0, 2, (word ^ 1u) & 0xFFFFu}));
}

TEST_F(ShadowRules, OtherLoadsAndLoadsIntoR0) {
    for (uint32_t insn : {lb(t0, 0, a0), lbu(t0, 0, a0), lwl(t0, 0, a0), lwr(t0, 0, a0)}) {
        precise_gpr(t0);
        precise_word(kRam);
        load(insn, kRam, kWord);
        EXPECT_EQ(gpr(t0), integer_only(kWord)) << std::hex << insn;
    }
    precise_word(kRam);
    load(lw(zero, 0, a0), kRam, kWord);
    load(lh(zero, 0, a0), kRam, kWord);
    EXPECT_FALSE(current(gpr(0))) << "r0 never holds a shadow";
}

// ---- stores ---------------------------------------------------------------------------------

TEST_F(ShadowRules, StoreWordCopiesTheRegistersShadowValidatedAgainstTheStoredWord) {
    precise_gpr(t0);
    store(sw(t0, 0, a0), kRam, kWord);
    EXPECT_EQ(mem(kRam), (Shadow{kX, kY, kZ, 7, kWord}));
    // A widescreen-adjusted store writes another word: its changed half is
    // not precise.
    store(sw(t0, 4, a0), kRam + 4, kWord + 3);
    EXPECT_EQ(mem(kRam + 4), (Shadow{kX, kY, kZ, PGXP_Y_VALID, kWord + 3}));
    // r0 and a stale register store integer-only words.
    store(sw(zero, 8, a0), kRam + 8, 0);
    EXPECT_EQ(mem(kRam + 8), integer_only(0));
    pgxp_invalidate_all();
    store(sw(t0, 0, a0), kRam, kWord);
    EXPECT_EQ(mem(kRam), integer_only(kWord));
}

TEST_F(ShadowRules, StoreHalfRestartsAStaleWordOrReplacesOneHalf) {
    const uint32_t h = 0x0077u;
    const int32_t hx = fx(119.5);  // 0x77 = 119
    struct Case {
        const char *what;
        bool memory_current;  // the word holds kWord's precise shadow first
        bool precise_rt;      // t0 holds 119.5 on h
        uint32_t address;
        Shadow expect;
    };
    const Case cases[] = {
        {"stale word, low half, integer rt", false, false, kRam, {0, 0, 0, 0, h}},
        {"stale word, low half, precise rt", false, true, kRam, {hx, 0, 0, 1, h}},
        {"stale word, high half, precise rt", false, true, kRam + 2, {0, hx, 0, 2, h << 16}},
        {"current word, low half, integer rt", true, false, kRam, {kX, kY, 0, 2, (kWord & 0xFFFF0000u) | h}},
        {"current word, high half, precise rt", true, true, kRam + 2, {kX, hx, 0, 3, (kWord & 0xFFFFu) | h << 16}},
    };
    for (const Case &c : cases) {
        pgxp_invalidate_all();
        if (c.memory_current) precise_word(kRam);
        if (c.precise_rt)
            precise_gpr(t0, h, hx, 0, 0);
        else
            load(lw(t0, 0, a1), 0x1F801814u, h);  // integer-only
        store(sh(t0, int32_t(c.address - kRam), a0), c.address, h);
        EXPECT_EQ(mem(kRam), c.expect) << c.what;
    }
    // A register whose value has another low half than the stored one lends
    // nothing.
    pgxp_invalidate_all();
    precise_gpr(t0, 0x0078u, fx(120.5), 0, 0);
    store(sh(t0, 0, a0), kRam, h);
    EXPECT_EQ(mem(kRam), (Shadow{0, 0, 0, 0, h}));
}

TEST_F(ShadowRules, StoreByteChangesItsLaneOfACurrentWordOnly) {
    struct Case {
        uint32_t lane;
        uint16_t flags;  // what is left
    };
    for (const Case c : {Case{0, PGXP_Y_VALID}, Case{1, PGXP_Y_VALID}, Case{2, PGXP_X_VALID}, Case{3, PGXP_X_VALID}}) {
        precise_word(kRam);
        store(sb(t0, int32_t(c.lane), a0), kRam + c.lane, 0xAB);
        const uint32_t word = (kWord & ~(0xFFu << (8 * c.lane))) | (0xABu << (8 * c.lane));
        EXPECT_EQ(mem(kRam), (Shadow{kX, kY, 0, c.flags, word})) << "lane " << c.lane;
    }
    pgxp_invalidate_all();
    store(sb(t0, 0, a0), kRam, 0xAB);
    EXPECT_FALSE(current(mem(kRam))) << "a stale word stays stale";
}

TEST_F(ShadowRules, PartialWordStoresMakeTheWordStale) {
    for (uint32_t insn : {swl(t0, 1, a0), swr(t0, 1, a0)}) {
        precise_word(kRam);
        store(insn, kRam + 1, kWord);
        EXPECT_FALSE(current(mem(kRam))) << std::hex << insn;
    }
}

// ---- addresses -------------------------------------------------------------------------------

TEST_F(ShadowRules, AddressesMapToRamThroughItsMirrorsAndToTheScratchpad) {
    // Aliases of one word: KUSEG, KSEG0, KSEG1 and the 2 MiB mirrors.
    const uint32_t ram_aliases[] = {0x00001230u, 0x80001230u, 0xA0001230u, 0x80201230u, 0x00601230u};
    for (uint32_t alias : ram_aliases) {
        pgxp_invalidate_all();
        precise_word(alias);
        EXPECT_EQ(mem(0x80001230u), (Shadow{kX, kY, kZ, 7, kWord})) << std::hex << alias;
    }
    const uint32_t scratch_aliases[] = {0x1F800010u, 0x9F800010u, 0xBF800010u};
    for (uint32_t alias : scratch_aliases) {
        pgxp_invalidate_all();
        precise_word(alias);
        EXPECT_EQ(mem(0x1F800010u), (Shadow{kX, kY, kZ, 7, kWord})) << std::hex << alias;
        EXPECT_FALSE(current(mem(0x80000010u))) << "the scratchpad is not RAM";
    }
    PGXPValue v;
    EXPECT_EQ(pgxp_test_memory_shadow(0x1F8003FCu, &v), 1) << "the scratchpad's last word";
}

TEST_F(ShadowRules, StoresBeyondRamOtherThanToTheScratchpadTouchNoShadow) {
    // 8 MiB and up: the expansion area, past the scratchpad, the I/O ports,
    // the BIOS ROM, KSEG2.
    const uint32_t addresses[] = {0x00800000u, 0x80800000u, 0x1F000000u, 0x1F800400u,
                                  0x1F801810u, 0xBFC00000u, 0xFFFE0130u};
    precise_word(0x80000000u);
    precise_word(0x1F800000u);
    precise_gpr(t0);
    const PGXPValue ram0 = mem(0x80000000u), scratch0 = mem(0x1F800000u);
    for (uint32_t address : addresses) {
        for (uint32_t insn : {sw(t0, 0, a0), sh(t0, 0, a0), sb(t0, 0, a0), swl(t0, 0, a0), swr(t0, 0, a0)})
            store(insn, address, kWord);
        cop2(swc2(kSxy2, 0, a0), kWord, address);
        pgxp_store_gte_reg(address, kSxy2);
        PGXPValue unused;
        EXPECT_EQ(pgxp_test_memory_shadow(address, &unused), 0) << std::hex << address;
    }
    const PGXPValue ram1 = mem(0x80000000u), scratch1 = mem(0x1F800000u);
    EXPECT_EQ(std::memcmp(&ram0, &ram1, sizeof ram0), 0) << ram1;
    EXPECT_EQ(std::memcmp(&scratch0, &scratch1, sizeof scratch0), 0) << scratch1;
}

// ---- COP2 transfers -------------------------------------------------------------------------

TEST_F(ShadowRules, Cop2TransfersCarryShadowsBetweenMemoryRegistersAndTheGte) {
    // LWC2 from a precise word into SXY0, validated.
    precise_word(kRam);
    cop2(lwc2(kSxy0, 0, a0), kWord, kRam);
    EXPECT_EQ(gte(kSxy0), (Shadow{kX, kY, kZ, 7, kWord}));
    cop2(lwc2(kSxy0, 0, a0), kWord ^ 1u, kRam);
    EXPECT_EQ(gte(kSxy0), (Shadow{kX, kY, kZ, PGXP_Y_VALID, kWord ^ 1u}));
    cop2(lwc2(kSxy0, 0, a0), 0x5555u, 0x1F801814u);
    EXPECT_EQ(gte(kSxy0), integer_only(0x5555u)) << "LWC2 from an address without a shadow";

    // SWC2 of the projection's SXY2 into memory; of a stale register an
    // integer-only word; to an address without a shadow nothing.
    pgxp_gte_push_sxy(kX, kY, kZ, kWord);
    cop2(swc2(kSxy2, 8, a0), kWord, kRam + 8);
    EXPECT_EQ(mem(kRam + 8), (Shadow{kX, kY, kZ, 7, kWord}));
    pgxp_invalidate_all();
    cop2(swc2(kSxy2, 8, a0), kWord, kRam + 8);
    EXPECT_EQ(mem(kRam + 8), integer_only(kWord));

    // MFC2 into a CPU register, MTC2 back into another GTE register.
    pgxp_gte_push_sxy(kX, kY, kZ, kWord);
    cop2(mfc2(t3, kSxy2), kWord);
    EXPECT_EQ(gpr(t3), (Shadow{kX, kY, kZ, 7, kWord}));
    cop2(mtc2(t3, 13), kWord);
    EXPECT_EQ(gte(13), (Shadow{kX, kY, kZ, 7, kWord}));
    cop2(mtc2(zero, 13), 0);
    EXPECT_EQ(gte(13), integer_only(0)) << "MTC2 of r0";
    cop2(mfc2(zero, kSxy2), kWord);
    EXPECT_FALSE(current(gpr(0))) << "MFC2 into r0";

    // CFC2 leaves an integer; CTC2 and commands change nothing.
    precise_gpr(t3);
    cop2(cfc2(t3, 31), 0x80000000u);
    EXPECT_EQ(gpr(t3), integer_only(0x80000000u));
    precise_gpr(t4);
    const PGXPValue sxy2 = gte(kSxy2);
    cop2(ctc2(t4, 24), kWord);
    cop2(cop2(0x0180001), 0);
    EXPECT_EQ(gpr(t4), (Shadow{kX, kY, kZ, 7, kWord}));
    const PGXPValue sxy2_after = gte(kSxy2);
    EXPECT_EQ(std::memcmp(&sxy2, &sxy2_after, sizeof sxy2), 0);
}

// Translated code's SWC2 (the GTE's notice, no hook) copies a current
// shadow as it is, and leaves the word alone for a stale one.
TEST_F(ShadowRules, TranslatedSwc2CopiesOnlyACurrentGteShadow) {
    PgxpStats before, after;
    pgxp_gte_push_sxy(kX, kY, kZ, kWord);
    pgxp_get_stats(&before);
    pgxp_store_gte_reg(kRam, kSxy2);
    pgxp_get_stats(&after);
    EXPECT_EQ(mem(kRam), (Shadow{kX, kY, kZ, 7, kWord}));
    EXPECT_EQ(after.gte_stores, before.gte_stores + 1);

    pgxp_test_seed_gte_sxy(2, 0x00110022u, 1, 2, 3, 0);
    pgxp_store_gte_reg(kRam, kSxy2);
    pgxp_store_gte_reg(kRam, 40);  // no such register
    pgxp_get_stats(&before);
    EXPECT_EQ(mem(kRam), (Shadow{kX, kY, kZ, 7, kWord}));
    EXPECT_EQ(before.gte_stores, after.gte_stores);
}

TEST_F(ShadowRules, MultiplyAndDivideLeaveHiAndLoIntegerOnly) {
    pgxp_set_cpu_mode(1);
    for (uint32_t insn : {mult(t0, t1), multu(t0, t1), div(t0, t1), divu(t0, t1)}) {
        precise_gpr(t0);
        alu(mthi(t0), kWord, kWord, 0);
        alu(mtlo(t0), kWord, kWord, 0);
        ASSERT_EQ(gpr(kHi).flags, 7);
        psx_pgxp_muldiv(nullptr, insn, 0x11u, 0x22u);
        EXPECT_EQ(gpr(kHi), integer_only(0x11u)) << std::hex << insn;
        EXPECT_EQ(gpr(kLo), integer_only(0x22u)) << std::hex << insn;
    }
}

// ---- inactive tracking ------------------------------------------------------------------------

// Everything a hook could change, as bytes.
std::vector<uint8_t> all_shadows() {
    std::vector<uint8_t> bytes;
    const auto add = [&](const PGXPValue &v) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(&v);
        bytes.insert(bytes.end(), p, p + sizeof v);
    };
    PGXPValue v;
    for (uint32_t r = 0; r < 34; ++r) add((pgxp_test_gpr_shadow(r, &v), v));
    for (uint32_t r = 0; r < 32; ++r) add((pgxp_test_gte_shadow(r, &v), v));
    for (uint32_t a : {kRam, kRam + 4, 0x1F800000u}) add((pgxp_test_memory_shadow(a, &v), v));
    return bytes;
}

void every_hook() {
    load(lw(t0, 0, a0), kRam, 1);
    load(lh(t1, 0, a0), kRam, 2);
    store(sw(t0, 0, a0), kRam, 3);
    store(sh(t0, 4, a0), kRam + 4, 4);
    store(sb(t0, 0, a0), 0x1F800000u, 5);
    store(swl(t0, 0, a0), kRam, 6);
    cop2(lwc2(kSxy0, 0, a0), 7, kRam);
    cop2(swc2(kSxy2, 0, a0), 8, kRam);
    cop2(mfc2(t2, kSxy2), 9);
    cop2(mtc2(t2, 13), 10);
    cop2(cfc2(t3, 31), 11);
    psx_pgxp_muldiv(nullptr, mult(t0, t1), 12, 13);
    alu(lui(t0, 0x1234), 0x12340000u, 0, 0);
    alu(ori(t0, t0, 1), 0x12340001u, 0x12340000u, 1);
    alu(addiu(t1, t0, 0), 0x12340001u, 0x12340001u, 0);
    alu(addu(t2, t0, zero), 0x12340001u, 0x12340001u, 0);
    alu(sll(t3, t0, 16), 0x00010000u, 0x12340001u, 0);
    alu(mflo(t4), 13, 13, 0);
    alu(mthi(t4), 13, 13, 0);
    pgxp_gte_push_sxy(kX, kY, kZ, kWord);
    pgxp_store_gte_reg(kRam + 4, kSxy2);
}

TEST_F(ShadowRules, NoHookChangesAnythingWhileTrackingIsInactive) {
    pgxp_set_cpu_mode(1);
    PgxpStats before, after;
    struct Case {
        const char *what;
        void (*enter)();
        void (*leave)();
    };
    const Case cases[] = {
        {"tracking off", [] { pgxp_set_enabled(0); }, [] { pgxp_set_enabled(1); }},
        {"suppressed", [] { pgxp_suppress_begin(); }, [] { pgxp_suppress_end(); }},
        {"suppressed twice", [] { pgxp_suppress_begin(), pgxp_suppress_begin(), pgxp_suppress_end(); },
         [] { pgxp_suppress_end(); }},
    };
    for (const Case &c : cases) {
        precise_word(kRam);
        precise_word(kRam + 4);
        precise_gpr(t0);
        precise_gpr(t2);
        c.enter();
        ASSERT_EQ(g_pgxp_active, 0) << c.what;
        const std::vector<uint8_t> shadows = all_shadows();
        pgxp_get_stats(&before);
        every_hook();
        pgxp_get_stats(&after);
        EXPECT_TRUE(shadows == all_shadows()) << c.what;
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << c.what;
        c.leave();
    }
}

// Plain GTE register writes keep the shadows honest even while tracking is
// off, but a suppressed region (a replay) must not touch them.
TEST_F(ShadowRules, GteRegisterWritesAreNotedWhileOffButNotWhileSuppressed) {
    pgxp_gte_push_sxy(kX, kY, kZ, kWord);
    pgxp_set_enabled(0);
    pgxp_gte_reg_written(kSxy2, 0x00070007u);
    EXPECT_EQ(gte(kSxy2).value, 0x00070007u);
    EXPECT_EQ(gte(kSxy2).flags, 0);

    pgxp_set_enabled(1);
    pgxp_gte_push_sxy(kX, kY, kZ, kWord);
    pgxp_suppress_begin();
    pgxp_gte_reg_written(kSxy2, 0x00070007u);
    pgxp_gte_reg_written(40, 1);  // no such register
    pgxp_suppress_end();
    EXPECT_EQ(gte(kSxy2), (Shadow{kX, kY, kZ, 7, kWord}));
}

TEST_F(ShadowRules, OverlayCodeReachesTheSameHooksThroughTheTable) {
    const PsxPgxpHooks &h = pgxp_hooks_table;
    EXPECT_EQ(h.load, &psx_pgxp_load);
    EXPECT_EQ(h.store, &psx_pgxp_store);
    EXPECT_EQ(h.alu, &psx_pgxp_alu);
    EXPECT_EQ(h.muldiv, &psx_pgxp_muldiv);
    EXPECT_EQ(h.cop2, &psx_pgxp_cop2);
}

}  // namespace
