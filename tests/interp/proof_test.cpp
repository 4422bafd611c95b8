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

}  // namespace
