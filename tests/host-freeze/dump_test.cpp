// The fatal freeze dump: one file per process on a fatal halt or a crash
// signal, its keys and values, the CPU line, and what happens when the
// working folder cannot take it (unwritable, a file-size limit part-way, a
// symbolic link planted under its name). Each ending runs in a child
// process in a fresh scratch folder; the parent reads what it left.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "dump_files.h"
#include "host/crash_report.h"
#include "host/freeze_heartbeat.h"
#include "host/freeze_heartbeat_seams.h"
#include "host/startup_globals.h"
#include "tests/support/scratch_dir.h"

namespace {

// These point at the live guest memory that the dump is checked against. A test fills it before
// EXPECT_EXIT starts the child, so the child sees the same bytes, while what the child's block
// writes to globals stays out of the parent and the later tests.
uint8_t *const s_ram = memory_get_ram_ptr();
uint8_t *const s_pad = memory_get_scratchpad_ptr();
constexpr size_t kRamBytes = 0x200000;
constexpr size_t kPadBytes = 1024;

// The mask drops the segment bits and wraps the address into the 2 MB of RAM: 0x80003010 lands at
// offset 0x3010. All four bytes must fit, so the masked address may be at most 0x1FFFFC.
void put_word(uint32_t guest, uint32_t value) { std::memcpy(s_ram + (guest & 0x1FFFFF), &value, 4); }

// Stands in for the clock through the epoch_seconds seam, so that a test knows the dump's file
// name before the child runs.
int64_t fixed_epoch() { return 1234567890; }

class FreezeDump : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        // The first term repeats every 256 bytes and the second moves on every 512, so bytes read
        // from the wrong page show up. The four peeks of the first test begin with different
        // bytes: offset 0x2FF8 gives 0xAF, 0x3FF0 gives 0x4F, 0x6000 gives 0x30 and 0x165000 gives
        // 0x28.
        for (size_t i = 0; i < kRamBytes; ++i) s_ram[i] = (uint8_t)(i * 13 + (i >> 9));
        for (size_t i = 0; i < kPadBytes; ++i) s_pad[i] = (uint8_t)(i * 5 + 0x21);
        std::memset(&cpu_, 0, sizeof cpu_);
        // The dump finds the CPU through this pointer. Null is the no-CPU case, so a test that
        // wants registers in its dump sets it in the child.
        debug_cpu_ptr = nullptr;
    }
    // Runs in the child: the scratch folder as the working folder, no core
    // files, the program's crash handlers.
    void enter_child(const std::string &folder = "") {
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        // The dump goes to the working folder, so this must come before the ending under test.
        // Status 99 differs from the 1 of a fatal halt, so a failed set-up cannot pass for the
        // expected exit.
        if (chdir((folder.empty() ? dir_.path() : folder).c_str()) != 0) std::_Exit(99);
        psx_crash_trace_install_handlers();
    }
    std::vector<std::string> dumps() const { return freeze_dumps_in(dir_.path()); }
    // The one dump of the run.
    JsonValue only_dump() const {
        // An EXPECT is used because an ASSERT cannot return from a function with a value. With no
        // dump at all the caller gets an empty JsonValue, and its own checks then fail as well.
        const std::vector<std::string> names = dumps();
        EXPECT_EQ(names.size(), 1u);
        return names.empty() ? JsonValue{} : parse_json_file(dir_.file(names[0]));
    }

    // Each test gets a fixture of its own, and so a new folder. A test that runs several children
    // makes a further ScratchDir for the later ones, or the dumps of one run would be counted with
    // those of another.
    ScratchDir dir_{"psx_freeze_test"};
    CPUState cpu_;
};

TEST_F(FreezeDump, FatalHaltWritesOneDumpWithItsKeysInOrder) {
    // ra is 8 bytes past a JAL at 0x80003010 whose target is 0x80006000.
    put_word(0x80003010, (3u << 26) | ((0x80006000u >> 2) & 0x03FFFFFFu));
    // The call is looked for at ra - 8, which is 0x80003010. The word put there is 0x0C001800:
    // opcode 3 in the top six bits and the target's word index 0x1800 below, which shifted left by
    // two, under the top address bits, gives 0x80006000 again.
    cpu_.gpr[31] = 0x80003018;
    // The odd low bits test the alignment: 0x80004002 - 16 is 0x80003FF2, and the peek has to
    // start at 0x80003FF0.
    cpu_.gpr[16] = 0x80004002;
    // The register's number is in the top byte, so a dump that mixes up two registers fails: r5
    // holds 0x05000055. The loop leaves out 0, which stays zero, and 16 and 31, which hold the
    // peek addresses set above.
    for (int r = 1; r < 31; ++r)
        if (r != 16) cpu_.gpr[r] = 0x01000000u * (uint32_t)r + 0x55;
    cpu_.pc = 0x80003100;
    cpu_.hi = 0xDEADBEEF;
    cpu_.lo = 0x0BADF00D;
    cpu_.cop0[PSX_COP0_SR] = 0x00000400;  // IM2 set, IEc clear
    cpu_.cop0[PSX_COP0_CAUSE] = 0x00000024;
    cpu_.cop0[PSX_COP0_EPC] = 0x80003104;

    // This run uses the real clock, so the epoch in the file name can only be bracketed by the
    // times read before and after the child.
    const int64_t before = std::time(nullptr);
    // The counters get different values, so a key that reports its neighbour's counter is caught.
    // The empty pattern accepts whatever the child prints to stderr.
    EXPECT_EXIT(
        {
            enter_child();
            debug_cpu_ptr = &cpu_;
            g_debug_last_store_pc = 0x80005554;
            g_debug_current_func_addr = 0x80005000;
            s_frame_count = 4321;
            psx_cycle_count = 987654321;
            i_stat = 0x00000005;
            i_mask = 0x0000000D;
            g_dirty_ram_blocks_run = 11;
            g_dirty_ram_insns_run = 222;
            g_dirty_pump_max_gap_insns = 33;
            g_dirty_pump_count = 44;
            g_psx_bail_first = 5;
            g_psx_bail_resolved = 6;
            g_psx_bail_flattened = 7;
            g_psx_bail_anomaly = 8;
            g_present_slow_count = 3;
            g_present_vsync_disabled = 1;
            psx_fatal_halt("boom");
        },
        ::testing::ExitedWithCode(1), "");
    const int64_t after = std::time(nullptr);

    const std::vector<std::string> names = dumps();
    ASSERT_EQ(names.size(), 1u);
    long long epoch = -1;
    char tail[16] = "";
    // A result of 2 means that both the epoch and the rest of the name were read. The width of 15
    // leaves room for the terminator in tail, which gets what follows the last underscore: the
    // dump's number and the extension.
    ASSERT_EQ(std::sscanf(names[0].c_str(), "psx_freeze_dump_psx-runtime_%lld_%15s", &epoch, tail), 2) << names[0];
    EXPECT_STREQ(tail, "0.json");
    EXPECT_GE(epoch, before);
    EXPECT_LE(epoch, after);

    JsonValue d = parse_json_file(dir_.file(names[0]));
    // Compares whole vectors, so a missing, added or moved key fails.
    EXPECT_EQ(d.keys, freeze_dump_keys());
    EXPECT_EQ(d["backend"].text, "psx-runtime");
    // The name and the contents must carry the same second, even if the clock ticks while the dump
    // is being written.
    EXPECT_EQ(d["wall_clock_epoch"].number, (double)epoch);
    EXPECT_EQ(d["frame_count"].number, 4321);
    EXPECT_EQ(d["psx_cycle_count"].number, 987654321);
    EXPECT_EQ(d["current_func"].text, "0x80005000");
    EXPECT_EQ(d["last_store_pc"].text, "0x80005554");
    EXPECT_EQ(d["i_stat"].text, "0x00000005");
    EXPECT_EQ(d["i_mask"].text, "0x0000000D");
    EXPECT_EQ(d["sio_stat"].text.size(), 6u);  // "0x" and four digits
    EXPECT_EQ(d["sio_ctrl"].text.size(), 6u);
    struct Count {
        const char *key;
        double value;
    } counts[] = {{"dirty_ram_blocks", 11}, {"dirty_ram_insns", 222}, {"dirty_pump_max_gap_insns", 33},
                  {"dirty_pump_count", 44}, {"bail_first", 5},        {"bail_resolved", 6},
                  {"bail_flattened", 7},    {"bail_anomaly", 8},      {"present_slow_count", 3},
                  {"present_vsync_disabled", 1}, {"tcp_send_stall_ms", 0}, {"tcp_clients_dropped", 0}};
    // The two tcp counters are not set in the child and are expected to be 0.
    for (const Count &c : counts) EXPECT_EQ(d[c.key].number, c.value) << c.key;
    EXPECT_EQ(d["wedge_kind"].number, 4);
    EXPECT_EQ(d["wedge_kind_name"].text, "fatal");

    const JsonValue &caps = d["caps"];
    const std::vector<std::string> cap_keys = {"wtrace_all", "wtrace",  "frames",   "sio_pc",
                                               "thread",     "restore", "fn_entry", "dirty_block"};
    EXPECT_EQ(caps.keys, cap_keys);
    // Paired by index with cap_keys, so the two lists must stay in the same order.
    const double cap_values[] = {262144, 65536, 3600, 65536, 65536, 65536, 65536, 262144};
    for (size_t i = 0; i < cap_keys.size(); ++i) EXPECT_EQ(caps[cap_keys[i]].number, cap_values[i]) << cap_keys[i];

    for (const char *ring : {"heartbeat_ring", "wtrace_all", "wtrace", "frame_history", "sio_pc_trace",
                             "thread_trace", "restore_trace", "fn_entry", "dirty_block", "main_stack"}) {
        // A ring without entries must still be there as an empty array, not left out or null.
        EXPECT_EQ(d[ring].kind, JsonValue::kArray) << ring;
        EXPECT_TRUE(d[ring].items.empty()) << ring;
    }

    const JsonValue &cpu = d["cpu"];
    const std::vector<std::string> cpu_keys = {"pc", "hi", "lo", "sr", "cause", "epc", "iec", "im2", "gpr"};
    EXPECT_EQ(cpu.keys, cpu_keys);
    EXPECT_EQ(cpu["pc"].text, "0x80003100");
    EXPECT_EQ(cpu["hi"].text, "0xDEADBEEF");
    EXPECT_EQ(cpu["lo"].text, "0x0BADF00D");
    EXPECT_EQ(cpu["sr"].text, "0x00000400");
    EXPECT_EQ(cpu["cause"].text, "0x00000024");
    EXPECT_EQ(cpu["epc"].text, "0x80003104");
    // Both flags come from the sr value 0x00000400: bit 0 is clear, so iec is 0, and bit 10 is
    // set, so im2 is 1.
    EXPECT_EQ(cpu["iec"].number, 0);
    EXPECT_EQ(cpu["im2"].number, 1);
    ASSERT_EQ(cpu["gpr"].items.size(), 32u);
    EXPECT_EQ(cpu["gpr"][0].text, "0x00000000");
    EXPECT_EQ(cpu["gpr"][5].text, "0x05000055");
    EXPECT_EQ(cpu["gpr"][16].text, "0x80004002");
    EXPECT_EQ(cpu["gpr"][31].text, "0x80003018");

    // The 1024 bytes make 2048 digits, beginning 21262b. They are lower case, unlike the addresses
    // and registers, which are upper case after the 0x.
    EXPECT_EQ(d["scratchpad"].text, lower_hex(s_pad, kPadBytes));

    // The peeks: ra - 32, s0 - 16 (low bits cleared), the JAL's target and
    // the overlay window, each as the last-run report has it.
    const JsonValue &peeks = d["ram_peeks"];
    EXPECT_EQ(peeks.keys, freeze_dump_peek_names());
    // offset is the guest address without its segment bits, used to index the parent's RAM:
    // 0x80165000 becomes 0x165000.
    struct Peek {
        const char *name, *addr;
        uint32_t offset, len;
    } expected[] = {{"ra", "0x80002FF8", 0x2FF8, 64},
                    {"s0", "0x80003FF0", 0x3FF0, 48},
                    {"jal_target", "0x80006000", 0x6000, 64},
                    {"overlay_80165000", "0x80165000", 0x165000, 64}};
    // The same halt leaves this report beside the dump, so both describe one state of the child
    // and their peeks can be compared directly.
    const JsonValue report = parse_json_file(dir_.file("psx_last_run_report.json"));
    for (const Peek &p : expected) {
        const JsonValue &peek = peeks[p.name];
        EXPECT_EQ(peek.keys, (std::vector<std::string>{"addr", "len", "hex"})) << p.name;
        EXPECT_EQ(peek["addr"].text, p.addr) << p.name;
        EXPECT_EQ(peek["len"].number, p.len) << p.name;
        // The parent's RAM can serve as the expected value because the pattern and the JAL were in
        // place before the child began.
        EXPECT_EQ(peek["hex"].text, lower_hex(s_ram + p.offset, p.len)) << p.name;
        const JsonValue &theirs = report["ram_peeks"][p.name];
        EXPECT_EQ(peek["addr"].text, theirs["addr"].text) << p.name;
        EXPECT_EQ(peek["hex"].text, theirs["hex"].text) << p.name;
    }
}

TEST_F(FreezeDump, WithoutACpuTheCpuObjectHoldsZeros) {
    EXPECT_EXIT(
        {
            enter_child();
            psx_fatal_halt(nullptr);
        },
        ::testing::ExitedWithCode(1), "");
    JsonValue d = only_dump();
    const JsonValue &cpu = d["cpu"];
    ASSERT_EQ(cpu.kind, JsonValue::kObject);
    for (const char *key : {"pc", "hi", "lo", "sr", "cause", "epc"}) EXPECT_EQ(cpu[key].text, "0x00000000") << key;
    EXPECT_EQ(cpu["iec"].number, 0);
    EXPECT_EQ(cpu["im2"].number, 0);
    ASSERT_EQ(cpu["gpr"].items.size(), 32u);
    for (const JsonValue &r : cpu["gpr"].items) EXPECT_EQ(r.text, "0x00000000");
    // ra and s0 count as 0: 64 and 48 bytes from guest address 0, no call.
    EXPECT_EQ(d["ram_peeks"]["ra"]["hex"].text, lower_hex(s_ram, 64));
    // The 16 bytes are not taken off a zero register, which would wrap below address 0; the peek
    // starts at 0 itself.
    EXPECT_EQ(d["ram_peeks"]["s0"]["hex"].text, lower_hex(s_ram, 48));
    // With no call found the peek keeps its place in the object, with a zero address, length 0 and
    // no digits.
    EXPECT_EQ(d["ram_peeks"]["jal_target"]["addr"].text, "0x00000000");
    EXPECT_EQ(d["ram_peeks"]["jal_target"]["len"].number, 0);
    EXPECT_EQ(d["ram_peeks"]["jal_target"]["hex"].text, "");
}

TEST_F(FreezeDump, ACrashSignalWritesOneDumpAndStillDiesOfIt) {
    for (int sig : {SIGSEGV, SIGABRT}) {
        ScratchDir run("psx_freeze_signal");
        ASSERT_TRUE(run.ok());
        // The _Exit(7) is reached only if the signal did not end the process, and then
        // KilledBySignal fails. A handler that wrote the dump and exited normally would fail here
        // too.
        EXPECT_EXIT(
            {
                enter_child(run.path());
                raise(sig);
                std::_Exit(7);
            },
            ::testing::KilledBySignal(sig), "")
            << sig;
        const std::vector<std::string> names = freeze_dumps_in(run.path());
        ASSERT_EQ(names.size(), 1u) << sig;
        EXPECT_NE(names[0].find("_0.json"), std::string::npos);
        EXPECT_EQ(parse_json_file(run.file(names[0]))["wedge_kind_name"].text, "fatal");
    }
}

// A crash inside a fatal halt enters the fatal dump a second time, as does
// a halt after a crash's dump: one file either way.
TEST_F(FreezeDump, TwoFatalEndsInOneProcessWriteOneDump) {
    // The second end must add no file, yet still finish the process with its usual status.
    EXPECT_EXIT(
        {
            enter_child();
            freeze_heartbeat_fatal_dump("first");
            psx_fatal_halt("second");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(dumps().size(), 1u);

    // A separate folder, since dir_ already holds the dump of the first child.
    ScratchDir run("psx_freeze_twice");
    ASSERT_TRUE(run.ok());
    // Here the fatal dump is entered twice directly and once more through the crash handler, and
    // the signal must still be what kills the process.
    EXPECT_EXIT(
        {
            enter_child(run.path());
            freeze_heartbeat_fatal_dump("first");
            freeze_heartbeat_fatal_dump("again");
            raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EQ(freeze_dumps_in(run.path()).size(), 1u);
}

// A folder that cannot take a file (here one removed while it is the
// working folder, which stops root too): no dump, nothing said, and the
// fatal halt still ends with status 1.
TEST_F(FreezeDump, AnUnwritableFolderLeavesNoDump) {
    const std::string gone = dir_.file("gone");
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    // The pattern ^$ requires stderr to be empty. Status 98 marks a failed rmdir, so that it is
    // not taken for the halt's 1.
    EXPECT_EXIT(
        {
            enter_child(gone);
            if (rmdir(gone.c_str()) != 0) std::_Exit(98);
            psx_fatal_halt("no room");
        },
        ::testing::ExitedWithCode(1), "^$");
    // This lists the parent of the removed folder, so a dump put there instead would be found.
    EXPECT_TRUE(dumps().empty());
}

// A file-size limit below the dump's size, with SIGXFSZ ignored, fails the
// write part-way: the partial file is removed.
TEST_F(FreezeDump, AWriteFailurePartWayLeavesNoFile) {
    // The scratchpad's 2048 digits alone exceed the 1024 bytes, so the write is sure to hit the
    // limit. Unless SIGXFSZ is ignored, its default action would kill the child before the failed
    // write could be handled.
    EXPECT_EXIT(
        {
            enter_child();
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit small;
            small.rlim_cur = small.rlim_max = 1024;
            if (setrlimit(RLIMIT_FSIZE, &small) != 0) std::_Exit(98);
            psx_fatal_halt("full");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(dumps().empty());
}

// A symbolic link planted under the dump's exact name, to a file or to
// nowhere: not followed, not replaced, its target untouched, no dump.
TEST_F(FreezeDump, ALinkUnderTheDumpsNameIsNeitherFollowedNorReplaced) {
    // The name can be foretold: the default backend, the second from fixed_epoch and number 0 for
    // the first dump of a process.
    const std::string name = "psx_freeze_dump_psx-runtime_1234567890_0.json";
    struct Case {
        const char *target;
        bool target_exists;
    } cases[] = {{"victim.txt", true}, {"absent.txt", false}};
    for (const Case &c : cases) {
        ScratchDir run("psx_freeze_link");
        ASSERT_TRUE(run.ok());
        if (c.target_exists) {
            std::FILE *f = std::fopen(run.file(c.target).c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs("keep me\n", f);
            std::fclose(f);
        }
        // The target is relative and so resolves inside the run's folder, where the checks below
        // look for it.
        ASSERT_EQ(symlink(c.target, run.file(name).c_str()), 0);
        EXPECT_EXIT(
            {
                enter_child(run.path());
                g_freeze_dump_seams.epoch_seconds = fixed_epoch;
                psx_fatal_halt("planted");
            },
            ::testing::ExitedWithCode(1), "")
            << c.target;
        struct stat st;
        // lstat looks at the link itself; stat would follow it and miss a replaced link.
        ASSERT_EQ(lstat(run.file(name).c_str(), &st), 0) << c.target;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.target;
        char link[64] = {};
        // readlink adds no terminator. The zeroed array and the size less one keep the text
        // terminated.
        ASSERT_GT(readlink(run.file(name).c_str(), link, sizeof link - 1), 0);
        EXPECT_STREQ(link, c.target);
        if (c.target_exists) {
            EXPECT_EQ(run.read(c.target), "keep me\n");
        } else {
            // stat follows the path to the target, which must still be missing: opening a dangling
            // link to create a file would have made it.
            EXPECT_NE(stat(run.file(c.target).c_str(), &st), 0) << "the link's target was created";
        }
        // The planted link has the dump prefix and so is listed itself. Finding just this name
        // shows that no dump was written under another number either.
        EXPECT_EQ(freeze_dumps_in(run.path()), std::vector<std::string>{name}) << c.target;
    }
}

TEST_F(FreezeDump, TheBackendNameNamesTheDumpAndItsFile) {
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789WXYZ";
    ASSERT_EQ(forty.size(), 40u);
    struct Case {
        const char *first;
        const char *second;
        std::string expected;
    } cases[] = {
        {nullptr, "", "psx-runtime"},      // null and empty are ignored
        {forty.c_str(), nullptr, forty.substr(0, 31)},
    };
    // The second call shows what a later null or empty name does: after null and "" the default
    // stays, and after the long name a null does not reset it.
    for (const Case &c : cases) {
        ScratchDir run("psx_freeze_backend");
        ASSERT_TRUE(run.ok());
        EXPECT_EXIT(
            {
                enter_child(run.path());
                g_freeze_dump_seams.epoch_seconds = fixed_epoch;
                freeze_heartbeat_start(c.first);
                freeze_heartbeat_start(c.second);
                psx_fatal_halt("named");
            },
            ::testing::ExitedWithCode(1), "")
            << c.expected;
        // The 40 characters are cut to 31, ending in 01234, and the file name and the backend key
        // must both carry the cut form.
        const std::string file = "psx_freeze_dump_" + c.expected + "_1234567890_0.json";
        EXPECT_EQ(freeze_dumps_in(run.path()), std::vector<std::string>{file});
        EXPECT_EQ(parse_json_file(run.file(file))["backend"].text, c.expected);
    }
}

TEST(FreezeDumpPath, FitsOrAnswers0) {
    const std::string text = "psx_freeze_dump_psx-runtime_1700000000_3.json";
    struct Case {
        bool with_buffer;
        size_t size;
        const char *backend;
        int expected;
    } cases[] = {
        {true, 128, "psx-runtime", 1},
        {true, text.size() + 1, "psx-runtime", 1},  // exactly fits with its terminator
        {true, text.size(), "psx-runtime", 0},      // one byte short
        {true, 20, "psx-runtime", 0},
        {false, 128, "psx-runtime", 0},
        {true, 0, "psx-runtime", 0},
        {true, 128, nullptr, 0},
    };
    // The text is 45 characters long, so a size of 46 is the smallest that succeeds and 45 already
    // answers 0.
    for (const Case &c : cases) {
        char buffer[128];
        // Filled with a non-zero byte, so the comparison below depends on the terminator the
        // function writes and not on zeros that were there before.
        std::memset(buffer, 'x', sizeof buffer);
        const int got = freeze_dump_format_path(c.with_buffer ? buffer : nullptr, c.size, c.backend, 1700000000, 3);
        EXPECT_EQ(got, c.expected) << "size " << c.size;
        if (got) {
            EXPECT_EQ(std::string(buffer), text);
        }
    }
}

TEST(FreezeHeartbeat, PausedAnswersTheFlag) {
    // Any non-zero argument, negative ones included, is answered as 1. The last call passes 0, so
    // the flag is clear again for whatever runs next in this process.
    EXPECT_EQ(freeze_heartbeat_set_paused(5), 1);
    EXPECT_EQ(freeze_heartbeat_set_paused(-1), 1);
    EXPECT_EQ(freeze_heartbeat_set_paused(0), 0);
}

}  // namespace
