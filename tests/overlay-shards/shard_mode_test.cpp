// A translated function in the body protocol, compiled here as a shard with
// gcc and with tcc, run on the guest kit's machine against the runtime's
// callback table: its loads and stores through the record's memory
// callbacks with the last store pc written first, its guest call out and
// back through slot 0, its SYSCALL, its block-end interrupt checks, and
// every cycle it counts on the clock through slot 3 and
// overlay_flush_cycles; while the call bail is set it returns at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_overlay_abi.h"
#include "overlays/overlay_callbacks.h"
#include "overlays/overlay_ci.h"
#include "overlays/overlay_posix.h"
#include "tests/interp/mips_asm.h"
#include "tests/support/device_world.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr uint32_t kCallee = 0x80100200u;  // RAM code it calls, run by the interpreter
constexpr uint32_t kData = 0x80120000u;    // the three words its loop counts up
constexpr uint32_t kStorePc = 0x8010001Cu; // its SW
constexpr uint32_t kReturn = 0x80001000u;  // r31 on entry, pc on return
constexpr uint32_t kStack = 0x801FFEF0u;

// The cycle model's charges for the shard's own instructions, icache off:
// the entry block's four steps; per pass of the loop the LW (its own cycle
// and 7 with no load pending), ADDIU, the ADDIU of the loaded register (its
// cycle absorbed by the load), SW, BNE and the delay slot; the JAL block,
// the SYSCALL block and the JR block, two steps each.
constexpr uint64_t kEntryBlock = 4;
constexpr uint64_t kLoopPass = 1 + 7 + 1 + 0 + 1 + 1 + 1;
constexpr uint64_t kOwnCycles = kEntryBlock + 3 * kLoopPass + 2 + 2 + 2;
constexpr uint64_t kBlockEnds = 1 + 3 + 1 + 1 + 1;

struct Compiler {
    const char *name;
    const char *path;
    const char *flags;
};
const Compiler kCompilers[] = {
    {"gcc", PSX_SHARD_GCC_PATH, "-std=c11 -O2 -Wall -Werror -shared -fPIC -fvisibility=hidden"},
    {"tcc", PSX_SHARD_TCC_PATH, "-std=c11 -Wall -Werror -shared"},
};

// The shard built by one compiler in a scratch folder, opened through the
// platform layer, once per compiler for the whole run; with the names it
// leaves undefined.
struct Shard {
    ScratchDir dir{"overlay_protocol_shard"};
    void *handle = nullptr;
    std::string error;
    std::vector<std::string> undefined;

    template <class F>
    F symbol(const char *name) const {
        return reinterpret_cast<F>(psx_overlay_posix_library_symbol(handle, name));
    }
};

std::vector<std::string> undefined_symbols(const std::string &path) {
    std::vector<std::string> names;
    const std::string cmd = "nm -D --undefined-only '" + path + "'";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return {"(nm did not run)"};
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char kind = 0;
        char name[400] = "";
        if (std::sscanf(line, " %c %399s", &kind, name) == 2 && kind == 'U') names.push_back(name);
    }
    if (pclose(p) != 0) names.push_back("(nm failed)");
    return names;
}

const Shard &shard_of(const Compiler &cc) {
    static std::unique_ptr<Shard> built[2];
    std::unique_ptr<Shard> &s = built[&cc - kCompilers];
    if (s) return *s;
    s = std::make_unique<Shard>();
    const std::string out = s->dir.file("protocol_shard.so");
    const std::string cmd = std::string(cc.path) + " " + cc.flags + " -I'" + PSX_SOURCE_DIR + "' -o '" + out +
                            "' '" + PSX_PROTOCOL_SHARD_SOURCE + "'";
    if (std::system(cmd.c_str()) != 0 || chmod(out.c_str(), 0755) != 0) {
        s->error = "building failed: " + cmd;
        return *s;
    }
    s->undefined = undefined_symbols(out);
    char why[512] = "";
    s->handle = psx_overlay_posix_library_open(out.c_str(), why, sizeof why);
    if (!s->handle) s->error = why;
    return *s;
}

// The stores as the write callback sees them: the last store pc at the
// call, and the clock before and after the shard's flush, which the bus
// makes before a store's side effects.
struct StoreSeen {
    uint32_t addr, value, last_store_pc;
    uint64_t clock_before_flush, clock_after_flush;
};
std::vector<StoreSeen> s_stores;
void (*s_flush)(void) = nullptr;
void (*s_bus_write_word)(uint32_t, uint32_t) = nullptr;

void recording_write_word(uint32_t addr, uint32_t value) {
    StoreSeen seen{addr, value, g_debug_last_store_pc, psx_cycle_count, 0};
    s_flush();
    seen.clock_after_flush = psx_cycle_count;
    s_stores.push_back(seen);
    s_bus_write_word(addr, value);
}

uint64_t checks_counted() {
    OverlayCiCounters c{};
    overlay_ci_get_counters(&c);
    return c.skip_unit + c.skip_supp + c.skip_none + c.skip_sr + c.skip_deliv + c.enter;
}

class ShardMode : public ::testing::TestWithParam<int> {
protected:
    const Compiler &cc = kCompilers[GetParam()];
    const Shard *shard = nullptr;
    void (*func)(CPUState *) = nullptr;
    CPUState cpu{};

    void SetUp() override {
        if (!*cc.path) GTEST_SKIP() << cc.name << " not installed";
        shard = &shard_of(cc);
        ASSERT_NE(shard->handle, nullptr) << shard->error;
        EXPECT_TRUE(shard->undefined.empty()) << "linked against nothing, yet needs " << shard->undefined.front();
        func = shard->symbol<void (*)(CPUState *)>("func_80100000");
        auto abi = shard->symbol<uint32_t (*)()>("overlay_abi");
        auto init = shard->symbol<void (*)(const PsxOverlayCallbacks *)>("overlay_init");
        s_flush = shard->symbol<void (*)()>("overlay_flush_cycles");
        ASSERT_TRUE(func && abi && init && s_flush);
        EXPECT_EQ(abi(), PSX_OVERLAY_ABI_VERSION);

        ASSERT_EQ(psx_bios_activate(psx_bios_find("KIT-BIOS")), 1);
        device_world_init_with(PSX_KIT_BIOS_PATH, &cpu, 1000000);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        g_psx_icache_active = 0;
        g_psx_precise_slice = 0;
        g_psx_dispatch_depth = 0;
        g_psx_call_bail = 0;
        init(overlay_loader_callbacks());

        using namespace mips;
        const uint32_t callee[] = {addiu(v1, zero, 0x55), jr(ra), nop()};
        for (uint32_t i = 0; i < 3; ++i) psx_host_write_word(kCallee + 4 * i, callee[i]);
        for (uint32_t i = 0; i < 3; ++i) psx_host_write_word(kData + 4 * i, 10 * (i + 1));
        s_stores.clear();
        s_bus_write_word = cpu.write_word;
        cpu.write_word = recording_write_word;
        cpu.cop0[PSX_COP0_SR] = 0x1u; // IEc on, IM2 off: no interrupt is taken
        cpu.gpr[ra] = kReturn;
        cpu.gpr[sp] = kStack;
    }

    void TearDown() override {
        memory_set_sr_ptr(nullptr);
        psx_irq_set_cause_ptr(nullptr);
    }

    // The load state of a fresh record: no load pending or absorbing.
    void settle_loads() {
        std::memset(cpu.load_countdown, 0, sizeof cpu.load_countdown);
        cpu.absorb_reg = 0;
        cpu.prev_load_reg = cpu.pending_load_reg = PSX_NO_REG;
        cpu.pending_load_latency = 0;
    }

    // The interpreter's charge for the callee alone, called as the shard
    // calls it; the machine back as it was.
    uint64_t callee_cycles() {
        const CPUState saved = cpu;
        const uint64_t before = psx_cycle_count;
        cpu.gpr[mips::ra] = 0x80100030u;
        psx_dispatch_call(&cpu, kCallee, 0x80100030u);
        psx_advance_cycles(0);
        const uint64_t spent = psx_cycle_count - before;
        cpu = saved;
        return spent;
    }
};

TEST_P(ShardMode, RunsOnTheLiveMachineThroughTheTable) {
    const uint64_t callee = callee_cycles();
    settle_loads();
    const uint64_t checks = checks_counted();
    const uint64_t start = psx_cycle_count;
    cpu.pc = 0;
    func(&cpu);

    // The loop: loads and stores through the callbacks, the pc first.
    ASSERT_EQ(s_stores.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s_stores[i].addr, kData + 4 * i);
        EXPECT_EQ(s_stores[i].value, 10 * (i + 1) + 1);
        EXPECT_EQ(s_stores[i].last_store_pc, kStorePc);
        EXPECT_EQ(psx_read_word_raw(kData + 4 * i), 10 * (i + 1) + 1);
        // each store's charges wait on the shard's batch for the flush
        const uint64_t at_store = start + kEntryBlock + i * kLoopPass + 1 + 7 + 1 + 0 + 1;
        EXPECT_EQ(s_stores[i].clock_before_flush, start + kEntryBlock + i * kLoopPass);
        EXPECT_EQ(s_stores[i].clock_after_flush, at_store);
    }
    // The guest call ran and came back; the code after it ran too.
    EXPECT_EQ(cpu.gpr[mips::v1], 0x55u);
    EXPECT_EQ(cpu.gpr[mips::v0], 1u) << "EnterCriticalSection answers the IEc it found";
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 1u, 0u);
    EXPECT_EQ(cpu.pc, kReturn);
    EXPECT_EQ(cpu.gpr[mips::t3], 6u);
    EXPECT_EQ(checks_counted() - checks, kBlockEnds) << "every block end checks through slot 2";
    // Every cycle on the clock, nothing left behind.
    EXPECT_EQ(psx_cycle_count - start, kOwnCycles + callee);
    s_flush();
    psx_advance_cycles(0);
    EXPECT_EQ(psx_cycle_count - start, kOwnCycles + callee);
}

TEST_P(ShardMode, ReturnsAtOnceWhileTheCallBailIsSet) {
    g_psx_call_bail = 1;
    const CPUState before = cpu;
    const uint64_t clock = psx_cycle_count;
    cpu.pc = 0;
    func(&cpu);
    EXPECT_TRUE(s_stores.empty());
    EXPECT_EQ(psx_cycle_count, clock);
    EXPECT_EQ(cpu.gpr[mips::t1], before.gpr[mips::t1]);
    EXPECT_EQ(cpu.pc, 0u);
    g_psx_call_bail = 0;
}

std::string compiler_name(const ::testing::TestParamInfo<int> &i) { return kCompilers[i.param].name; }
INSTANTIATE_TEST_SUITE_P(Compilers, ShardMode, ::testing::Values(0, 1), compiler_name);

}  // namespace
