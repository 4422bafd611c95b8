// The overlay callback table as a shard compiled here with gcc and with tcc
// sees it before any loader starts: every slot at its offset, holding the
// runtime's entry or global. The shard keeps the table from overlay_init,
// charges its cycles through slot 3 and reports a bad entry through slot
// 16; and slot 3's rules for the open batch on a live machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "core/psx_overlay_abi.h"
#include "devices/gte.h"
#include "devices/pgxp.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_sites.h"
#include "overlays/overlay_callbacks.h"
#include "overlays/overlay_ci.h"
#include "overlays/overlay_posix.h"
#include "tests/support/device_world.h"
#include "tests/support/scratch_dir.h"

namespace {

// Builds the table shard with each installed compiler, opens it as a shared library and compares
// what it reads from the callback table with addresses taken in this program. shard_of builds and
// keeps one library per compiler; ShardTable picks it by the test parameter, and ShardCalls adds a
// machine and hands the shard the table so that its functions can call back. SlotThreeCharges
// needs no shard: it sets the batch and mode globals and calls slot 3 straight from the table. The
// clock and the counters are shared by the whole process, so their changes are compared, not their
// absolute values.
template <class F>
const void *entry(F *f) {
    // A function pointer has no implicit conversion to an object pointer; with the cast, functions
    // and the addresses of globals fit in one array.
    return reinterpret_cast<const void *>(f);
}

// What each slot must hold, then the five hooks slot 43 points at.
const void *const kExpected[PSX_OVERLAY_CALLBACK_SLOTS + 5] = {
    entry(overlay_dispatch_call_probed),   entry(overlay_ci_wrapper),
    entry(overlay_ci_at_wrapper),          entry(psx_advance_cycles_out_of_line),
    entry(gte_execute),                    entry(psx_syscall),
    entry(psx_unknown_dispatch),           nullptr,
    entry(psx_restore_state_escape),       &g_psx_call_bail,
    &g_psx_bail_first,                     &g_psx_bail_resolved,
    entry(psx_ws_backdrop_x),              entry(psx_ws_x_margin),
    entry(psx_ws_sprite_tag),              entry(psx_ws_backdrop_value),
    entry(psx_native_bad_entry),           entry(psx_cyc_load_word_slow),
    entry(psx_cyc_load_half_slow),         entry(psx_cyc_load_byte),
    entry(psx_cyc_lwc2_read),              entry(psx_icache_fetch_fn),
    entry(psx_muldiv_set_out_of_line),     entry(psx_muldiv_stall_out_of_line),
    entry(psx_mult_latency_s_out_of_line), entry(psx_mult_latency_u_out_of_line),
    entry(psx_gte_stall_out_of_line),      entry(psx_gte_read_out_of_line),
    entry(psx_slice_block_impl),           entry(gte_read_data),
    entry(gte_read_ctrl),                  entry(gte_write_data),
    entry(gte_write_ctrl),                 entry(psx_rfe_mark_escape),
    entry(psx_ws_player_x_bound),          entry(gte_precision_store_word),
    entry(psx_ws_depth_bound),             entry(psx_ws_plane_nx),
    entry(psx_ws_xclip_bound),             entry(psx_ws_cull_keep_result),
    entry(psx_ws_aspect_cone_result),      entry(psx_ws_angle_widen),
    entry(psx_game_text_native_ok),        &pgxp_hooks_table,
    entry(psx_ws_screen_x_bound),          entry(psx_mod_function_entry),
    &g_debug_last_store_pc,                entry(psx_pgxp_load),
    entry(psx_pgxp_store),                 entry(psx_pgxp_alu),
    entry(psx_pgxp_muldiv),                entry(psx_pgxp_cop2),
};

// An empty path stands for a compiler that is not installed, and its tests are skipped.
struct Compiler {
    const char *name;
    const char *path;
    const char *flags;
};
// The order matters: the test parameters 0 and 1 index this array, and shard_of keeps its
// libraries by the same index. With -Werror, a shard source that draws a warning from either
// compiler fails the build.
const Compiler kCompilers[] = {
    {"gcc", PSX_SHARD_GCC_PATH, "-std=c11 -Wall -Werror -shared -fPIC"},
    {"tcc", PSX_SHARD_TCC_PATH, "-std=c11 -Wall -Werror -shared"},
};

// The shard built by one compiler in a scratch folder and opened through
// the platform layer, once per compiler for the whole run.
struct Shard {
    ScratchDir dir{"overlay_table_shard"};
    void *handle = nullptr;
    std::string error;

    // F is the complete pointer type, such as uint32_t (*)(). Nothing checks it against the
    // shard's definition, so a changed signature in table_shard.c must be changed at the call here
    // too.
    template <class F>
    F symbol(const char *name) const {
        return reinterpret_cast<F>(psx_overlay_posix_library_symbol(handle, name));
    }
};

// Takes a reference into kCompilers, not a copy: the index comes from pointer subtraction, so the
// tcc entry gives 1 and a copied Compiler would give a meaningless index. The Shard is stored
// before the build starts, so a failure is kept as well; later tests get the same error instead of
// a second build.
const Shard &shard_of(const Compiler &cc) {
    static std::unique_ptr<Shard> built[2];
    std::unique_ptr<Shard> &s = built[&cc - kCompilers];
    if (s) return *s;
    s = std::make_unique<Shard>();
    const std::string out = s->dir.file("table_shard.so");
    const std::string cmd = std::string(cc.path) + " " + cc.flags + " -I'" + PSX_SOURCE_DIR + "' -o '" + out +
                            "' '" + PSX_TABLE_SHARD_SOURCE + "'";
    // The mode is set explicitly so that the library's permissions do not depend on the umask of
    // the test run.
    if (std::system(cmd.c_str()) != 0 || chmod(out.c_str(), 0755) != 0) {
        s->error = "building failed: " + cmd;
        return *s;
    }
    char why[512] = "";
    s->handle = psx_overlay_posix_library_open(out.c_str(), why, sizeof why);
    if (!s->handle) s->error = why;
    return *s;
}

// Works on the compiler that the parameter selects; shard stays null until SetUp has passed the
// installation check.
class ShardTable : public ::testing::TestWithParam<int> {
protected:
    const Compiler &cc = kCompilers[GetParam()];
    const Shard *shard = nullptr;

    void SetUp() override {
        // GTEST_SKIP returns from this function only, as the ASSERT below does, so a derived SetUp
        // must check for both outcomes before it uses shard.
        if (!*cc.path) GTEST_SKIP() << cc.name << " not installed";
        shard = &shard_of(cc);
        ASSERT_NE(shard->handle, nullptr) << shard->error;
    }
};

// Order matters here: the offsets need no table, but shard_read_table returns 0 until overlay_init
// has stored one.
TEST_P(ShardTable, SeesEverySlotAtItsOffsetHoldingTheRuntimesEntry) {
    ASSERT_EQ(g_overlay_loader_active, 0) << "no loader has started";
    const PsxOverlayCallbacks *table = overlay_loader_callbacks();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(overlay_loader_callbacks(), table) << "one table for the whole run";

    auto abi = shard->symbol<uint32_t (*)()>("overlay_abi");
    auto offsets = shard->symbol<void (*)(size_t *)>("shard_slot_offsets");
    auto init = shard->symbol<void (*)(const PsxOverlayCallbacks *)>("overlay_init");
    auto read = shard->symbol<int (*)(const void **)>("shard_read_table");
    ASSERT_TRUE(abi && offsets && init && read);
    // A literal, because the shard returns the header's own macro: comparing against that macro
    // would let a version change pass unnoticed.
    EXPECT_EQ(abi(), 25u);

    size_t at[PSX_OVERLAY_CALLBACK_SLOTS] = {};
    offsets(at);
    // The table must be pointer-sized slots without gaps: with 8-byte pointers slot 43 lies at
    // offset 344.
    for (size_t n = 0; n < PSX_OVERLAY_CALLBACK_SLOTS; ++n) EXPECT_EQ(at[n], n * sizeof(void *)) << "slot " << n;

    init(table);
    // The shard writes fixed indices 0 to 51, so this buffer must have room for 47 slots and 5
    // hooks.
    const void *seen[PSX_OVERLAY_CALLBACK_SLOTS + 5] = {};
    ASSERT_EQ(read(seen), 1) << "the shard kept the table";
    for (size_t n = 0; n < PSX_OVERLAY_CALLBACK_SLOTS; ++n) EXPECT_EQ(seen[n], kExpected[n]) << "slot " << n;
    EXPECT_EQ(seen[7], nullptr);
    // The hooks follow the last slot, so hook 0 is at index 47, both in seen and in kExpected.
    for (size_t h = 0; h < 5; ++h)
        EXPECT_EQ(seen[PSX_OVERLAY_CALLBACK_SLOTS + h], kExpected[PSX_OVERLAY_CALLBACK_SLOTS + h])
            << "precise-geometry hook " << h;
}

// The shard's functions on a live machine.
class ShardCalls : public ShardTable {
protected:
    CPUState cpu{};

    void SetUp() override {
        ShardTable::SetUp();
        // The base SetUp may have skipped or failed and still returned here, with shard null or
        // without a handle; going on would look up symbols in nothing.
        if (IsSkipped() || HasFatalFailure()) return;
        device_world_init(&cpu, 1000000);
        // The shard's table pointer is a static inside the library. Each test sets it again, so it
        // does not rely on another test having run first in the same process.
        shard->symbol<void (*)(const PsxOverlayCallbacks *)>("overlay_init")(overlay_loader_callbacks());
    }
};

// The shard charges 120 cycles. With an open batch of 37 the clock must move by 157 and the batch
// must end empty, so that the pending cycles are counted once.
TEST_P(ShardCalls, ChargeThroughSlot3WithThePendingBatch) {
    auto func = shard->symbol<void (*)(CPUState *)>("func_80010000");
    ASSERT_NE(func, nullptr);
    for (uint32_t batch : {0u, 37u}) {
        g_psx_cyc_batch = batch;
        g_psx_cyc_batch_limit = batch ? 64u : 0u;
        const uint64_t before = psx_cycle_count;
        func(&cpu);
        EXPECT_EQ(psx_cycle_count - before, 120u + batch) << "batch " << batch;
        EXPECT_EQ(g_psx_cyc_batch, 0u);
        EXPECT_EQ(g_psx_cyc_batch_limit, 0u);
    }
}

// The shard passes 0x80010000 as the owner and 0x80010100 as the entry; both must come back from
// the statistics, with the flag set and the count one higher.
TEST_P(ShardCalls, BadEntryThroughSlot16IsRecorded) {
    auto func = shard->symbol<void (*)(CPUState *)>("func_80010100");
    ASSERT_NE(func, nullptr);
    uint64_t count_before = 0;
    overlay_loader_bad_entry_stats(nullptr, nullptr, &count_before);
    g_native_bad_entry = 0;
    func(&cpu);
    EXPECT_EQ(g_native_bad_entry, 1);
    int32_t owner = 0, pc = 0;
    uint64_t count = 0;
    overlay_loader_bad_entry_stats(&owner, &pc, &count);
    // Both addresses have the top bit set and are negative as int32_t, so they are compared as
    // unsigned values.
    EXPECT_EQ(static_cast<uint32_t>(owner), 0x80010000u);
    EXPECT_EQ(static_cast<uint32_t>(pc), 0x80010100u);
    EXPECT_EQ(count, count_before + 1);
    g_native_bad_entry = 0;
}

std::string compiler_name(const ::testing::TestParamInfo<int> &i) { return kCompilers[i.param].name; }
// The parameters are indices into kCompilers, and the names turn them into gcc and tcc in the test
// list. A new compiler needs an entry there, a value in both suites and a larger built array in
// shard_of.
INSTANTIATE_TEST_SUITE_P(Compilers, ShardTable, ::testing::Values(0, 1), compiler_name);
INSTANTIATE_TEST_SUITE_P(Compilers, ShardCalls, ::testing::Values(0, 1), compiler_name);

// Slot 3 called through the table: the open batch and the 32-bit rule.
struct ChargeCase {
    const char *name;
    uint32_t batch, n;
    int replay, conservative, in_service;
    uint64_t clock_moves;   // exactly
    uint64_t slow_charges;  // through the slow path, with their sum
    uint64_t slow_sum;
};

// GoogleTest finds this by overload and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const ChargeCase &c, std::ostream *os) { *os << c.name; }

class SlotThreeCharges : public ::testing::TestWithParam<ChargeCase> {
protected:
    CPUState cpu{};
    void SetUp() override { device_world_init(&cpu, 1000000); }
    // These globals outlive the fixture, so they are cleared for whatever test runs next in the
    // process.
    void TearDown() override {
        g_ls_replay_active = 0;
        g_event_step_conservative = 0;
        psx_in_device_service = 0;
        g_plp_cycle_diag = 0;
    }
};

TEST_P(SlotThreeCharges, MoveTheClockAsTheRulesSay) {
    const ChargeCase c = GetParam();
    const PsxOverlayCallbacks *table = overlay_loader_callbacks();
    g_psx_cyc_batch = c.batch;
    g_psx_cyc_batch_limit = c.batch ? 64u : 0u;
    if (c.batch > 64u) psx_next_service_cycle = ~0ull;  // no service for a batch this large
    g_ls_replay_active = c.replay;
    g_event_step_conservative = c.conservative;
    psx_in_device_service = c.in_service;
    g_plp_cycle_diag = 1;
    // The baselines are read after all the settings and right before the call, so the differences
    // belong to that one charge.
    const uint64_t calls = g_plp_adv_calls, sum = g_plp_adv_sum, clock = psx_cycle_count;
    table->advance_cycles(c.n);
    // The overflow cases need a 64-bit sum: 0xFFFFFF00 + 0x200 is 0x100000100, while 32-bit
    // arithmetic would wrap to 0x100 and lose 2^32 cycles.
    EXPECT_EQ(psx_cycle_count - clock, c.clock_moves);
    EXPECT_EQ(g_plp_adv_calls - calls, c.slow_charges);
    EXPECT_EQ(g_plp_adv_sum - sum, c.slow_sum);
    EXPECT_EQ(g_psx_cyc_batch, 0u);
    EXPECT_EQ(g_psx_cyc_batch_limit, 0u);
}

// A batch of 0xFFFFFF00 and 0x200 more overflow 32 bits: the batch goes
// onto the clock alone, then the 0x200, the slow path's when it is on
// (lockstep replay leaves the live clock alone, conservative stepping
// inside a device service adds them).
INSTANTIATE_TEST_SUITE_P(
    Rules, SlotThreeCharges,
    ::testing::Values(ChargeCase{"zero_without_batch", 0, 0, 0, 0, 0, 0, 0, 0},
                      ChargeCase{"zero_with_batch", 37, 0, 0, 0, 0, 37, 0, 0},
                      ChargeCase{"batch_and_n", 37, 120, 0, 0, 0, 157, 0, 0},
                      ChargeCase{"conservative_n", 0, 120, 0, 1, 1, 120, 1, 120},
                      ChargeCase{"overflow_plain", 0xFFFFFF00u, 0x200, 0, 0, 0, 0x100000100ull, 0, 0},
                      ChargeCase{"overflow_conservative", 0xFFFFFF00u, 0x200, 0, 1, 1, 0x100000100ull, 1, 0x200},
                      ChargeCase{"overflow_replay", 0xFFFFFF00u, 0x200, 1, 0, 0, 0xFFFFFF00u, 0, 0}),
    [](const ::testing::TestParamInfo<ChargeCase> &i) { return std::string(i.param.name); });

}  // namespace
