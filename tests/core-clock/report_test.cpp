// The last-run report: the fatal halt, the atexit report, soft exits by
// signal at a poll point, crash signals, and the guest-memory peeks. Each
// ending runs in a child process in a fresh temporary directory; the parent
// then reads the report with a real JSON parser.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "host/crash_report.h"
#include "host/runtime_diagnostics.h"
#include "json_lite.h"

// The guest memory the report peeks into: the memory map's own RAM (2 MiB
// active) and scratchpad.
namespace {
// Puts the crash reporter through its possible endings and compares the JSON it leaves with what
// the parent knows. SetUp makes a directory and fills guest RAM and scratchpad with patterns; a
// death-test child then calls enter_child, which moves into that directory and installs the
// handlers, and ends in the way under test. What the child changes in memory never reaches the
// parent, so results come back only through the exit status and files. The last test needs no
// child and calls the guest-memory peek directly.
uint8_t *const s_ram = memory_get_ram_ptr();
uint8_t *const s_pad = memory_get_scratchpad_ptr();
constexpr size_t kRamBytes = 0x200000;
constexpr size_t kPadBytes = 1024;
}  // namespace

namespace {

// Lower case, high nibble first, so 0x5A gives "5a"; the peeks are compared as text and must match
// in case too. A length of 0 gives an empty string.
std::string hex_of(const uint8_t *p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

// The mask drops the segment bits, so 0x80001020 lands at offset 0x1020. It does not protect the
// end: the address must leave four bytes before the 2 MiB limit.
void put_word(uint32_t guest, uint32_t value) { std::memcpy(s_ram + (guest & 0x1FFFFF), &value, 4); }

class LastRunReport : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // string constant.
        char tmpl[] = "/tmp/psx_report_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Adding i >> 8 makes neighbouring 256-byte pages differ: offset 0x1008 holds 0x48 and
        // 0x1108 holds 0x49. A peek that is off by a page therefore shows up.
        for (size_t i = 0; i < kRamBytes; ++i) s_ram[i] = (uint8_t)(i * 7 + (i >> 8));
        for (size_t i = 0; i < kPadBytes; ++i) s_pad[i] = (uint8_t)(255 - i);
        std::memset(&cpu_, 0, sizeof cpu_);
        // A null pointer here makes the report write a null "cpu"; a test that wants registers
        // sets it inside its child.
        debug_cpu_ptr = nullptr;
    }
    void TearDown() override {
        // The child may leave more than the report (a freeze dump too).
        std::error_code ec;
        // The error_code overload does not throw, so a failed cleanup does not fail the test.
        std::filesystem::remove_all(dir_, ec);
    }
    // Runs in the child: a fresh working directory, no core files.
    void enter_child() {
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        // The report goes to the working directory, so a child that cannot get there must stop. No
        // test expects status 99, and _Exit skips the atexit handlers.
        if (chdir(dir_.c_str()) != 0) std::_Exit(99);
        psx_crash_trace_install_handlers();
    }
    bool exists(const std::string &name) const {
        struct stat st;
        return stat((dir_ + "/" + name).c_str(), &st) == 0;
    }
    // A missing file reads as empty text and fails the first check. These are EXPECTs because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    JsonValue report() const {
        std::ifstream in(dir_ + "/psx_last_run_report.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        JsonValue v;
        std::string error;
        EXPECT_FALSE(text.str().empty()) << "no report written";
        EXPECT_TRUE(json_parse(text.str(), &v, &error)) << error << "\n" << text.str().substr(0, 2000);
        return v;
    }
    static void check_peek(const JsonValue &peek, const char *addr, int len, const std::string &hex) {
        EXPECT_EQ(peek["addr"].text, addr);
        EXPECT_EQ(peek["len"].number, len);
        EXPECT_EQ(peek["hex"].text, hex);
    }

    std::string dir_;
    CPUState cpu_;
};

TEST_F(LastRunReport, FatalHaltWritesTheReportAndExitsWithStatus1) {
    // ra is 8 bytes past a JAL at 0x80001020 whose target is 0x80004000.
    put_word(0x80001020, (3u << 26) | ((0x80004000u >> 2) & 0x03FFFFFFu));
    // Cleared of its low bits, ra is 0x80001028. The peek starts 0x20 below it, at 0x80001008, and
    // the JAL is looked for 8 below it, at 0x80001020.
    cpu_.gpr[31] = 0x80001028 | 2;  // the low bits do not count
    // Aligned down to 0x80002000; the s0 peek starts 16 bytes before that, at 0x80001FF0.
    cpu_.gpr[16] = 0x80002003;
    cpu_.gpr[4] = 0xA4;
    cpu_.pc = 0x80001100;
    cpu_.hi = 0x11;
    cpu_.lo = 0x22;
    cpu_.cop0[PSX_COP0_SR] = 0x00000401;
    cpu_.cop0[PSX_COP0_CAUSE] = 0x00000400;
    cpu_.cop0[PSX_COP0_EPC] = 0x80001234;
    EXPECT_EXIT(
        {
            enter_child();
            debug_cpu_ptr = &cpu_;
            g_debug_last_store_pc = 0x80005554;
            g_debug_current_func_addr = 0x80005000;
            s_frame_count = 321;
            for (uint64_t f = 1; f <= s_frame_count; ++f) stack_profile_sample(f);
            psx_fatal_halt("boom \"quoted\"\nnext\\");
        },
        ::testing::ExitedWithCode(1), "");

    JsonValue r = report();
    EXPECT_EQ(r["reason"].text, "boom \"quoted\"next\\");  // quote and backslash escaped, newline dropped
    EXPECT_EQ(r["exit_origin"].text, "unknown");
    EXPECT_EQ(r["frame"].number, 321);
    EXPECT_EQ(r["last_store_pc"].text, "0x80005554");
    EXPECT_EQ(r["last_func_addr"].text, "0x80005000");
    EXPECT_EQ(r["autocompile_degraded"].number, 0);
    EXPECT_EQ(r["autocompile_degraded_reason"].text, "");
    EXPECT_NE(r["build"].text.find(" ("), std::string::npos);
    EXPECT_EQ(r["timestamp"].text.size(), 20u);  // YYYY-MM-DDTHH:MM:SSZ
    EXPECT_EQ(r["timestamp"].text.back(), 'Z');
    EXPECT_EQ(r["interp_unsupported"]["reason"].text, "(none)");

    const JsonValue &cpu = r["cpu"];
    ASSERT_EQ(cpu.kind, JsonValue::kObject);
    EXPECT_EQ(cpu["pc"].text, "0x80001100");
    EXPECT_EQ(cpu["sr"].text, "0x00000401");
    EXPECT_EQ(cpu["cause"].text, "0x00000400");
    EXPECT_EQ(cpu["epc"].text, "0x80001234");
    EXPECT_EQ(cpu["iec"].number, 1);
    EXPECT_EQ(cpu["im2"].number, 1);
    ASSERT_EQ(cpu["gpr"].items.size(), 32u);
    EXPECT_EQ(cpu["gpr"][4].text, "0x000000A4");
    // The register is printed as it stands, low bits included; only the peek addresses are
    // aligned.
    EXPECT_EQ(cpu["gpr"][31].text, "0x8000102A");

    const JsonValue &peeks = r["ram_peeks"];
    // The JAL word stored above lies inside this window, and it was stored before the child
    // started, so both sides see it.
    check_peek(peeks["ra"], "0x80001008", 64, hex_of(s_ram + 0x1008, 64));
    check_peek(peeks["s0"], "0x80001FF0", 48, hex_of(s_ram + 0x1FF0, 48));
    check_peek(peeks["jal_target"], "0x80004000", 64, hex_of(s_ram + 0x4000, 64));
    check_peek(peeks["overlay_80165000"], "0x80165000", 64, hex_of(s_ram + 0x165000, 64));
    check_peek(peeks["scratchpad"], "0x1F800000", 1024, hex_of(s_pad, 1024));

    EXPECT_EQ(r["overlay_loader"]["loads_allowed"].number, 1);
    EXPECT_EQ(r["recent_fn"]["count"].number, 0);
    EXPECT_EQ(r["dispatch_tail"]["total"].number, 0);
    EXPECT_EQ(r["unknown_dispatch_tail"]["count"].number, 0);
    EXPECT_EQ(r["segment_misses"]["top"].items.size(), 0u);
    EXPECT_EQ(r["dirty_block_tail"]["count"].number, 0);
    const JsonValue &stack = r["stack_profile"];  // the host frames' samples, every 128th
    EXPECT_EQ(stack["now"]["f"].number, 321);
    EXPECT_EQ(stack["stride"].number, 128);
    // Frames 1 to 321 were offered; 128 and 256 are the multiples of the stride in that range, and
    // 384 would be the next.
    EXPECT_EQ(stack["count"].number, 2);
    ASSERT_EQ(stack["samples"].items.size(), 2u);
    EXPECT_EQ(stack["samples"][0]["f"].number, 128);
    EXPECT_EQ(stack["samples"][1]["f"].number, 256);
    EXPECT_FALSE(r.has("xprobe"));  // producers with nothing to say are left out
}

TEST_F(LastRunReport, NullReasonAndNoCpu) {
    EXPECT_EXIT(
        {
            enter_child();
            psx_fatal_halt(nullptr);
        },
        ::testing::ExitedWithCode(1), "");
    JsonValue r = report();
    EXPECT_EQ(r["reason"].text, "(fatal)");
    EXPECT_EQ(r["cpu"].kind, JsonValue::kNull);
    // Without a CPU the base address is 0, and the peek stays at 0 instead of wrapping below it,
    // so it shows the start of RAM.
    check_peek(r["ram_peeks"]["ra"], "0x00000000", 64, hex_of(s_ram, 64));
    check_peek(r["ram_peeks"]["s0"], "0x00000000", 48, hex_of(s_ram, 48));
    // No JAL was found, so the entry is still present but has length 0.
    check_peek(r["ram_peeks"]["jal_target"], "0x00000000", 0, "");
}

TEST_F(LastRunReport, NormalExitWritesTheAtexitReport) {
    EXPECT_EXIT(
        {
            enter_child();
            psx_crash_trace_set_exit_origin(nullptr);  // ignored
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    JsonValue r = report();
    EXPECT_EQ(r["reason"].text, "atexit");
    EXPECT_EQ(r["exit_origin"].text, "unknown");

    // This child writes over the report of the first one. Had it written nothing, the old
    // "unknown" would still be there and fail the origin check.
    EXPECT_EXIT(
        {
            enter_child();
            psx_crash_trace_set_exit_origin("sdl_window_close");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(report()["exit_origin"].text, "sdl_window_close");
}

TEST_F(LastRunReport, SoftExitSignalsLeaveAtThePollPointWithStatus0) {
    struct Case {
        int sig;
        const char *origin;
    } cases[] = {{SIGINT, "signal_sigint"}, {SIGTERM, "signal_sigterm"}, {SIGUSR1, "signal_soft"}};
    for (const Case &c : cases) {
        // The rounds share one directory, so a marker left by the previous signal would hide a
        // child that never got this far.
        std::remove((dir_ + "/after_signal").c_str());
        // The statuses tell the failures apart: 3 means the handler recorded no request, 4 that a
        // thousand polls did not leave.
        EXPECT_EXIT(
            {
                enter_child();
                raise(c.sig);
                // The handler returned: nothing exited inside it.
                if (!psx_soft_exit_pending()) std::_Exit(3);
                std::FILE *f = std::fopen("after_signal", "w");
                if (f) std::fclose(f);
                for (int i = 0; i < 1000; ++i) psx_soft_exit_poll();  // the first poll leaves
                std::_Exit(4);
            },
            ::testing::ExitedWithCode(0), "")
            << c.origin;
        EXPECT_TRUE(exists("after_signal")) << c.origin;
        JsonValue r = report();
        EXPECT_EQ(r["exit_origin"].text, c.origin);
        // The poll leaves through a normal exit, so the atexit handler writes this report and the
        // signal appears only as the origin.
        EXPECT_EQ(r["reason"].text, "atexit");
    }
}

// Once the console is up the poll runs the orderly shutdown, once, before
// it exits; a shutdown that already ran (it clears the hook) is not run
// again.
void count_shutdown() {
    // Append mode makes a second run visible as "xx"; with "w" it would look like one.
    std::FILE *f = std::fopen("shutdown_ran", "a");
    if (f) {
        std::fputs("x", f);
        std::fclose(f);
    }
}

TEST_F(LastRunReport, TheSoftExitRunsTheShutdownOnceBeforeItLeaves) {
    for (const bool already_shut_down : {false, true}) {
        std::remove((dir_ + "/shutdown_ran").c_str());
        EXPECT_EXIT(
            {
                enter_child();
                psx_soft_exit_set_shutdown(count_shutdown);
                if (already_shut_down) psx_soft_exit_set_shutdown(nullptr);
                raise(SIGINT);
                psx_soft_exit_poll();
                std::_Exit(4);
            },
            ::testing::ExitedWithCode(0), "")
            << already_shut_down;
        // If the hook never ran there is no file, and the failed stream reads as an empty string,
        // which is what the second round expects.
        std::ifstream ran(dir_ + "/shutdown_ran");
        const std::string marks((std::istreambuf_iterator<char>(ran)), {});
        EXPECT_EQ(marks, already_shut_down ? "" : "x");
        EXPECT_EQ(report()["exit_origin"].text, "signal_sigint");
    }
}

TEST_F(LastRunReport, ASecondSoftSignalEndsTheProcessAtOnce) {
    EXPECT_EXIT(
        {
            enter_child();
            raise(SIGINT);
            raise(SIGINT);  // default action now: killed here
            std::_Exit(5);
        },
        ::testing::KilledBySignal(SIGINT), "");
    // The first signal only records a request, and death by a signal's default action runs no
    // atexit handlers, so nothing has written a report.
    EXPECT_FALSE(exists("psx_last_run_report.json"));
    // The first signal also gives up the handler of the other one: SIGINT kills although only
    // SIGTERM came before.
    EXPECT_EXIT(
        {
            enter_child();
            raise(SIGTERM);
            raise(SIGINT);
            std::_Exit(5);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

TEST_F(LastRunReport, CrashSignalsReportAndDieOfTheSignal) {
    EXPECT_EXIT(
        {
            enter_child();
            raise(SIGSEGV);
            std::_Exit(6);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // The reason carries the signal's number, 11 for SIGSEGV and 6 for SIGABRT on Linux.
    EXPECT_EQ(report()["reason"].text, "signal_11");
    EXPECT_EXIT(
        {
            enter_child();
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_EQ(report()["reason"].text, "signal_6");
}

TEST_F(LastRunReport, FatalReportSurvivesTheAtexitHandler) {
    EXPECT_EXIT(
        {
            enter_child();
            psx_fatal_halt("first");
        },
        ::testing::ExitedWithCode(1), "");
    // The halt still leaves with status 1, and a later write by the atexit handler would have
    // changed the reason to "atexit".
    EXPECT_EQ(report()["reason"].text, "first");
}

TEST(CrashPeek, ClipsAndMasks) {
    uint8_t buf[2048];
    // Each byte holds the low byte of its own offset, so buf[0] tells where a peek began: 0xF0 for
    // offset 0x3F0, with 16 bytes left before 0x400.
    for (size_t i = 0; i < kPadBytes; ++i) s_pad[i] = (uint8_t)i;
    EXPECT_EQ(crash_peek_guest(0x1F8003F0, buf, 64), 16u);  // clipped at the scratchpad's end
    EXPECT_EQ(buf[0], 0xF0);
    EXPECT_EQ(crash_peek_guest(0xBF800010, buf, 4), 4u);    // the scratchpad through KSEG1
    EXPECT_EQ(buf[0], 0x10);
    EXPECT_EQ(crash_peek_guest(0x801FFFF0, buf, 64), 16u);  // clipped at the RAM's end
    s_ram[0] = 0x5A;
    EXPECT_EQ(crash_peek_guest(0x80200000, buf, 1), 1u);    // the mirror reads RAM 0
    EXPECT_EQ(buf[0], 0x5A);
    EXPECT_EQ(crash_peek_guest(0x1F801000, buf, 4), 0u);    // I/O
    EXPECT_EQ(crash_peek_guest(0xBFC00000, buf, 4), 0u);    // BIOS ROM
    EXPECT_EQ(crash_peek_guest(0x80000000, nullptr, 4), 0u);
    // Only the reporter's global is cleared; s_ram keeps the address and puts it back below, since
    // this runs in the test process itself and later tests need it.
    g_psx_ram = nullptr;
    EXPECT_EQ(crash_peek_guest(0x80000000, buf, 4), 0u);  // no RAM yet
    g_psx_ram = s_ram;
}

}  // namespace
