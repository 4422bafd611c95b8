// Start-up: resident memory across the first start, the environment
// switches with their stored state and exact lines, and start, shutdown
// and start again with the threads gone after each shutdown.
#include <stdlib.h>

#include <fstream>

#include "core/psx_neighbours.h"
#include "debug/debug_stores.h"
#include "debug/phase_sampler.h"
#include "server_world.h"

namespace {

// Starts the real debug server inside the test process and checks what the start leaves behind:
// memory, threads, armed state and printed lines. start() captures standard output into out, which
// the environment cases search, while the armed state is read straight from the server's globals.
// Those globals outlive a shutdown, so this fixture and the table loop clear variables and flags
// that would leak into the next start. The memory test relies on being the first to start a server
// in the process.
class DebugStartup : public ServerTest {
protected:
    // The base class goes first because it stops the poller and the server; the variables and the
    // watch flag are cleared once nothing is running.
    void TearDown() override {
        ServerTest::TearDown();
        for (const char *v : kVariables) unsetenv(v);
        g_ram_read_watch_active = 0;
    }
    // Every variable the table sets belongs here. A failed start leaves the table before its own
    // unsetenv, and this list then keeps the setting from reaching a later test.
    static constexpr const char *kVariables[] = {
        "PSX_RECORD_FRAME", "PSX_READ_WATCH", "PSX_QV_INTRO_PROBE", "PSX_PC_PROBE", "PSX_CYC_WATCH",
        "PSX_CYC_WATCH_N", "PSX_FN_FILTER", "PSX_WTRACE_BOOT_RANGES", "PSX_FNTRACE_ARM"};
};

long resident_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The number follows the six characters of "VmRSS:". stol skips the blanks before it and stops
    // at the unit, so "VmRSS: 5120 kB" gives 5120. Without such a line the result is -1.
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// First in this binary: the stores are allocated once per process.
TEST_F(DebugStartup, ResidentMemoryStaysSmall) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's allocator writes what calloc hands out";
#endif
    // Taken before the start, so only its own growth counts, with a limit of 64 MiB. Large zeroed
    // allocations cost no resident memory until touched, so a start that writes through the stores
    // would show here.
    const long before = resident_kib();
    ASSERT_TRUE(start()) << out;
    EXPECT_TRUE(debug_stores_allocated());
    EXPECT_LT(resident_kib() - before, 64 * 1024);
}

TEST_F(DebugStartup, StartShutdownStartAgain) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(start()) << out;
        start_polling();
        EXPECT_TRUE(server_world::thread_appears("psx-dbg-io"));
        EXPECT_TRUE(server_world::thread_appears("psx-dbg-phase"));
        // The count reaches 2 in the second round because the counter is cleared in SetUp, not by
        // a shutdown.
        EXPECT_EQ(ask("\"cmd\":\"seam_count\",\"id\":1").text,
                  "{\"id\":1,\"ok\":true,\"count\":" + std::to_string(round + 1) + "}\n");
        // Joining the poller first keeps it from polling during the shutdown. It is also needed
        // for the next round: assigning a new thread over a joinable one ends the program.
        stop_polling();
        debug_server_shutdown();
        EXPECT_TRUE(server_world::thread_gone("psx-dbg-io"));
        EXPECT_TRUE(server_world::thread_gone("psx-dbg-phase"));
        // Starts at 1 so that a status call that writes nothing fails the check.
        int listening = 1;
        debug_server_get_status(&listening, nullptr, nullptr);
        EXPECT_EQ(listening, 0);
    }
}

TEST_F(DebugStartup, SamplerCountsPhasesAndHotFunctions) {
    phase_sampler_reset();
    // Second 5 (slot 5): two interpreter samples, native and static code,
    // one in an exception.
    phase_sampler_record(5000, 1, 0, 0, 0);
    phase_sampler_record(5100, 1, 1, 0, 0);
    phase_sampler_record(5200, 2, 0, 0x80010000u, 0);
    phase_sampler_record(5300, 2, 0, 0x80010000u, 0);
    phase_sampler_record(5400, 3, 0, 0, 0x80020000u);
    phase_sampler_record(5500, 4, 0, 0, 0);
    phase_sampler_record(5600, 0, 0, 0, 0);
    // Milliseconds 5000 to 5600 all fall in second 5. The phases give 2 + 2 + 1 + 1 = 6, and the
    // sample of phase 0 brings the total to 7. The exception is counted beside its phase, so that
    // sample is also one of the two interpreter ones.
    EXPECT_EQ(phase_sampler_slot_second(5), 5u);
    EXPECT_EQ(phase_sampler_count(PHASE_COUNT_TOTAL, 5), 7u);
    EXPECT_EQ(phase_sampler_count(PHASE_COUNT_INTERP, 5), 2u);
    EXPECT_EQ(phase_sampler_count(PHASE_COUNT_NATIVE, 5), 2u);
    EXPECT_EQ(phase_sampler_count(PHASE_COUNT_STATIC, 5), 1u);
    EXPECT_EQ(phase_sampler_count(PHASE_COUNT_GPU, 5), 1u);
    EXPECT_EQ(phase_sampler_count(PHASE_COUNT_EXC, 5), 1u);
    EXPECT_EQ(phase_sampler_hot_count(PHASE_HOT_NATIVE, 0x80010000u), 2u);
    EXPECT_EQ(phase_sampler_hot_count(PHASE_HOT_STATIC, 0x80020000u), 1u);
    // Second 69 reuses slot 5 and starts it afresh.
    phase_sampler_record(69000, 1, 0, 0, 0);
    EXPECT_EQ(phase_sampler_count(PHASE_COUNT_TOTAL, 5), 1u);
    EXPECT_EQ(phase_sampler_count(PHASE_COUNT_NATIVE, 5), 0u);
    // The overall totals survive the reuse of a slot: 7 + 1 samples, of which 2 + 1 were in the
    // interpreter.
    EXPECT_EQ(phase_sampler_samples_all(), 8u);
    EXPECT_EQ(phase_sampler_interp_all(), 3u);
    // Seventeen addresses starting at one index: the seventeenth is dropped.
    std::vector<uint32_t> same;
    // The search starts at 4, so the first entry is that address itself, and same[16] is the
    // seventeenth, the one that finds no room.
    for (uint32_t a = 4; same.size() < 17; a += 4)
        if (phase_sampler_hot_index(a) == phase_sampler_hot_index(4)) same.push_back(a);
    for (uint32_t a : same) phase_sampler_record(70000, 2, 0, a, 0);
    EXPECT_EQ(phase_sampler_hot_drops(PHASE_HOT_NATIVE), 1u);
    EXPECT_EQ(phase_sampler_hot_count(PHASE_HOT_NATIVE, same[16]), 0u);
    phase_sampler_reset();
}

struct EnvCase {
    const char *name;
    std::vector<std::pair<const char *, const char *>> env;
    std::vector<std::string> lines;  // expected among the output
    std::function<void()> check;
};

TEST_F(DebugStartup, EnvironmentTable) {
    const std::vector<EnvCase> cases = {
        {"read watch equal bounds", {{"PSX_READ_WATCH", "0x80010000,0x80010000"}}, {}, [] {
             // Both bounds are stored even though an empty window does not arm the watch.
             EXPECT_EQ(s_rwatch_lo, 0x80010000u);
             EXPECT_EQ(s_rwatch_hi, 0x80010000u);
             EXPECT_EQ(g_ram_read_watch_active, 0);
         }},
        {"read watch window", {{"PSX_READ_WATCH", "0x80010000,0x80010100"}}, {}, [] {
             EXPECT_EQ(s_rwatch_hi, 0x80010100u);
             EXPECT_EQ(g_ram_read_watch_active, 1);
         }},
        {"read watch without a comma", {{"PSX_READ_WATCH", "0x90000000"}}, {}, [] {
             // Without a comma the setting is ignored as a whole: the loop zeroed the lower bound,
             // and it must not take the value given.
             EXPECT_NE(s_rwatch_lo, 0x90000000u);
             EXPECT_EQ(g_ram_read_watch_active, 0);
         }},
        {"record frame", {{"PSX_RECORD_FRAME", "0x20"}}, {}, [] { EXPECT_EQ(s_rec_frame, 32); }},
        {"preset 0 arms nothing", {{"PSX_QV_INTRO_PROBE", "0"}}, {}, [] { EXPECT_EQ(s_pc_probe_armed, 0); }},
        {"preset 7 is the default list", {{"PSX_QV_INTRO_PROBE", "7"}}, {"tolvane: pc_probe armed (9 pcs)\n"}, [] {
             EXPECT_EQ(s_pc_probe_armed, 1);
             EXPECT_EQ(s_pc_probe_n, 9);
             EXPECT_EQ(s_pc_probe[1].pc, 0x00044C80u);
             EXPECT_EQ(s_pc_probe_sample_max, 48);
         }},
        {"preset 2 and a duplicate",
         {{"PSX_QV_INTRO_PROBE", "2"}, {"PSX_PC_PROBE", "0x80044580,0x8001000"}},
         {"tolvane: pc_probe armed (9 pcs)\n"},
         [] {
             // The address already in the preset takes no second entry, so the new one lands at
             // index 8 as the ninth. It is written with seven digits, so the mask leaves it
             // unchanged.
             EXPECT_EQ(s_pc_probe_n, 9);
             EXPECT_EQ(s_pc_probe[8].pc, 0x08001000u & 0x1FFFFFFFu);
         }},
        {"cycle watch clamped high",
         {{"PSX_CYC_WATCH", "0x80010000-0x80010100"}, {"PSX_CYC_WATCH_N", "5000"}},
         {"tolvane: cyc_watch armed from boot pc=0x80010000 end=0x80010100 n=1024\n"},
         [] {
             // The hit count is held between 1 and 1024: 5000 becomes 1024 here and -3 becomes 1
             // in the next case. The printed line keeps the addresses as given, while the stored
             // ones lose their top bits.
             EXPECT_EQ(s_cyc_watch_max_hits, 1024u);
             EXPECT_EQ(s_cyc_watch_anchor_phys, 0x00010000u);
             EXPECT_EQ(s_cyc_watch_end_phys, 0x00010100u);
             EXPECT_EQ(s_cyc_watch_armed, 1);
             EXPECT_EQ(s_cyc_watch_last_phys, 0xFFFFFFFFu);
         }},
        {"cycle watch clamped low",
         {{"PSX_CYC_WATCH", "0x80010000"}, {"PSX_CYC_WATCH_N", "-3"}},
         {"tolvane: cyc_watch armed from boot pc=0x80010000 end=0x00000000 n=1\n"},
         [] { EXPECT_EQ(s_cyc_watch_max_hits, 1u); }},
        {"filter with spaces", {{"PSX_FN_FILTER", "0x80010000 - 0x80020000"}}, {}, [] {
             // Unlike the cycle watch, the filter keeps the addresses with their top bits.
             EXPECT_EQ(s_fn_trace_active, 1);
             EXPECT_EQ(s_fn_trace_filter_lo, 0x80010000u);
             EXPECT_EQ(s_fn_trace_filter_hi, 0x80020000u);
         }},
        {"filter reversed", {{"PSX_FN_FILTER", "0x80020000:0x80010000"}}, {}, [] {
             EXPECT_EQ(s_fn_trace_active, 0);
             EXPECT_EQ(s_fn_trace_filter_hi, 0xFFFFFFFFu);
         }},
        {"two boot ranges", {{"PSX_WTRACE_BOOT_RANGES", "1000-2000, 3000-3100"}}, {}, [] {
             // One range is there without any setting, so two more make three in both lists. The
             // bounds are read as hex without a prefix.
             EXPECT_EQ(s_wtrace_boot_range_count, 3);
             EXPECT_EQ(s_wtrace_trans_range_count, 3);
             EXPECT_EQ(s_wtrace_env_ranges, 2);
             EXPECT_STREQ(s_wtrace_env_error, "");
         }},
        {"boot range reversed",
         {{"PSX_WTRACE_BOOT_RANGES", "2000-1000"}},
         {"tolvane: PSX_WTRACE_BOOT_RANGES refused (range 1: hi must exceed lo (physical)); no extra write-ring "
          "ranges armed\n"},
         [] {
             // One bad range refuses the whole setting, leaving just the range that is always
             // there.
             EXPECT_EQ(s_wtrace_boot_range_count, 1);
             EXPECT_EQ(s_wtrace_env_ranges, 0);
         }},
        {"nine boot ranges",
         {{"PSX_WTRACE_BOOT_RANGES", "1-2,3-4,5-6,7-8,9-a,b-c,d-e,f-10,11-12"}},
         {"tolvane: PSX_WTRACE_BOOT_RANGES refused (more than 8 ranges); no extra write-ring ranges armed\n"},
         [] { EXPECT_EQ(s_wtrace_trans_range_count, 1); }},
        {"boot range without hi",
         {{"PSX_WTRACE_BOOT_RANGES", "0x1000-0x2000,0x3000"}},
         {"tolvane: PSX_WTRACE_BOOT_RANGES refused (range 2: expected hex lo-hi); no extra write-ring ranges "
          "armed\n"},
         [] { EXPECT_STREQ(s_wtrace_env_error, "range 2: expected hex lo-hi"); }},
        {"the seeded ranges", {}, {}, [] {
             // As the last row this follows many starts in the same process, so it also shows that
             // seeding replaces the tables instead of adding to them: 22 ranges, the last at index
             // 21.
             EXPECT_EQ(s_wtrace_range_count, 22);
             EXPECT_EQ(s_wtrace_ranges[0].lo, 0x79EB0u);
             EXPECT_EQ(s_wtrace_ranges[21].hi, 0x7270u);
             EXPECT_EQ(s_mmio_rtrace_range_count, 2);
             EXPECT_EQ(s_mmio_rtrace_ranges[1].lo, 0x1F801070u);
             EXPECT_EQ(s_watchpoints[0].active, 0);
             EXPECT_EQ(s_snapshot_active[3], 0);
             EXPECT_EQ(s_wtrace_seq, 0u);
         }},
    };
    for (const EnvCase &c : cases) {
        SCOPED_TRACE(c.name);
        // What a case arms stays armed: the state of the last one is undone.
        s_pc_probe_armed = 0;
        s_pc_probe_n = 0;
        s_cyc_watch_armed = 0;
        s_rwatch_lo = s_rwatch_hi = 0;
        g_ram_read_watch_active = 0;
        // Set before the start, because the variables are read while the server initialises.
        for (const auto &[k, v] : c.env) setenv(k, v, 1);
        ASSERT_TRUE(start()) << out;
        for (const std::string &line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << out;
        // A row with no expected lines still checks the output: it must mention neither an armed
        // probe nor a refusal.
        if (c.lines.empty()) {
            EXPECT_EQ(out.find("pc_probe"), std::string::npos) << out;
            EXPECT_EQ(out.find("refused"), std::string::npos) << out;
        }
        c.check();
        // The next row calls start() again and needs a stopped server to get a fresh
        // initialisation.
        debug_server_shutdown();
        for (const auto &[k, v] : c.env) unsetenv(k);
    }
}

}  // namespace
