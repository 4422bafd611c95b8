// Translated code's inline store path (psx_store_l) against the bus's
// callbacks: in every machine state of the table, the store made either way
// leaves the same RAM, scratchpad, dirty-RAM and execution-map bits, page
// generations, counters, and cycles, and the inline path takes
// the store itself exactly where the table says.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_neighbours.h"
#include "core/psx_ram_geometry.h"
#include "core/psx_slow_loads.h"
#include "neighbour_fakes.h"

namespace {

int s_flush_calls = 0;
void count_flush() { ++s_flush_calls; }
// Each entry folds address and value into one word, but BusState takes only the number of entries,
// so the comparison is of how often the record's own callback ran.
std::vector<uint32_t> s_own_stores;
void own_store(uint32_t addr, uint32_t value) { s_own_stores.push_back(addr ^ value); }
// A status register outside the CPU record, for the case where the bus is pointed somewhere other
// than cpu.cop0.
uint32_t s_other_sr = 0;
uint8_t s_text[0x1000];

// Everything a store can change.
struct BusState {
    // These are copies, not pointers into the machine, so a snapshot keeps its contents when
    // prepare() resets the machine for the second run.
    std::vector<uint8_t> ram, scratchpad;
    std::vector<uint32_t> dirty, modified, exec_pages, exec_pcs;
    uint64_t fetch_gen = 0, store_count = 0, d44_seq = 0, kseg2 = 0, dropped = 0, cycles = 0;
    uint32_t code_gen = 0, watch_gen = 0, cache_ctrl = 0, last_store_pc = 0, i_mask = 0;
    int flush_calls = 0;
    size_t own_stores = 0;

    // Reads the machine without changing it. Cycles still held in a PsxCycLocal don't show here,
    // so the tests sync the record first whenever the total matters.
    static BusState take() {
        BusState s;
        s.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
        s.scratchpad.assign(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + PSX_SCRATCHPAD_BYTES);
        for (uint32_t i = 0; i < DIRTY_RAM_BITMAP_WORDS; ++i) {
            s.dirty.push_back(dirty_ram_get_bitmap_word(i));
            s.modified.push_back(dirty_ram_get_text_modified_word(i));
            s.exec_pages.push_back(g_dirty_ram_exec_page_bitmap[i]);
        }
        s.exec_pcs.assign(g_dirty_ram_exec_pc_bitmap, g_dirty_ram_exec_pc_bitmap + DIRTY_RAM_PC_BITMAP_WORDS);
        s.fetch_gen = g_psx_fetch_gen;
        s.store_count = g_guest_store_count;
        s.d44_seq = g_d44_seq;
        s.kseg2 = g_kseg2_ignored_writes;
        // The per-entry counters are added into one figure, so expect_same compares the total of
        // dropped writes.
        for (uint64_t n : g_render_pass_dropped_writes) s.dropped += n;
        s.cycles = psx_get_cycle_count();
        s.code_gen = g_dirty_ram_code_gen;
        // One sum over the whole of RAM stands for the page generations, so a store that advances
        // a watched page's generation on one path alone makes the sums differ.
        s.watch_gen = overlay_watch_pagegen_sum(0, g_psx_ram_size);
        s.cache_ctrl = memory_get_cache_ctrl();
        s.last_store_pc = g_debug_last_store_pc;
        // The global needs its :: here, because inside the struct a bare i_mask names the member.
        s.i_mask = ::i_mask;
        s.flush_calls = s_flush_calls;
        s.own_stores = s_own_stores.size();
        return s;
    }
};

void expect_same(const BusState &a, const BusState &b) {
    // The large buffers are compared to a bool with a label, so that a failure prints the label
    // and not the contents.
    EXPECT_TRUE(a.ram == b.ram) << "RAM";
    EXPECT_TRUE(a.scratchpad == b.scratchpad) << "scratchpad";
    EXPECT_EQ(a.dirty, b.dirty);
    EXPECT_EQ(a.modified, b.modified);
    EXPECT_EQ(a.exec_pages, b.exec_pages);
    EXPECT_TRUE(a.exec_pcs == b.exec_pcs) << "execution map";
    EXPECT_EQ(a.fetch_gen, b.fetch_gen);
    EXPECT_EQ(a.store_count, b.store_count);
    EXPECT_EQ(a.d44_seq, b.d44_seq);
    EXPECT_EQ(a.kseg2, b.kseg2);
    EXPECT_EQ(a.dropped, b.dropped);
    EXPECT_EQ(a.cycles, b.cycles);
    EXPECT_EQ(a.code_gen, b.code_gen);
    EXPECT_EQ(a.watch_gen, b.watch_gen);
    EXPECT_EQ(a.cache_ctrl, b.cache_ctrl);
    EXPECT_EQ(a.last_store_pc, b.last_store_pc);
    EXPECT_EQ(a.i_mask, b.i_mask);
    EXPECT_EQ(a.flush_calls, b.flush_calls);
    EXPECT_EQ(a.own_stores, b.own_stores);
}

// A table case's name as a test name.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case> &info) {
    // GoogleTest accepts only letters, digits and underscores in a parameter name, and names must
    // be unique within a suite. "isolated through the bus's SR, not the record's" becomes
    // isolated_through_the_bus_s_SR__not_the_record_s, so two names that differ only in
    // punctuation would collide.
    std::string n = info.param.name;
    for (char &ch : n)
        if (!std::isalnum((unsigned char)ch)) ch = '_';
    return n;
}

struct StoreCase {
    const char *name;
    uint32_t address, width, value, store_pc;
    bool direct;                          // the inline path makes the store itself
    std::function<void(CPUState &)> set;  // the machine state, after a fresh reset
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StoreCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const StoreCase &c, std::ostream *os) { *os << c.name; }

// The ordinary store pc. Value 0x2000 at 0x80100000 is expected inline from this pc and through
// the callback from 0x00001CE4, so the pair shows that the pc takes part in the choice.
const uint32_t kPc = 0x80012340u;

// Several rows differ from an inline row in one thing only, so a wrong answer points at the
// condition that was missed. 0x80100000, 0xA0100002 and 0x00100003 reach the same RAM word through
// three segments. Rows without a set function depend on address, value and pc alone.
const StoreCase kCases[] = {
    {"ram word", 0x80100000u, 4, 0xDEADBEEFu, kPc, true, nullptr},
    {"ram halfword through kseg1", 0xA0100002u, 2, 0xBEEFu, kPc, true, nullptr},
    {"ram byte through kuseg", 0x00100003u, 1, 0x5Au, kPc, true, nullptr},
    {"ram mirror above the active size", 0x80300010u, 4, 0x12345678u, kPc, true, nullptr},
    {"scratchpad word", 0x1F800100u, 4, 0xCAFEF00Du, kPc, true, nullptr},
    {"scratchpad last byte through kseg1", 0xBF8003FFu, 1, 0xA5u, kPc, true, nullptr},
    {"event-block value elsewhere", 0x80100000u, 4, 0x2000u, kPc, true, nullptr},
    {"kernel area", 0x80000200u, 4, 1, kPc, false, nullptr},
    {"low vector", 0x80000004u, 4, 1, kPc, false, nullptr},
    {"stray-store watch word", 0x80079D44u, 4, 7, kPc, false, nullptr},
    {"event-block value from its store", 0x80100000u, 4, 0x2000u, 0x00001CE4u, false, nullptr},
    {"reference text", 0x80120010u, 4, 0x11111111u, kPc, false,
     [](CPUState &) { dirty_ram_register_text_image(0x80120000u, s_text, sizeof s_text); }},
    {"executed page", 0x80140020u, 2, 0x1234u, kPc, false,
     [](CPUState &) {
         // Marks the first word of the page as executed in both maps. The word map has one bit per
         // 4 bytes: 0x140000 >> 7 is word 0x2800, bit 0. The page map has one bit per 4 KiB:
         // 0x140000 >> 17 is word 10, bit 0. The case stores to 0x140020, a different word of that
         // page, so the page bit alone must be enough to send the store to the bus.
         const uint32_t p = 0x140000u;
         g_dirty_ram_exec_pc_bitmap[p >> 7] |= 1u << ((p >> 2) & 31u);
         g_dirty_ram_exec_page_bitmap[p >> 17] |= 1u << ((p >> 12) & 31u);
     }},
    {"watched page", 0x80160ABCu, 1, 9, kPc, false, [](CPUState &) { overlay_watch_set_range(0x80160000u, 0x1000); }},
    {"cache isolated", 0x80100000u, 4, 0x55u, kPc, false,
     [](CPUState &cpu) {
         memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
         cpu.cop0[PSX_COP0_SR] = 0x00010000u;
     }},
    {"isolated through the bus's SR, not the record's", 0x80100000u, 4, 0x55u, kPc, false,
     [](CPUState &) {
         // The record's own SR stays 0 here. An inline path that looked at cpu.cop0 in place of
         // the bus's pointer would take this store and fail the case.
         s_other_sr = 0x00010000u;
         memory_set_sr_ptr(&s_other_sr);
     }},
    {"SR without isolation", 0x80100000u, 4, 0x55u, kPc, true,
     [](CPUState &cpu) {
         memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
         // Bits 0 and 10 are set and the isolation bit, 16, is clear, so a nonzero SR alone must
         // not turn the inline path away.
         cpu.cop0[PSX_COP0_SR] = 0x00000401u;
     }},
    {"data-shard capture", 0x80100000u, 4, 3, kPc, false, [](CPUState &) { g_ds_recording = 1; }},
    {"render pass", 0x80100000u, 4, 3, kPc, false, [](CPUState &) { g_psx_render_pass_active = 1; }},
    {"overlay flush hook", 0x80100000u, 1, 3, kPc, false,
     [](CPUState &) { g_overlay_flush_pending_cycles = count_flush; }},
    {"store observers", 0x80100000u, 2, 3, kPc, false,
     [](CPUState &) { g_psx_store_quick.observers = PSX_STORE_OBSERVED_DEBUG; }},
    {"interrupt mask port", 0x1F801074u, 4, 0x5u, kPc, false, nullptr},
    {"cache control in kseg2", 0xFFFE0130u, 4, 0x804u, kPc, false, nullptr},
    {"BIOS ROM", 0xBFC00100u, 4, 1, kPc, false, nullptr},
    {"mod pool", 0x1F000000u, 4, 1, kPc, false, nullptr},
    {"another callback in the record", 0x80100000u, 4, 0x77u, kPc, false,
     [](CPUState &cpu) { cpu.write_word = own_store; }},
};

class StorePath : public ::testing::TestWithParam<StoreCase> {
protected:
    // A translated function's record, opened in the case's state, holding
    // 7 cycles.
    static PsxCycLocal held_charges() {
        // Call this after prepare(), since what the open finds depends on the machine state. The 7
        // is written after the open and serves as a marker: a store that goes to the callback
        // moves it out of the record, an inline store leaves it there.
        PsxCycLocal lc = {0u, 0, 0u, 0};
        psx_cyc_local_open(&lc);
        lc.cyc = 7u;
        return lc;
    }
    // With a null record, prepare() stops after the reset, so hooks, observers and cycle deferral
    // set by a case don't reach the next test.
    void TearDown() override { prepare(nullptr); }
    // A fresh machine in the case's state, inside a translated function.
    void prepare(CPUState *cpu) {
        fakes_reset();
        g_psx_render_pass_active = 0;
        g_overlay_flush_pending_cycles = nullptr;
        g_psx_store_quick.observers = 0;
        g_psx_cyc_bb_defer = 0;
        g_guest_store_count = 0;
        g_debug_last_store_pc = 0;
        s_flush_calls = 0;
        s_own_stores.clear();
        s_other_sr = 0;
        g_psx_poll_proof = 0;  // read: the bus is plain unless the case says otherwise
        psx_icache_reset();
        if (!cpu) return;
        *cpu = CPUState{};
        // Installed before the case's set function runs, so that a case can put its own callback
        // in their place.
        cpu->write_word = psx_write_word;
        cpu->write_half = psx_write_half;
        cpu->write_byte = psx_write_byte;
        // Fills the 4 KiB at 0x100000 with a word pattern, so that a store of the wrong width or
        // at the wrong offset shows. Offset 4 holds 0x01010101 and offset 0x10 holds 0x04040404;
        // the product wraps at 32 bits for later words.
        for (uint32_t i = 0; i < 0x1000; i += 4) {
            const uint32_t w = 0x01010101u * (i >> 2);
            std::memcpy(memory_get_ram_ptr() + 0x100000 + i, &w, 4);
        }
        // Runs after the reset and the fill, which would otherwise undo the case's state.
        if (GetParam().set) GetParam().set(*cpu);
        g_psx_fetch_gen = 0;  // every reset advances the generations
        g_dirty_ram_code_gen = 0;
        // Deferral goes on last, so the setup itself runs as if outside a translated function.
        g_psx_cyc_bb_defer = 1;
    }
};

TEST_P(StorePath, LeavesWhatTheCallbackLeaves) {
    const StoreCase &c = GetParam();
    CPUState cpu;
    // The callback, as generated code made every store before: the held
    // charges onto the batch, the store pc, the record's callback.
    prepare(&cpu);
    PsxCycLocal lc = held_charges();
    psx_cyc_local_sync(&lc);
    g_debug_last_store_pc = c.store_pc;
    // The callback is read from the record, not named directly, so that the case which replaces
    // write_word is followed on this path too.
    const PsxStoreCall call = c.width == 4 ? cpu.write_word : c.width == 2 ? cpu.write_half : cpu.write_byte;
    call(c.address, c.value);
    psx_cyc_local_open(&lc);
    const BusState by_callback = BusState::take();

    // A second full reset, so the inline run starts from the same machine and doesn't see the
    // first run's store.
    prepare(&cpu);
    lc = held_charges();
    psx_store_l(&cpu, &lc, c.width, c.address, c.value, c.store_pc);
    const bool direct = lc.cyc == 7u;  // the callback moves the held charges first
    // Has to come after the check of lc.cyc, as it moves the held 7 cycles out on either path.
    // Both snapshots then include them.
    psx_cyc_local_sync(&lc);
    const BusState inline_path = BusState::take();

    EXPECT_EQ(direct, c.direct);
    expect_same(by_callback, inline_path);
}

// The store's inline road alone (what translated code tries before it
// spills its registers): it takes the store where the full helper would
// take it inline, and declines with nothing changed but the store pc where
// the full helper would call the bus, which then leaves what it leaves.
TEST_P(StorePath, TheInlineRoadAloneDeclinesWithNothingChanged) {
    const StoreCase &c = GetParam();
    CPUState cpu;
    prepare(&cpu);
    PsxCycLocal lc = held_charges();
    psx_store_l(&cpu, &lc, c.width, c.address, c.value, c.store_pc);
    psx_cyc_local_sync(&lc);
    const BusState full = BusState::take();

    prepare(&cpu);
    lc = held_charges();
    // The pc is the one thing a declined try may change, so the reference snapshot already holds
    // it. It is zeroed again below, which means the try itself has to write it for the snapshots
    // to match.
    g_debug_last_store_pc = c.store_pc;
    const BusState untouched = BusState::take();
    g_debug_last_store_pc = 0;
    const int done = psx_store_try_l(&cpu, &lc, c.width, c.address, c.value, c.store_pc);
    EXPECT_EQ(done != 0, c.direct);
    EXPECT_EQ(lc.cyc, 7u);  // no call: the held charges stay held
    if (!done) {
        expect_same(untouched, BusState::take());
        // Finishes the declined store as translated code would. Had the try already counted the
        // store or charged cycles, the total here would differ from the full helper's.
        psx_store_l(&cpu, &lc, c.width, c.address, c.value, c.store_pc);
    }
    psx_cyc_local_sync(&lc);
    expect_same(full, BusState::take());
}

INSTANTIATE_TEST_SUITE_P(States, StorePath, ::testing::ValuesIn(kCases),
                         case_name<StoreCase>);

// ------------------------------------------------------------------ loads

struct LoadCase {
    const char *name;
    uint32_t address;
    bool plain;                          // the open record says loads are plain (fast 2)
    // Takes no CPU record, unlike StoreCase: the load cases change globals only.
    std::function<void()> set;           // the machine state, after a fresh reset
};

void PrintTo(const LoadCase &c, std::ostream *os) { *os << c.name; }

// The plain flag describes the machine state when the record is opened, not the address. That is
// why ports, ROM and kseg2 are plain too; where the address lies is settled at each load.
const LoadCase kLoadCases[] = {
    {"ram", 0x80100010u, true, nullptr},
    {"ram through kseg1", 0xA0100010u, true, nullptr},
    {"ram mirror", 0x80300010u, true, nullptr},
    {"scratchpad", 0x1F800010u, true, nullptr},
    {"interrupt status port", 0x1F801070u, true, nullptr},
    {"BIOS ROM", 0xBFC00010u, true, nullptr},
    {"kseg2", 0xFFFE0130u, true, nullptr},
    {"load delay off", 0x80100010u, false, [] { g_psx_load_delay = 0; }},
    {"load delay unread", 0x80100010u, true, [] { g_psx_load_delay = -1; }},  // the open reads it: on
    {"data-shard capture", 0x80100010u, false, [] { g_ds_recording = 1; }},
    {"DMA transfer", 0x80100010u, false, [] { g_dma_exec_depth = 1; }},
    {"RAM read watch", 0x80100010u, false, [] { g_ram_read_watch_active = 1; }},
    {"poll-proof cycles", 0x80100010u, false, [] { g_psx_poll_proof = 12; }},
    {"poll proof unread", 0x80100010u, true, [] { g_psx_poll_proof = -1; }},  // the open reads it: none
};

// What a load can change in the CPU record, along with its value and the cycle total, copied out
// because run()'s record is local.
struct LoadOutcome {
    uint32_t value;
    uint64_t cycles;
    uint8_t countdown[33], absorb, prev, pending;
    uint32_t latency;
};

class LoadPath : public ::testing::TestWithParam<LoadCase> {
protected:
    void TearDown() override { prepare(); }
    void prepare() {
        fakes_reset();
        g_psx_poll_proof = 0;
        g_dma_exec_depth = 0;
        g_ram_read_watch_active = 0;
        g_psx_cyc_bb_defer = 0;
        // Two cases set a setting to -1 so that the open reads it again. Clearing the variables
        // keeps the environment of whoever runs the tests from changing the expected answer.
        unsetenv("PSX_LOAD_DELAY");
        unsetenv("PSX_POLL_PROOF");
        // Both multipliers are odd, so the 256 bytes of each block are all different and a load
        // from a wrong offset is seen. At offset 0x10 RAM holds 73 7A 81 88, giving 0x88817A73 as
        // a word, 0x7A73 as a halfword and 0x73 as a byte.
        for (uint32_t i = 0; i < 0x100; ++i) memory_get_ram_ptr()[0x100000 + i] = (uint8_t)(i * 7 + 3);
        for (uint32_t i = 0; i < 0x100; ++i) memory_get_scratchpad_ptr()[i] = (uint8_t)(i * 5 + 1);
    }
    // One load of the width to r9 after a load to r8 still pending, from a
    // fresh machine in the case's state inside a translated function, its
    // record open (or direct).
    LoadOutcome run(int width, bool open, int *fast) {
        prepare();
        if (GetParam().set) GetParam().set();
        g_psx_cyc_bb_defer = 1;
        CPUState cpu{};
        cpu.read_word = psx_read_word;
        cpu.read_half = psx_read_half;
        cpu.read_byte = psx_read_byte;
        // Leaves timing work outstanding before the load: r8 pending with latency 5, and a
        // countdown of 2 on register 3, which is also the absorb register. From an idle record,
        // the two paths could agree without settling this.
        cpu.pending_load_reg = 8;
        cpu.pending_load_latency = 5;
        cpu.prev_load_reg = PSX_NO_REG;
        cpu.load_countdown[3] = 2;
        cpu.absorb_reg = 3;
        PsxCycLocal lc = PSX_CYC_DIRECT;
        if (open) {
            // Takes the record out of its direct state, where fast is -1, so that the open can
            // choose 1 or 2.
            lc.fast = 0;
            psx_cyc_local_open(&lc);
        }
        *fast = lc.fast;
        const uint32_t a = GetParam().address, mask = 1u << 4;
        LoadOutcome o{};
        o.value = width == 4 ? psx_cyc_load_word_l(&cpu, &lc, a, 9, mask)
                  : width == 2 ? psx_cyc_load_half_l(&cpu, &lc, a, 9, mask)
                               : psx_cyc_load_byte_inline_l(&cpu, &lc, a, 9, mask);
        // Cycles held in the open record reach the count only here; without the sync the open run
        // would come out short against the direct one.
        psx_cyc_local_sync(&lc);
        o.cycles = psx_get_cycle_count();
        std::memcpy(o.countdown, cpu.load_countdown, sizeof o.countdown);
        o.absorb = cpu.absorb_reg;
        o.prev = cpu.prev_load_reg;
        o.pending = cpu.pending_load_reg;
        o.latency = cpu.pending_load_latency;
        g_psx_cyc_bb_defer = 0;
        return o;
    }
};

TEST_P(LoadPath, AnOpenRecordLoadsAsADirectOne) {
    for (int width : {4, 2, 1}) {
        SCOPED_TRACE(width);
        int fast = 0, direct_fast = 0;
        const LoadOutcome open = run(width, true, &fast);
        const LoadOutcome direct = run(width, false, &direct_fast);
        // Also checks which road was tested: 2 is an open record on the plain bus, 1 an open
        // record that must take the careful way. Equal results alone wouldn't show that a case had
        // fallen back.
        EXPECT_EQ(fast, GetParam().plain ? 2 : 1);
        EXPECT_EQ(direct_fast, -1);
        EXPECT_EQ(open.value, direct.value);
        EXPECT_EQ(open.cycles, direct.cycles);
        EXPECT_EQ(std::memcmp(open.countdown, direct.countdown, sizeof open.countdown), 0);
        EXPECT_EQ(open.absorb, direct.absorb);
        EXPECT_EQ(open.prev, direct.prev);
        EXPECT_EQ(open.pending, direct.pending);
        EXPECT_EQ(open.latency, direct.latency);
    }
}

// A load's inline road alone answers where an open record on the plain bus
// loads from main RAM, and leaves the machine as the full helper does; else
// it declines with the machine and the record untouched.
TEST_P(LoadPath, TheInlineRoadAloneLoadsAsTheFullHelper) {
    const bool ram = psx_cyc_load_in_ram(GetParam().address);
    for (int width : {4, 2, 1}) {
        SCOPED_TRACE(width);
        int fast = 0;
        const LoadOutcome full = run(width, true, &fast);
        // run() has already loaded once, so the machine is rebuilt by hand here with the same
        // pending state. The read callbacks are left null, as the inline road is expected to
        // answer or decline without them.
        prepare();
        if (GetParam().set) GetParam().set();
        g_psx_cyc_bb_defer = 1;
        CPUState cpu{};
        cpu.pending_load_reg = 8;
        cpu.pending_load_latency = 5;
        cpu.prev_load_reg = PSX_NO_REG;
        cpu.load_countdown[3] = 2;
        cpu.absorb_reg = 3;
        const CPUState before = cpu;
        PsxCycLocal lc = PSX_CYC_DIRECT;
        lc.fast = 0;
        psx_cyc_local_open(&lc);
        // A marker that must survive a declined try, since the caller still has to make the load
        // by the full helper.
        uint32_t value = 0xDEADDEADu;
        const int done = psx_cyc_load_try_l(&cpu, &lc, GetParam().address, 9, 1u << 4, (uint32_t)width, &value);
        // Both conditions are needed: a plain record with an address outside main RAM declines,
        // and so does a RAM address under a state that isn't plain.
        EXPECT_EQ(done != 0, GetParam().plain && ram);
        if (done) {
            psx_cyc_local_sync(&lc);
            EXPECT_EQ(value, full.value);
            EXPECT_EQ(psx_get_cycle_count(), full.cycles);
            EXPECT_EQ(std::memcmp(cpu.load_countdown, full.countdown, sizeof full.countdown), 0);
            EXPECT_EQ(cpu.pending_load_reg, full.pending);
            EXPECT_EQ(cpu.pending_load_latency, full.latency);
        } else {
            EXPECT_EQ(value, 0xDEADDEADu);
            // Nothing was put in this record after its open, so a declined try must leave it at
            // zero, not at the 7 of the store tests.
            EXPECT_EQ(lc.cyc, 0u);
            EXPECT_EQ(std::memcmp(cpu.load_countdown, before.load_countdown, sizeof cpu.load_countdown), 0);
            EXPECT_EQ(cpu.absorb_reg, before.absorb_reg);
            EXPECT_EQ(cpu.prev_load_reg, before.prev_load_reg);
            EXPECT_EQ(cpu.pending_load_reg, before.pending_load_reg);
            EXPECT_EQ(cpu.pending_load_latency, before.pending_load_latency);
        }
        g_psx_cyc_bb_defer = 0;
    }
}

// Each row runs through both LoadPath tests, at widths 4, 2 and 1 in turn, so a new row's address
// must be aligned to 4.
INSTANTIATE_TEST_SUITE_P(States, LoadPath, ::testing::ValuesIn(kLoadCases),
                         case_name<LoadCase>);

}  // namespace
