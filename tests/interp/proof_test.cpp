// What the instruction loop knows of the execution map and the instruction
// cache (InterpProof): runs that lean on it end exactly as runs that take
// both steps for every word, in registers, cycles, map bits and tags, while
// each kind of writer changes code, the map or the tags between two runs or
// while a loop runs; and a word changed behind the loop's back is the word
// that runs.
#include <vector>

#include "core/dirty_ram_exec.h"
#include "interp_world.h"

namespace {

using namespace mips;

constexpr uint32_t kStart = kCode + 8;           // the loop's exit shares a cache line with its branch
constexpr uint32_t kLoop = kStart + 4;           // the loop's first word, which some writers change
constexpr uint32_t kBeside = kCode + 0x700;      // a data word in the code's page
constexpr uint32_t kSnippet = kCode + 0x600;     // a guest store made between the runs
constexpr uint32_t kNear = kCode + 0x800;        // a callee in the same page, in other cache lines
constexpr uint32_t kAliased = kCode + 0x1008;    // a callee in the next page, in the loop's cache lines
constexpr uint32_t kNewWord = addiu(t3, t3, 2);  // what the changing writers put at kLoop

struct Outcome {
    std::vector<uint32_t> gpr;
    uint64_t cycles = 0;
    std::vector<uint32_t> map;   // the execution map of the two code pages
    uint32_t pages = 0;          // their page bits
    std::vector<uint32_t> tags;  // the instruction cache
    bool operator==(const Outcome &) const = default;
};

// Something that writes code, the map or the tags between two runs.
struct Writer {
    const char *name;
    bool changes_word;  // kLoop holds kNewWord afterwards
    void (*write)(CPUState &cpu);
};

void guest_store(CPUState &cpu, uint32_t addr, uint32_t value) {
    cpu.gpr[s1] = addr;
    cpu.gpr[s2] = value;
    place(kSnippet, {sw(s2, 0, s1), jr(t9), nop()});
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kSnippet, 0), 1);
}

std::vector<uint8_t> s_tags_before;  // the tags before the first run
uint32_t s_callee = 0;               // the loop's callee

const Writer kWriters[] = {
    {"nothing", false, [](CPUState &) {}},
    {"a guest store into the loop", true, [](CPUState &cpu) { guest_store(cpu, kLoop, kNewWord); }},
    {"a guest store beside the code", false, [](CPUState &cpu) { guest_store(cpu, kBeside, 5); }},
    {"a host store (mods, debug server)", true, [](CPUState &) { psx_host_write_word(kLoop, kNewWord); }},
    {"the bus's store callback (DMA, translated code)", true, [](CPUState &) { psx_write_word(kLoop, kNewWord); }},
    {"words copied straight into RAM (side-load, CD-ROM)", true,
     [](CPUState &) {
         const uint32_t w = kNewWord;
         std::memcpy(memory_get_ram_ptr() + (kLoop & 0x1FFFFFFFu), &w, 4);
         dirty_ram_mark_executable_range(kLoop & 0x1FFFFFFFu, 4);
     }},
    {"tags restored (snapshot, checkpoint)", false,
     [](CPUState &) { ASSERT_EQ(psx_icache_snapshot_read(s_tags_before.data(), (uint32_t)s_tags_before.size()), 1); }},
    {"an isolated-cache store over the callee's line", false,
     [](CPUState &) { psx_icache_isc_store(0x801u, s_callee, 0); }},
    {"a reset of the code tracking", false, [](CPUState &) { dirty_ram_reset_for_boot(); }},
};

// The loop's callee: where it lies, and whether it stores into the code's
// page (clearing its map bits while the loop's proofs are put aside).
struct Callee {
    const char *name;
    uint32_t at;
    bool stores;
};

const Callee kCallees[] = {
    {"a callee in other cache lines", kNear, false},
    {"a callee in the loop's cache lines", kAliased, false},
    {"a callee that stores beside the code", kNear, true},
};

class Proofs : public InterpWorld {
protected:
    // The loop: twelve rounds of a count, a load and a call.
    void place_loop(const Callee &callee) {
        const int32_t back = -6;  // bne at +24 to kLoop
        place(kStart, {addiu(t0, zero, 12),
                      addiu(t3, t3, 1),  // kLoop
                      lw(t4, 0, s0), jal(callee.at), addu(t5, t5, t4), addiu(t0, t0, -1), bne(t0, zero, back),
                      addiu(t6, t6, 1), jr(t9), nop()});
        if (callee.stores) {
            cpu.gpr[s3] = kBeside;
            place(callee.at, {addiu(v0, v0, 1), sw(v0, 0, s3), jr(ra), addu(t7, t7, v0)});
        } else {
            place(callee.at, {addiu(v0, v0, 1), jr(ra), addu(t7, t7, v0)});
        }
        s_callee = callee.at;
    }

    void prepare() {
        InterpWorld::SetUp();  // the world afresh: the same clock, devices and RAM each time
        cpu.gpr[t9] = kCleanStop;
        cpu.gpr[s0] = kData;
        poke(kData, 3);
    }

    Outcome outcome() {
        Outcome o;
        o.gpr.assign(cpu.gpr, cpu.gpr + 32);
        o.cycles = psx_get_cycle_count();
        const uint32_t page = (kCode & 0x1FFFFFFFu) >> DIRTY_RAM_PAGE_SHIFT;
        o.map.assign(g_dirty_ram_exec_pc_bitmap + page * 32, g_dirty_ram_exec_pc_bitmap + (page + 2) * 32);
        o.pages = (g_dirty_ram_exec_page_bitmap[page >> 5] >> (page & 31)) & 3u;
        o.tags.assign(g_psx_icache_tv, g_psx_icache_tv + PSX_ICACHE_WORDS);
        return o;
    }

    // Proofs put aside that hold now and cover a word of the loop.
    static int proofs_held() {
        int n = 0;
        for (const InterpProof &p : g_interp_proof_cache)
            if (p.gen == g_psx_fetch_gen && p.lo <= kStart + 24 && p.lo + p.len > kLoop) ++n;
        return n;
    }

    // The loop run, the writer, the loop run again.
    Outcome run(bool proofs, const Callee &callee, const Writer &writer, int *held_after_first = nullptr) {
        prepare();
        place_loop(callee);
        s_tags_before.assign(PSX_ICACHE_SNAPSHOT_BYTES, 0);
        psx_icache_snapshot_write(s_tags_before.data(), PSX_ICACHE_SNAPSHOT_BYTES);
        g_interp_proofs = proofs ? 1 : 0;
        EXPECT_EQ(dirty_ram_dispatch(&cpu, kStart, 0), 1);
        if (held_after_first) *held_after_first = proofs_held();
        writer.write(cpu);
        EXPECT_EQ(dirty_ram_dispatch(&cpu, kStart, 0), 1);
        g_interp_proofs = 1;
        EXPECT_EQ(cpu.pc, kCleanStop);
        return outcome();
    }
};

TEST_F(Proofs, EveryWriterBetweenTwoRunsEndsAsWithoutThem) {
    for (const Callee &callee : kCallees) {
        for (const Writer &w : kWriters) {
            SCOPED_TRACE(std::string(w.name) + ", " + callee.name);
            int held = 0;
            const Outcome with = run(true, callee, w, &held);
            const Outcome without = run(false, callee, w);
            if (callee.at == kNear && !callee.stores) {
                EXPECT_GT(held, 0) << "the loop ran on proofs";
            }
            EXPECT_EQ(with.gpr[t3], w.changes_word ? 36u : 24u) << "the word in RAM is the word that ran";
            EXPECT_EQ(with.gpr[t7], 24u * 25u / 2u) << "the callee ran every round";
            EXPECT_EQ(with.gpr, without.gpr);
            EXPECT_EQ(with.cycles, without.cycles);
            EXPECT_EQ(with.map, without.map);
            EXPECT_EQ(with.pages, without.pages);
            EXPECT_EQ(with.tags, without.tags);
        }
    }
}

// The loop rewrites its own first word on its first round: the store clears
// the page's map bits while the loop's words are proven.
TEST_F(Proofs, ALoopThatRewritesItselfEndsAsWithoutThem) {
    Outcome out[2];
    for (int proofs = 1; proofs >= 0; --proofs) {
        prepare();
        cpu.gpr[s1] = kLoop;
        cpu.gpr[s2] = kNewWord;
        place(kStart, {addiu(t0, zero, 12), addiu(t3, t3, 1), sw(s2, 0, s1), addiu(t0, t0, -1), bne(t0, zero, -4),
                      nop(), jr(t9), nop()});
        g_interp_proofs = proofs;
        EXPECT_EQ(dirty_ram_dispatch(&cpu, kStart, 0), 1);
        g_interp_proofs = 1;
        out[proofs] = outcome();
    }
    EXPECT_EQ(out[1].gpr[t3], 1u + 2u * 11u);
    EXPECT_EQ(out[1].gpr, out[0].gpr);
    EXPECT_EQ(out[1].cycles, out[0].cycles);
    EXPECT_EQ(out[1].map, out[0].map);
    EXPECT_EQ(out[1].pages, out[0].pages);
    EXPECT_EQ(out[1].tags, out[0].tags);
}

// ------------------------------------------------------- lean stretches
//
// Loops whose later rounds run on proofs, so that their straight runs go
// through the loop's lean stretches, each ending the way a stretch hands
// over to the loop's general steps: the end of a page, a host call's
// return address, an MTC0 that lets a software interrupt in, a store to a
// device register, the instruction guard. Each ends exactly as the same
// run made without proofs, which takes the general steps for every word.

struct LeanOutcome {
    Outcome run;
    uint32_t pc = 0;
    int irq_runs = 0;
    uint32_t irq_epc = 0;
    uint64_t guard_yields = 0;
    bool operator==(const LeanOutcome &) const = default;
};

struct LeanCase {
    const char *name;
    void (*place_and_run)(CPUState &cpu);
    uint32_t end_pc;  // where the run leaves cpu.pc
};

// Twelve rounds of straight ALU work from kCode + offset, with extra words
// inside the body after its third word; then back to t9.
void place_rounds(uint32_t at, std::initializer_list<uint32_t> inner) {
    std::vector<uint32_t> words = {addiu(t0, zero, 12), addiu(t3, t3, 1), addu(t5, t5, t3), sll(t6, t5, 1)};
    words.insert(words.end(), inner);
    for (uint32_t w : {xor_(t7, t7, t6), addiu(t1, t1, 3), or_(t2, t2, t1), addiu(t0, t0, -1)}) words.push_back(w);
    words.push_back(bne(t0, zero, -(int32_t)words.size()));  // back to the word after the count
    for (uint32_t w : {addiu(t8, t8, 1), jr(t9), nop()}) words.push_back(w);
    for (uint32_t w : words) {
        poke(at, w);
        at += 4;
    }
}

const LeanCase kLeanCases[] = {
    {"a straight run across a page end",
     [](CPUState &cpu) {
         place_rounds(kCode + 0xFF0, {});
         ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode + 0xFF0, 0), 1);
     },
     kCleanStop},
    {"a host call's return address inside a proven straight run",
     [](CPUState &cpu) {
         place_rounds(kCode, {});
         ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);  // the rounds, which prove the body
         cpu.gpr[t0] = 3;
         ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode + 4, kCode + 20), 1);
     },
     kCode + 20},
    {"an MTC0 that unmasks a pending software interrupt on the sixth round",
     [](CPUState &cpu) {
         cpu.cop0[PSX_COP0_SR] = 0x001u;     // IEc, software interrupt 0 masked
         cpu.cop0[PSX_COP0_CAUSE] = 0x100u;  // and pending
         place_rounds(kCode, {xori(t4, t0, 6), sltiu(t4, t4, 1), sll(t4, t4, 8), ori(t4, t4, 1),
                              mtc0(t4, PSX_COP0_SR), addiu(t4, t4, 1)});
         ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
     },
     kCleanStop},
    {"a store to a device register every round",
     [](CPUState &cpu) {
         cpu.gpr[a1] = 0x1F801108u;  // root counter 0's target, its interrupt off
         place_rounds(kCode, {sw(t5, 0, a1), addiu(t4, t4, 1)});
         ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
     },
     kCleanStop},
    {"the instruction guard inside a straight run",
     [](CPUState &cpu) {
         // Six instructions a round: the guard's millionth falls on the fifth word.
         place(kCode, {addiu(t3, t3, 1), addiu(t4, t4, 1), addiu(t5, t5, 1), addiu(t6, t6, 1), addiu(t7, t7, 1),
                       beq(zero, zero, -6), nop()});
         ASSERT_EQ(dirty_ram_dispatch(&cpu, kCode, 0), 1);
     },
     kCode + 16},
};

class LeanStretch : public Proofs, public ::testing::WithParamInterface<LeanCase> {
protected:
    LeanOutcome run_case(bool proofs) {
        prepare();
        set_irq_vector();
        const uint64_t yields = g_dirty_ram_guard_yields;
        g_interp_proofs = proofs ? 1 : 0;
        GetParam().place_and_run(cpu);
        g_interp_proofs = 1;
        LeanOutcome o;
        o.run = outcome();
        o.pc = cpu.pc;
        o.irq_runs = ib_obs.irq_runs;
        o.irq_epc = ib_obs.irq_epc;
        o.guard_yields = g_dirty_ram_guard_yields - yields;
        return o;
    }
};

TEST_P(LeanStretch, EndsAsTheGeneralSteps) {
    const LeanOutcome lean = run_case(true), general = run_case(false);
    EXPECT_EQ(lean.pc, GetParam().end_pc);
    EXPECT_EQ(lean.pc, general.pc);
    EXPECT_EQ(lean.run.gpr, general.run.gpr);
    EXPECT_EQ(lean.run.cycles, general.run.cycles);
    EXPECT_EQ(lean.run.map, general.run.map);
    EXPECT_EQ(lean.run.tags, general.run.tags);
    EXPECT_EQ(lean.irq_runs, general.irq_runs);
    EXPECT_EQ(lean.irq_epc, general.irq_epc);
    EXPECT_EQ(lean.guard_yields, general.guard_yields);
}

INSTANTIATE_TEST_SUITE_P(Every, LeanStretch, ::testing::ValuesIn(kLeanCases), CaseName());

}  // namespace
