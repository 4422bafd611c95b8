// The native overlay dispatch over hand-written C shards (gcc and tcc) and
// guest words placed in RAM: which targets run natively and which go to
// the interpreter, the gates, the lazy load and the miss cache; the
// protocol around a native run (nesting, flush functions, escapes, the unit
// depth, the interrupt pump, the call ring); stores into running code; and
// range candidates entered in the middle of a function.
#include <dlfcn.h>

#include <csetjmp>

#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "loader_world.h"
#include "overlays/overlay_callbacks.h"
#include "overlays/overlay_dispatch.h"

// Repeats the definition in native_wraps.cpp, which fills the vector below. Both must keep the
// same members in the same order, as the two files share the objects and the compiler sees them
// apart.
struct CheckCall {
    bool at;
    uint32_t pc;
};
extern std::vector<CheckCall> g_check_calls;
// Counts the calls that pass through the link-time wrap. The wrap still calls the real function,
// so a lazy load that is counted here is also carried out.
extern int g_try_load_calls;

namespace loader_test {
namespace {

constexpr uint32_t kEntry = 0x80100000u; // at or above the floor: loaded code
// The guest return address. No test puts code there; run() copies ra into pc, so finding this
// value in cpu.pc shows that the native function went through to its end.
constexpr uint32_t kReturn = 0x80012340u;

// What every test shard defines: the table, a cycle batch its flush puts
// on the clock through slot 3, a hook the test installs, call counters,
// and run(): count, note cpu->pc at entry, maybe report a bad entry, set
// v0, call the hook, return to ra.
const char *kPrelude = R"(#include <stdint.h>
#include "core/psx_overlay_abi.h"
typedef struct Cpu {
    uint32_t gpr[32], pc, hi, lo, cop0[32], gte_data[32], gte_ctrl[32], pad;
    uint32_t (*read_word)(uint32_t);
    void (*write_word)(uint32_t, uint32_t);
} Cpu;
static const PsxOverlayCallbacks *s_table;
uint32_t overlay_abi(void) { return 25u; }
void overlay_init(const PsxOverlayCallbacks *t) { s_table = t; }
uint32_t g_batch;
int g_flushes;
void overlay_flush_cycles(void) {
    ++g_flushes;
    if (g_batch) { uint32_t n = g_batch; g_batch = 0; s_table->advance_cycles(n); }
}
void (*g_hook)(void *cpu, uint32_t entry);
uint32_t g_calls, g_entry_pc, g_bad_entry_left;
static void run(Cpu *cpu, uint32_t entry, uint32_t value) {
    ++g_calls;
    g_entry_pc = cpu->pc;
    if (g_bad_entry_left) {
        --g_bad_entry_left;
        s_table->native_bad_entry((struct CPUState *)cpu, 0, entry);
        return;
    }
    cpu->gpr[2] = value;
    if (g_hook) g_hook(cpu, entry);
    cpu->pc = cpu->gpr[31];
}
)";

std::string run_body(uint32_t entry, uint32_t value) {
    // For kEntry and 7 the text is "run((Cpu *)cpu, 0x80100000u, 7u);", well within the 96 bytes.
    // The address keeps its segment bits, so the hook receives the entry as the test wrote it.
    char b[96];
    std::snprintf(b, sizeof b, "run((Cpu *)cpu, 0x%08Xu, %uu);", entry, value);
    return b;
}

// A function of n words of plain code at entry that sets v0 to value.
Func func(uint32_t entry, uint32_t value, uint32_t bytes = 0x40) {
    // One range that starts at the entry itself. Range lookups depend on that: a function whose
    // entry is not its lowest range start can be reached through its entry but not through its
    // middle. The default of 0x40 bytes is 16 words.
    Func f{entry, {{entry, bytes}}};
    f.body = run_body(entry, value);
    return f;
}

using Hook = void (*)(void *, uint32_t);

// The fixture of all dispatch tests. Except in the lazy load test, a test calls init(), builds and
// loads shards with load(), reaches into them with symbol(), and then calls dispatch() and
// compares the loader's counters.
class Native : public LoaderWorld {
protected:
    void SetUp() override {
        LoaderWorld::SetUp();
        g_check_calls.clear();
        g_try_load_calls = 0;
        // 256 words fill 0x80100000 to 0x801003FF, so the functions that tests place at kEntry and
        // at kEntry + 0x100 all lie over known code. A test that uses another address has to place
        // its own words.
        place_words(kEntry, plain_code(256));
        cpu.gpr[31] = kReturn;
    }
    // Builds a shard of the functions outside the cache tree and loads it.
    // segment_dir: "seg-kuseg" or "seg-kseg1" for functions entered there.
    std::string load(const Compiler &cc, std::vector<Func> funcs, uint32_t tag = 1, bool expect_load = true,
                     const std::string &segment_dir = "") {
        Shard s;
        s.prelude = kPrelude;
        s.abi = 0; // the prelude defines overlay_abi
        s.funcs = std::move(funcs);
        // The segment line gives the base of the segment the entries belong to, 0 for KUSEG and
        // A0000000 for KSEG1. Without a segment directory the line is left as the shard has it by
        // default.
        if (segment_dir == OVERLAY_CACHE_SEG_KUSEG_DIR) s.segment_line = "S 0";
        if (segment_dir == OVERLAY_CACHE_SEG_KSEG1_DIR) s.segment_line = "S A0000000";
        // The file name is made from kEntry's physical address and the tag, whatever functions the
        // shard holds. Two shards of one compiler in one test therefore need different tags, or
        // the second would be written over the first.
        const std::string path = dir.path() + "/shards/" + cc.name + "/" +
                                 (segment_dir.empty() ? "" : segment_dir + "/") + shard_name(kEntry & 0x1FFFFFFFu, tag);
        // The prelude includes a header of the source tree, so the shard's compiler needs that
        // tree on its include path.
        EXPECT_TRUE(build_shard(cc, s, path, std::string("-I") + PSX_SOURCE_DIR));
        if (expect_load) {
            EXPECT_GT(load_one_dll(path.c_str(), nullptr), 0) << last();
        }
        return path;
    }
    template <class T> static T *symbol(const std::string &path, const char *name) {
        // RTLD_NOLOAD yields a handle only if the library is already loaded, so the test changes
        // the variables of the very copy the loader runs instead of bringing in a second one.
        void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(h, nullptr) << path;
        void *s = h ? dlsym(h, name) : nullptr;
        // Gives back only the reference taken above. The returned pointer stays good for as long
        // as the loader keeps the library loaded.
        if (h) dlclose(h);
        return static_cast<T *>(s);
    }
    int dispatch(uint32_t target) {
        // An earlier run leaves kReturn in pc. Clearing it keeps that old value from passing as
        // the result of this call, and lets a test see what pc the dispatch hands to the function:
        // 0 for an exact entry, the target for an entry in the middle.
        cpu.pc = 0;
        return overlay_loader_dispatch(&cpu, target);
    }
    static const OverlayLoaderCounters &c() { return g_overlay_counters; }
    static const OverlayDispatchCounters &d() { return g_overlay_dispatch_counters; }
};

// --------------------------------------------------------- which targets

TEST_F(Native, AValidExactCandidateRunsAndReturnsWhereItsFunctionDoes) {
    init();
    const std::string a = load(kGcc, {func(kEntry, 7)});
    ASSERT_EQ(dispatch(kEntry), 1);
    EXPECT_EQ(cpu.gpr[2], 7u);
    EXPECT_EQ(cpu.pc, kReturn);
    EXPECT_EQ(*symbol<uint32_t>(a, "g_entry_pc"), 0u) << "an exact entry starts at the function's top";
    EXPECT_EQ(c().disp_native, 1u);
    EXPECT_EQ(c().disp_interp, 0u);
    EXPECT_TRUE(overlay_loader_is_candidate(kEntry));
    EXPECT_FALSE(overlay_loader_is_candidate(kEntry + 2)) << "not word-aligned";
    // The address lies inside the function's range, but the question is about entries, so being
    // covered by a candidate is not enough.
    EXPECT_FALSE(overlay_loader_is_candidate(kEntry + 4));
}

TEST_F(Native, NothingRunsWhileTheLoaderIsInactive) {
    // init() is left out on purpose; that is what keeps the loader inactive here.
    EXPECT_EQ(dispatch(kEntry), 0);
    EXPECT_EQ(overlay_loader_call_native(&cpu, kEntry), 0);
    EXPECT_FALSE(overlay_loader_is_candidate(kEntry));
    EXPECT_EQ(c().disp_interp, 0u) << "an inactive loader counts nothing";
}

TEST_F(Native, AKseg2TargetNeverRunsNatively) {
    init();
    load(kGcc, {func(kEntry, 7)});
    // 0xC0100000 has the same low 29 bits as kEntry, so a valid candidate exists at that physical
    // address and the segment alone is the reason for refusing it. The second target, physical
    // 0x1000, has no candidate at all and is counted the same way.
    EXPECT_EQ(dispatch(0xC0100000u), 0);
    EXPECT_EQ(dispatch(0xC0001000u), 0);
    EXPECT_EQ(c().disp_native, 0u);
    EXPECT_EQ(c().disp_interp, 2u);
    EXPECT_EQ(d().segment_alias_interp, 2u);
    EXPECT_EQ(g_try_load_calls, 0);
}

TEST_F(Native, TheGamesCleanTextWithNoCandidateLeavesNoRememberedMiss) {
    init();
    const uint32_t text = 0x80050000u; // between 64 KiB and the floor, not dirty
    EXPECT_EQ(dispatch(text), 0);
    EXPECT_FALSE(overlay_lazy_miss_cached(text));
    EXPECT_EQ(g_try_load_calls, 0) << "the game's own text is never loaded lazily";
    EXPECT_EQ(c().disp_interp, 1u);
}

TEST_F(Native, TheBlocklistAndNativeExecutionOffRefuseAValidCandidate) {
    init();
    load(kGcc, {func(kEntry, 7)});
    // The result is the number of entries after the call. The second add passes the same address
    // without its segment bits and still answers 1, so entries are compared as physical addresses
    // and a duplicate takes no slot.
    EXPECT_EQ(overlay_loader_native_block_add(kEntry), 1);
    EXPECT_EQ(overlay_loader_native_block_add(kEntry & 0x1FFFFFFFu), 1) << "the same physical address";
    EXPECT_EQ(dispatch(kEntry), 0);
    // Counts the dispatches that had a valid candidate and were held back by a gate. Both gates
    // raise it, to 1 here and to 2 below, while the block hits count the blocklist alone.
    EXPECT_EQ(d().would_run_native, 1u);
    EXPECT_EQ(overlay_loader_native_block_hits(), 1u);

    overlay_loader_native_block_clear();
    EXPECT_EQ(overlay_loader_native_block_hits(), 0u);
    overlay_loader_set_native_exec(0);
    EXPECT_EQ(dispatch(kEntry), 0);
    EXPECT_EQ(d().would_run_native, 2u);
    EXPECT_EQ(overlay_loader_native_block_hits(), 0u);
    EXPECT_EQ(overlay_loader_call_native(&cpu, kEntry), 0) << "the interpreter's calls check it first";
    overlay_loader_set_native_exec(1);
    EXPECT_EQ(dispatch(kEntry), 1);
    // The two refused dispatches. The refused overlay_loader_call_native() in between is not among
    // them, because it gave up before it reached the dispatch.
    EXPECT_EQ(c().disp_interp, 2u);
}

TEST_F(Native, TheBlocklistHoldsSixtyFourEntries) {
    init();
    // Each address is new, so the result climbs from 1 to 64. With the list full, the next new
    // address gets -1.
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(overlay_loader_native_block_add(0x80100000u + i * 4), int(i) + 1);
    EXPECT_EQ(overlay_loader_native_block_add(0x80200000u), -1);
    uint32_t out[4] = {};
    // The result is the size of the whole list, not the number copied: 64 with room for 4, and
    // still 64 with room for none. The entries come out as physical addresses in the order they
    // were added, so out[3] is 0x00100000 + 3 * 4.
    EXPECT_EQ(overlay_loader_native_block_list(out, 4), 64);
    EXPECT_EQ(out[3], 0x0010000Cu);
    EXPECT_EQ(overlay_loader_native_block_list(out, 0), 64);
}

TEST_F(Native, ABadEntryReportMakesThatDispatchAnInterpretedOne) {
    init();
    const std::string a = load(kGcc, {func(kEntry, 7)});
    *symbol<uint32_t>(a, "g_bad_entry_left") = 1;
    // run() uses up the one bad entry, reports it through the callback table and returns before it
    // sets v0 or pc. The dispatch then counts the call as interpreted although the shard was
    // entered.
    EXPECT_EQ(dispatch(kEntry), 0);
    EXPECT_EQ(c().disp_native, 0u);
    EXPECT_EQ(c().disp_interp, 1u);
    EXPECT_EQ(g_native_bad_entry, 0) << "cleared by the dispatch";
    // The candidate stays valid after a bad entry, so the same target runs natively once the shard
    // accepts it.
    EXPECT_EQ(dispatch(kEntry), 1);
    EXPECT_EQ(c().disp_native, 1u);
    EXPECT_EQ(cpu.gpr[2], 7u);
}

TEST_F(Native, TheGccCandidateRunsAndWhenItIsStaleTheTccOne) {
    init();
    // The tcc range covers the first 16 bytes, the gcc range 64 bytes from the same entry. The
    // store at offset 0x20 below thus changes bytes that only the gcc candidate depends on, and
    // one invalidation is counted.
    load(kTcc, {func(kEntry, 1, 0x10)}, 1);
    load(kGcc, {func(kEntry, 2, 0x40)}, 2);
    ASSERT_EQ(dispatch(kEntry), 1);
    EXPECT_EQ(cpu.gpr[2], 2u);
    psx_write_word(kEntry + 0x20, 0xDEADBEEFu); // inside the gcc ranges only
    ASSERT_EQ(dispatch(kEntry), 1);
    EXPECT_EQ(cpu.gpr[2], 1u);
    EXPECT_EQ(c().invalidations, 1u);
}

TEST_F(Native, TheFirstDispatchIntoAnUnloadedRegionLoadsItsShardAndRunsIt) {
    constexpr uint32_t kRegion = 0x00108000u, kLoaded = 0x80108000u;
    // 0x2000 bytes take in both targets of this test, kLoaded and kLoaded + 0x1000.
    dirty_ram_mark_executable_range(kRegion, 0x2000);
    place_words(kLoaded, plain_code(64));
    Shard s;
    s.prelude = kPrelude;
    s.abi = 0;
    s.funcs = {func(kLoaded, 9)};
    // Unlike load(), this puts the shard into the compiler's cache folder and does not load it. It
    // is built before init(), and the first dispatch has to find it there by its region.
    ASSERT_TRUE(build_shard(kGcc, s, folder(kGcc) + "/" + shard_name(kRegion, 1), std::string("-I") + PSX_SOURCE_DIR));
    init();
    ASSERT_EQ(dispatch(kLoaded), 1) << last();
    EXPECT_EQ(cpu.gpr[2], 9u);
    EXPECT_EQ(g_try_load_calls, 1);
    EXPECT_EQ(dispatch(kLoaded), 1);
    EXPECT_EQ(g_try_load_calls, 1) << "registered now";

    // A region without shards: looked for once, then answered from the
    // miss cache.
    EXPECT_EQ(dispatch(kLoaded + 0x1000), 0);
    EXPECT_EQ(g_try_load_calls, 2);
    EXPECT_TRUE(overlay_lazy_miss_cached(kLoaded + 0x1000));
    EXPECT_EQ(dispatch(kLoaded + 0x1000), 0);
    EXPECT_EQ(g_try_load_calls, 2);
    // Until a store into a watched page.
    psx_write_word(kLoaded + 0x3C, plain_code(64)[15]);
    EXPECT_EQ(dispatch(kLoaded + 0x1000), 0);
    EXPECT_EQ(g_try_load_calls, 3);
}

// ------------------------------------------------------------- protocol

// The test's hook: nested dispatches of the same entry, 65 deep.
int g_depth = 0;
int g_depth_inside_65 = -1;
std::vector<int> g_depth_after_return;
// Runs inside run() and dispatches the same entry again until the 65th call, which only notes the
// depth. The other 64 calls each record the depth after their inner call has returned, so the
// vector fills from the innermost call outwards.
void nest_hook(void *p, uint32_t entry) {
    auto *state = static_cast<CPUState *>(p);
    if (++g_depth == 65) {
        g_depth_inside_65 = overlay_active_depth();
        return;
    }
    const uint32_t ra = state->gpr[31];
    // Makes the nested call an exact entry from the top, as dispatch() does for the outermost one.
    state->pc = 0;
    overlay_loader_dispatch(state, entry);
    state->gpr[31] = ra;
    g_depth_after_return.push_back(overlay_active_depth());
}

TEST_F(Native, SixtyFiveNestedCallsLeaveTheLastOffTheActiveStack) {
    init();
    const std::string a = load(kGcc, {func(kEntry, 7)});
    *symbol<Hook>(a, "g_hook") = nest_hook;
    ASSERT_EQ(dispatch(kEntry), 1);
    EXPECT_EQ(g_depth, 65);
    EXPECT_EQ(g_depth_inside_65, 64) << "the 65th call is not on the stack";
    ASSERT_EQ(g_depth_after_return.size(), 64u);
    EXPECT_EQ(g_depth_after_return[0], 64) << "after the 65th returned the stack still holds the first 64";
    // The last value comes from the first call, which is then alone on the stack. The count falls
    // evenly from 64 to 1 only if the 65th call, which was not pushed, does not pop anything
    // either.
    EXPECT_EQ(g_depth_after_return[63], 1);
    EXPECT_EQ(overlay_active_depth(), 0);
    EXPECT_EQ(overlay_loader_native_inprogress(), 0u);
    EXPECT_EQ(c().disp_native, 65u);
}

// Outer shard A calls inner shard B; what B's run and A's return see.
struct FlushSeen {
    void (*during_inner)(void) = nullptr;
    void (*after_inner)(void) = nullptr;
    uint64_t clock_in_inner = 0;
    int outer_flushes_in_inner = 0;
    uint32_t inprogress_in_inner = 0;
};
FlushSeen g_flush_seen;
int *g_outer_flushes = nullptr;
uint32_t *g_outer_batch = nullptr;
void inner_hook(void *, uint32_t) {
    // Taken while B runs, so it shows whose flush function is installed during the inner call; the
    // outer hook takes the same pointer again once B has returned.
    g_flush_seen.during_inner = g_overlay_flush_pending_cycles;
    g_flush_seen.clock_in_inner = psx_cycle_count;
    g_flush_seen.outer_flushes_in_inner = *g_outer_flushes;
    g_flush_seen.inprogress_in_inner = overlay_loader_native_inprogress();
}
void outer_hook(void *p, uint32_t) {
    auto *state = static_cast<CPUState *>(p);
    *g_outer_batch = 5; // cycles the outer shard counted and has not flushed
    const uint32_t ra = state->gpr[31];
    state->pc = 0;
    // Leads to shard B, whose one function is entered here. A is still in the middle of its run
    // with 5 unflushed cycles, so B would see a clock 5 cycles behind if the dispatch did not
    // flush A first.
    overlay_loader_dispatch(state, kEntry + 0x100);
    state->gpr[31] = ra;
    g_flush_seen.after_inner = g_overlay_flush_pending_cycles;
}

TEST_F(Native, AnInnerRunFlushesTheCallerFirstAndPutsTheOuterFlushBack) {
    init();
    const std::string a = load(kGcc, {func(kEntry, 1)}, 1);
    const std::string b = load(kTcc, {func(kEntry + 0x100, 2)}, 2);
    // Both pointers have to be set before the dispatch, since the hooks use them without a check.
    g_outer_flushes = symbol<int>(a, "g_flushes");
    g_outer_batch = symbol<uint32_t>(a, "g_batch");
    *symbol<Hook>(a, "g_hook") = outer_hook;
    *symbol<Hook>(b, "g_hook") = inner_hook;
    const auto outer_flush = reinterpret_cast<void (*)(void)>(symbol<void>(a, "overlay_flush_cycles"));
    const auto inner_flush = reinterpret_cast<void (*)(void)>(symbol<void>(b, "overlay_flush_cycles"));

    const uint64_t clock = psx_cycle_count;
    ASSERT_EQ(dispatch(kEntry), 1);
    EXPECT_EQ(g_flush_seen.during_inner, inner_flush);
    EXPECT_EQ(g_flush_seen.after_inner, outer_flush);
    EXPECT_EQ(g_flush_seen.outer_flushes_in_inner, 1) << "the caller's flush ran before the callee";
    EXPECT_EQ(g_flush_seen.clock_in_inner, clock + 5) << "the caller's counted cycles reached the clock";
    EXPECT_EQ(g_flush_seen.inprogress_in_inner, (kEntry + 0x100) & 0x1FFFFFFFu);
    EXPECT_EQ(*symbol<int>(b, "g_flushes"), 1) << "the callee's own flush after its run";
    // Once before B was entered, which put the 5 cycles on the clock, and once after A's own run,
    // when its batch was already 0.
    EXPECT_EQ(*g_outer_flushes, 2);
    EXPECT_EQ(g_overlay_flush_pending_cycles, nullptr);
    EXPECT_EQ(g_exec_phase, 0);
}

std::jmp_buf g_escape;
void escape_hook(void *, uint32_t) {
    // What the exception escape does before its jump.
    overlay_loader_shadow_escape_fixup(1);
    std::longjmp(g_escape, 1);
}

TEST_F(Native, AnEscapeByLongJumpCallsAndClearsTheFlushFunction) {
    init();
    const std::string a = load(kGcc, {func(kEntry, 1)});
    *symbol<Hook>(a, "g_hook") = escape_hook;
    // setjmp answers 0 the first time and 1 after the hook's jump, which skips the branch and goes
    // on to the checks. The path string is set before setjmp and not changed afterwards, so it
    // still holds its value after the jump.
    if (setjmp(g_escape) == 0) {
        dispatch(kEntry);
        FAIL() << "the hook jumps";
    }
    // The jump skips the flush that follows a normal run, so this one comes from the fixup. If the
    // pointer stayed set, a later flush could call into a shard that is no longer running.
    EXPECT_EQ(*symbol<int>(a, "g_flushes"), 1);
    EXPECT_EQ(g_overlay_flush_pending_cycles, nullptr);

    // The scheduler's escape does the same.
    g_overlay_flush_pending_cycles = reinterpret_cast<void (*)(void)>(symbol<void>(a, "overlay_flush_cycles"));
    overlay_loader_shadow_scheduler_escape_fixup();
    EXPECT_EQ(*symbol<int>(a, "g_flushes"), 2);
    EXPECT_EQ(g_overlay_flush_pending_cycles, nullptr);
}

int g_unit_depth_seen = -1;
void unit_hook(void *, uint32_t) { g_unit_depth_seen = g_call_unit_depth; }

struct DeferCase {
    const char *name;
    const char *value; // null: unset
    // The unit depth expected inside the native function when the interpreter calls it.
    int depth;
};
// Found by GoogleTest through the argument's type; a failure then shows the case's name instead of
// the raw bytes of the struct.
void PrintTo(const DeferCase &c, std::ostream *os) { *os << c.name; }
class UnitDefer : public Native, public ::testing::WithParamInterface<DeferCase> {};

TEST_P(UnitDefer, InterpreterCallsRaiseTheUnitDepthUnlessTurnedOff) {
    if (GetParam().value) setenv("PSX_OVERLAY_UNIT_DEFER", GetParam().value, 1);
    init();
    const std::string a = load(kGcc, {func(kEntry, 1)});
    *symbol<Hook>(a, "g_hook") = unit_hook;
    cpu.pc = 0;
    EXPECT_EQ(overlay_loader_call_native(&cpu, kEntry), 1);
    EXPECT_EQ(g_unit_depth_seen, GetParam().depth);
    EXPECT_EQ(g_call_unit_depth, 0);
    // A dispatch is not an interpreter call: no unit.
    g_unit_depth_seen = -1;
    EXPECT_EQ(dispatch(kEntry), 1);
    // 0 and not -1, which shows that the hook did run and saw no unit.
    EXPECT_EQ(g_unit_depth_seen, 0);
    unsetenv("PSX_OVERLAY_UNIT_DEFER");
}

// The values that start with n, N or 0 turn the unit off; unset, empty and 1 leave it on. The
// names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Values, UnitDefer,
                         ::testing::Values(DeferCase{"unset", nullptr, 1}, DeferCase{"empty", "", 1},
                                           DeferCase{"yes", "1", 1}, DeferCase{"n", "no", 0},
                                           DeferCase{"N", "N", 0}, DeferCase{"zero", "0", 0}),
                         [](const ::testing::TestParamInfo<DeferCase> &i) { return std::string(i.param.name); });

TEST_F(Native, AnInterpreterCallNeedsAKnownEntry) {
    init();
    load(kGcc, {func(kEntry, 1)});
    // A dispatch to such an address would continue in the middle of the function, but a call from
    // the interpreter is accepted at exact entries only.
    EXPECT_EQ(overlay_loader_call_native(&cpu, kEntry + 0x10), 0) << "inside the function, not an entry";
    EXPECT_EQ(overlay_loader_call_native(&cpu, 0xC0100000u), 0);
    EXPECT_EQ(overlay_loader_call_native(&cpu, 0x00100000u), 0) << "no KUSEG candidate";
    EXPECT_EQ(c().disp_interp, 0u) << "none of them reached the dispatch";
}

TEST_F(Native, WithThePostPumpTheRunIsFollowedByACheckAtItsPc) {
    setenv("PSX_OVERLAY_IRQ_POST_PUMP", "1", 1);
    init();
    load(kGcc, {func(kEntry, 1)});
    ASSERT_EQ(dispatch(kEntry), 1);
    ASSERT_EQ(g_check_calls.size(), 1u);
    EXPECT_TRUE(g_check_calls[0].at);
    EXPECT_EQ(g_check_calls[0].pc, kReturn);
    // run() copies this 0 into pc. There is then no address to resume at, and the dispatch makes
    // the check that takes no pc, which the wrap records with at set to false.
    cpu.gpr[31] = 0; // the function returns to no address
    ASSERT_EQ(dispatch(kEntry), 1);
    ASSERT_EQ(g_check_calls.size(), 2u);
    EXPECT_FALSE(g_check_calls[1].at);
}

TEST_F(Native, WithoutThePostPumpNoCheckFollows) {
    init();
    load(kGcc, {func(kEntry, 1)});
    ASSERT_EQ(dispatch(kEntry), 1);
    EXPECT_TRUE(g_check_calls.empty());
}

OverlayNativeCall g_record_inside{};
// Copies the record, because its returned field changes when the call ends. Sequence numbers start
// at 1, so the total is also the number of the newest record.
void ring_hook(void *, uint32_t) { g_record_inside = *overlay_native_call(overlay_native_calls_total()); }

TEST_F(Native, EachRingRecordHoldsEntryCrcFrameSequenceAndReturned) {
    init();
    const std::string a = load(kGcc, {func(kEntry, 1)});
    // Wider than 32 bits on purpose: the ring keeps the low half of the frame count, which is 7
    // here.
    s_frame_count = 0x100000007ull;
    *symbol<Hook>(a, "g_hook") = ring_hook;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(dispatch(kEntry), 1);
    EXPECT_EQ(overlay_native_calls_total(), 3u);
    EXPECT_EQ(g_record_inside.returned, 0u) << "open while the call runs";
    EXPECT_EQ(g_record_inside.seq, 3u);
    for (uint64_t seq = 1; seq <= 3; ++seq) {
        const OverlayNativeCall *r = overlay_native_call(seq);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->entry, kEntry & 0x1FFFFFFFu);
        EXPECT_EQ(r->crc, g_overlay_cands[0].crc);
        EXPECT_EQ(r->frame, 7u);
        EXPECT_EQ(r->seq, seq);
        EXPECT_EQ(r->returned, 1u);
    }
    // Only 1 to 3 have been handed out; a number before the first or after the last has no record.
    EXPECT_EQ(overlay_native_call(0), nullptr);
    EXPECT_EQ(overlay_native_call(4), nullptr);
}

// ------------------------------------------------------ self-modification

TEST_F(Native, AFunctionStoringIntoItsOwnCodeFinishesAndIsBlacklisted) {
    init();
    // Written out instead of using func(), since the body has to store through the guest's write
    // path into its own range. It also sets the last store pc through the table, which is where
    // the pc reported below comes from.
    Func f{kEntry, {{kEntry, 0x40}}};
    f.body = "Cpu *c = (Cpu *)cpu; *s_table->last_store_pc = 0x80100008u; c->write_word(0x80100010u, "
             "0x12345678u); c->gpr[2] = 77; c->pc = c->gpr[31];";
    load(kGcc, {f});
    ASSERT_EQ(dispatch(kEntry), 1);
    EXPECT_EQ(cpu.gpr[2], 77u) << "the call finished";
    EXPECT_EQ(g_overlay_cands[0].state, OVERLAY_CAND_BLACKLISTED);
    EXPECT_EQ(last(), "blacklist self-mod entry 0x00100000 (write 0x00100010)");
    EXPECT_EQ(d().selfmod, 1u);
    uint32_t pc = 0, address = 0, size = 0;
    // The null arguments are counters this test does not need; the three it asks for describe the
    // latest store into running code.
    overlay_loader_get_counters(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &pc, &address, &size, nullptr,
                                nullptr);
    EXPECT_EQ(pc, 0x80100008u);
    EXPECT_EQ(address, 0x00100010u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(overlay_loader_registered_count(), 0);
    EXPECT_EQ(dispatch(kEntry), 0) << "interpreted from now on";
}

TEST_F(Native, AStoreIntoAWatchedPageOutsideEveryRunningCallBlacklistsNothing) {
    init();
    load(kGcc, {func(kEntry, 1)});
    // The word belongs to the candidate, but no native call is active, so the store is an ordinary
    // change of code. The candidate stays marked valid until the next dispatch checks its bytes,
    // and it then becomes stale, not blacklisted.
    psx_write_word(kEntry + 0x10, 0x12345678u);
    EXPECT_EQ(g_overlay_cands[0].state, OVERLAY_CAND_VALID) << "only validation notices";
    EXPECT_EQ(d().selfmod, 0u);
    EXPECT_EQ(dispatch(kEntry), 0);
    EXPECT_EQ(g_overlay_cands[0].state, OVERLAY_CAND_STALE);
}

// --------------------------------------------------------- range candidates

TEST_F(Native, ADispatchIntoAFunctionsMiddleContinuesThere) {
    init();
    const std::string a = load(kGcc, {func(kEntry, 5)});
    // The probe watches one physical address, and dispatches to it leave their outcome there. In
    // these tests 2 means that a candidate ran, 1 that none matched and 3 that the match was
    // device-touched.
    g_overlay_cps_probe.pc = (kEntry + 0x10) & 0x1FFFFFFFu;
    ASSERT_EQ(dispatch(kEntry + 0x10), 1);
    EXPECT_EQ(*symbol<uint32_t>(a, "g_entry_pc"), kEntry + 0x10);
    EXPECT_EQ(cpu.gpr[2], 5u);
    EXPECT_EQ(g_overlay_cps_probe.outcome, 2);
    EXPECT_EQ(g_overlay_cps_probe.candidate, 0);
    EXPECT_EQ(g_overlay_cps_probe.containing, 1);
    const OverlayNativeCall *r = overlay_native_call(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->entry, (kEntry + 0x10) & 0x1FFFFFFFu) << "the ring names the target";

    // Its bytes changed: no match, the interpreter runs it.
    psx_write_word(kEntry + 0x20, 0x12345678u);
    EXPECT_EQ(dispatch(kEntry + 0x10), 0);
    EXPECT_EQ(g_overlay_cps_probe.outcome, 1);
    EXPECT_EQ(g_overlay_cps_probe.candidate, -1);
}

TEST_F(Native, ACandidateWhoseEntryIsNotItsLowestRangeStartNeverMatches) {
    init();
    // The lowest range starts at kEntry and the entry is 0x20 higher. The targets below try both
    // ranges, 0x24 in the second and 0x4 in the first, and neither is matched.
    Func f{kEntry + 0x20, {{kEntry, 0x10}, {kEntry + 0x20, 0x20}}};
    f.body = run_body(kEntry + 0x20, 3);
    load(kGcc, {f});
    EXPECT_EQ(dispatch(kEntry + 0x24), 0);
    EXPECT_EQ(dispatch(kEntry + 0x4), 0);
    EXPECT_EQ(overlay_find_by_range(0x80000000u, (kEntry + 0x24) & 0x1FFFFFFFu), -1);
    EXPECT_EQ(dispatch(kEntry + 0x20), 1) << "its entry still runs";
}

TEST_F(Native, ADeviceTouchedRangeCandidateIsLeftToTheInterpreter) {
    init();
    load(kGcc, {func(kEntry, 5)});
    g_overlay_cands[0].device_touch = 1;
    g_overlay_cps_probe.pc = (kEntry + 0x10) & 0x1FFFFFFFu;
    EXPECT_EQ(dispatch(kEntry + 0x10), 0);
    EXPECT_EQ(g_overlay_cps_probe.outcome, 3);
    EXPECT_EQ(dispatch(kEntry), 0) << "nor does its entry run";
}

TEST_F(Native, TheHigherFlavourThenTheLaterRangeCandidateServes) {
    init();
    load(kTcc, {func(kEntry, 1)}, 1);
    load(kTcc, {func(kEntry, 2)}, 2);
    ASSERT_EQ(dispatch(kEntry + 0x10), 1);
    EXPECT_EQ(cpu.gpr[2], 2u) << "equal flavour: the later one";
    // The previous dispatch left the tcc candidate as the remembered answer for this address. Were
    // it not dropped when a candidate is registered, v0 would still be 2.
    load(kGcc, {func(kEntry, 3)}, 3);
    ASSERT_EQ(dispatch(kEntry + 0x10), 1);
    EXPECT_EQ(cpu.gpr[2], 3u) << "a new candidate: the cache's generation moved";
}

TEST_F(Native, KusegAndKseg1TargetsRunTheirOwnSegmentsCandidates) {
    init();
    Func k1 = func(0xA0100000u, 11);
    Func ku = func(0x00100040u, 12, 0x10);
    // The entry names the segment, but the ranges are given as KSEG0 addresses, so the ones func()
    // derived from the entries are replaced. The two functions cover 0x00 to 0x3F and 0x40 to 0x4F
    // and do not overlap.
    k1.ranges = {{0x80100000u, 0x40}};
    ku.ranges = {{0x80100040u, 0x10}};
    load(kGcc, {k1}, 1, true, OVERLAY_CACHE_SEG_KSEG1_DIR);
    load(kTcc, {ku}, 2, true, OVERLAY_CACHE_SEG_KUSEG_DIR);
    ASSERT_EQ(dispatch(0xA0100000u), 1);
    EXPECT_EQ(cpu.gpr[2], 11u);
    ASSERT_EQ(dispatch(0x00100040u), 1);
    EXPECT_EQ(cpu.gpr[2], 12u);
    EXPECT_EQ(d().segment_native, 2u);
    // The same physical address as the KSEG1 function that has just run. Candidates are kept apart
    // by segment, so it does not serve this one.
    EXPECT_EQ(dispatch(0x80100000u), 0) << "no KSEG0 candidate there";
}

} // namespace
} // namespace loader_test
