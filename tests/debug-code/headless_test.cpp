// Guest-code commands in real psx-headless runs: fn_calls with its
// function armed in the function-entry trace (five entries, newest first,
// with their arguments, return address and frames), the dispatch
// statistics, the arming replies and the idle-skip switch while it waits
// at its gate; fn_calls interpreted under the call/return watch;
// dispatch_miss surviving its miss (the unknown-dispatch log's tail and
// summaries); gpu_prims' texture upload in the upload history; and the
// command that answers nothing over a real connection.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <thread>

#include "guest/dispatch_miss/dispatch_miss.h"
#include "tests/support/served_headless.h"
#include "tests/support/tool_run.h"

namespace {


// Both paths come from macros that the build has to define as string expressions; without them the
// file does not compile.
const std::string kHeadless = PSX_HEADLESS;
const std::string kGuest = PSX_GUEST_DIR;

// Base 16 accepts the text with or without a 0x prefix. Text with no digits gives 0 instead of an
// error, so a comparison with a nonzero address also catches an empty field.
uint32_t hex(const JsonValue &v) { return uint32_t(std::strtoul(v.text.c_str(), nullptr, 16)); }

// The prefix, eight digits and the terminator take 11 of the 16 bytes. The fixed width matters
// where results are compared as text: 5 becomes 0x00000005.
std::string hex_text(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// The caller must make sure that at + 3 lies inside the vector, since nothing is checked here. The
// bytes 21 00 22 00 give 0x00220021.
uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A symbol of a guest program's ELF: its address and size (nm -S; the
// 64-bit sign extension dropped).
struct Symbol {
    // An address of 0 means the name was not found; a size of 0 alone means nm listed it without
    // one.
    uint32_t address = 0, size = 0;
};
// Goes through the output of nm line by line. A line with a size ends the search at once, while
// one without is only kept as a fallback in case a sized line follows.
Symbol symbol(const std::string &elf, const std::string &name) {
    const ToolRun r = run_tool(PSX_NM, "-S " + shell_word(elf));
    Symbol s;
    size_t at = 0;
    while (at < r.output.size()) {
        const size_t end = r.output.find('\n', at);
        const std::string line = r.output.substr(at, end - at);
        // The last line may lack a newline. Going to the end of the output then stops the loop,
        // whereas npos + 1 would wrap to 0 and start over.
        at = end == std::string::npos ? r.output.size() : end + 1;
        char sym[128] = {};
        unsigned long long address = 0, size = 0;
        char kind = 0;
        // A line without a size can still fill four fields when its kind letter is a hex digit,
        // such as D: the letter is taken as the size and %c eats the first character of the name.
        // The name then differs, and the three-field form below picks the line up.
        if (std::sscanf(line.c_str(), "%llx %llx %c %127s", &address, &size, &kind, sym) == 4 && name == sym)
            return {uint32_t(address), uint32_t(size)};
        if (std::sscanf(line.c_str(), "%llx %c %127s", &address, &kind, sym) == 3 && name == sym)
            s = {uint32_t(address), 0};
    }
    // With no matching line this is still address 0, which the tests check before they use it.
    return s;
}

// A PS-X EXE's text: its load address, size and words.
struct ExeText {
    uint32_t base = 0, size = 0;
    std::vector<uint8_t> bytes;
    // The text starts after a header of 0x800 bytes, so with base 0x80010000 the address
    // 0x80010008 is read at file offset 0x808. The address must lie in the loaded text.
    uint32_t word(uint32_t address) const { return le32(bytes, 0x800 + (address - base)); }
};
// A file shorter than the header leaves base and size at 0, though bytes still holds what was
// read.
ExeText exe_text(const std::string &exe) {
    ExeText t;
    t.bytes = read_bytes(exe);
    if (t.bytes.size() >= 0x800) {
        t.base = le32(t.bytes, 0x18);
        t.size = le32(t.bytes, 0x1C);
    }
    return t;
}

using ServedRun = served_headless::Run;
using served_headless::ask;
using served_headless::raw;
using served_headless::wait_frame;

// psx-headless served (its extra environment env).
ServedRun start_served(const ScratchDir &dir, const std::string &args, const std::string &env = "") {
    return served_headless::start(dir, kHeadless, args, env);
}

// The guest mailbox word at offset (read without side effects).
uint32_t mailbox_word(const ServedRun &run, uint32_t offset) {
    const JsonValue v =
        ask(run, "\"cmd\":\"mem_words\",\"addr\":\"" + hex_text(0x801FFF00u + offset) + "\",\"count\":1");
    // A reply without words counts as 0, so a poller just sees a state that is not yet the one it
    // waits for.
    return v["words"].items.empty() ? 0 : hex(v["words"][0]);
}

// Until the program's mailbox says it exited (bounded).
bool wait_exit(const ServedRun &run) {
    // 6000 rounds with a sleep of 10 ms give the guest at least 60 seconds, plus the time of the
    // requests.
    for (int i = 0; i < 6000; ++i) {
        // The word at offset 4, address 0x801FFF04, holds the state, and 2 is the value taken as
        // exited.
        if (mailbox_word(run, 4) == 2) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

double frame_of(const ServedRun &run) { return ask(run, "\"cmd\":\"frame\"")["frame"].number; }

// The guest waits until this word in its RAM is set. Whatever has to be armed or measured before
// the calls must therefore be done before the gate opens.
void open_gate(const ServedRun &run, uint32_t gate) {
    EXPECT_TRUE(ask(run, "\"cmd\":\"write_ram\",\"addr\":\"" + hex_text(gate) + "\",\"val\":\"1\"")["ok"].boolean);
}

const std::string kFnCallsElf = kGuest + "/fn_calls.elf";
const std::string kFnCallsExe = kGuest + "/fn_calls.exe";

// The trace is armed through the environment, so it is in place before the guest runs its first
// instruction. The gate then holds back the five calls while the idle-skip switch is tested.
TEST(CodeHeadless, FunctionEntryTraceOfFnCalls) {
    const Symbol step = symbol(kFnCallsElf, "fn_calls_step");
    const Symbol gate = symbol(kFnCallsElf, "fn_calls_gate");
    // A missing symbol must stop the test here, because a target of 0 is the value that clears the
    // trace.
    ASSERT_NE(step.address, 0u);
    ASSERT_NE(gate.address, 0u);
    const ExeText text = exe_text(kFnCallsExe);
    ScratchDir dir("debug_code_fntrace");
    ASSERT_TRUE(dir.ok());
    // The next option follows shell_word directly, so its result has to end in a space. The linger
    // time is there because most queries below come after the guest has exited.
    ServedRun run =
        start_served(dir, "--exe " + shell_word(kFnCallsExe) + "--until-exit --frames 4000 --debug-linger-ms 60000",
                     "PSX_FNTRACE_ARM=" + hex_text(step.address));
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");

    // Idle skipping while the program waits at its gate: switched off, the
    // count stops growing.
    const JsonValue idle = ask(run, "\"cmd\":\"idle_skip\",\"enable\":2");
    EXPECT_TRUE(idle.has("enabled"));
    const JsonValue off = ask(run, "\"cmd\":\"idle_skip\",\"enable\":0");
    EXPECT_EQ(off["enabled"].number, 0);
    // Taken from the reply that switched skipping off, so that it is the count at which growth has
    // to stop.
    const double skips = off["skips"].number;
    // Twenty more frames at the closed gate give skipping, were it still on, time to raise the
    // count. Comparing at once would prove nothing.
    ASSERT_TRUE(wait_frame(run, frame_of(run) + 20));
    const JsonValue later = ask(run, "\"cmd\":\"idle_skip\"");
    EXPECT_EQ(later["enabled"].number, 0);
    EXPECT_EQ(later["skips"].number, skips);

    const JsonValue armed = ask(run, "\"cmd\":\"fntrace_armed\"");
    EXPECT_EQ(armed["count"].number, 1);
    ASSERT_EQ(armed["targets"].items.size(), 1u);
    EXPECT_EQ(hex(armed["targets"][0]), step.address);

    open_gate(run, gate.address);
    ASSERT_TRUE(wait_exit(run)) << dir.read("out.txt");
    // Checks the guest's own result, so that tracing is seen not to disturb what the program
    // computes.
    EXPECT_EQ(mailbox_word(run, 0x20), 50u);

    const JsonValue dump = ask(run, "\"cmd\":\"fntrace_dump\"");
    ASSERT_EQ(dump["entries"].items.size(), 5u) << raw(run, "\"cmd\":\"fntrace_dump\"");
    const double total = dump["total"].number;
    EXPECT_EQ(total, 5);
    uint32_t ra = 0;
    // Starts far above any frame the run can reach, so the first entry passes the comparison and
    // sets the real limit for the older ones.
    double frame = 1e18;
    for (size_t i = 0; i < 5; ++i) {
        const JsonValue &e = dump["entries"][i];
        // The guest passes 1 to 5 in turn and the dump is newest first, so entry 0 has 5 and entry
        // 4 has 1.
        EXPECT_EQ(e["a0"].text, hex_text(uint32_t(5 - i))) << i;
        EXPECT_EQ(hex(e["target"]), step.address) << i;
        // Sequence numbers start at 0: with a total of 5 the entries carry 4, 3, 2, 1, 0.
        EXPECT_EQ(e["seq"].number, total - 1 - double(i)) << i;
        if (i == 0) ra = hex(e["ra"]);
        // All entries must return to the same place as the newest one, as the calls come from a
        // single call site.
        EXPECT_EQ(hex(e["ra"]), ra) << i;
        // Equal frames are allowed, since several calls can fall into one frame; an older entry
        // just may not have a later frame.
        EXPECT_LE(e["frame"].number, frame) << i;
        frame = e["frame"].number;
    }
    // The return address has to lie in the half-open range from base to base + size, which is the
    // program's own text.
    EXPECT_GE(ra, text.base);
    EXPECT_LT(ra, text.base + text.size);
    const JsonValue three = ask(run, "\"cmd\":\"fntrace_dump\",\"count\":3");
    ASSERT_EQ(three["entries"].items.size(), 3u);
    // A count keeps the newest entries, here 4, 3 and 2, and not the oldest three.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(three["entries"][i]["seq"].number, total - 1 - double(i));
    // The lower bound is 6 while the highest sequence number is 4, so no entry qualifies. The
    // bound is sent as a decimal string.
    const JsonValue above = ask(run, "\"cmd\":\"fntrace_dump\",\"seq_lo\":\"" + std::to_string(int(total) + 1) + "\"");
    EXPECT_TRUE(above["entries"].items.empty());
    EXPECT_EQ(above["emitted"].number, 0);

    // Dispatch statistics of the run.
    const JsonValue stats = ask(run, "\"cmd\":\"dispatch_stats\"");
    EXPECT_GT(stats["static_hits"].number, 0);
    // The two totals come from separate requests, so they can only be compared once the guest has
    // exited and adds no more misses.
    EXPECT_EQ(stats["miss_total"].number, ask(run, "\"cmd\":\"unknown_dispatch_log\"")["total"].number);

    // Every entry recorded: "armed" keeps the listed count; 0 clears.
    const JsonValue all = ask(run, "\"cmd\":\"fntrace_arm\",\"target\":\"0xFFFFFFFF\"");
    EXPECT_EQ(all["armed"].number, 1);
    const JsonValue cleared = ask(run, "\"cmd\":\"fntrace_arm\",\"target\":\"0\"");
    EXPECT_TRUE(cleared["ok"].boolean);
    EXPECT_FALSE(cleared.has("armed"));
    EXPECT_EQ(ask(run, "\"cmd\":\"fntrace_armed\"")["count"].number, 0);

    // Replies that wrap another module's text parse.
    for (const char *c : {"xlate", "lockstep", "lockstep_func", "stack_profile", "ce_profile", "xprobe"})
        EXPECT_TRUE(ask(run, std::string("\"cmd\":\"") + c + "\"")["ok"].boolean) << c;
    // Nothing at all before the connection closes.
    const debug_client::Reply silent =
        debug_client::exchange(run.port, debug_client::with_token(run.token, "\"cmd\":\"synth_recurse\""));
    // closed shows that the server ended the connection, and the empty text that it sent nothing
    // first. Either check alone would leave the other open.
    EXPECT_TRUE(silent.closed);
    EXPECT_EQ(silent.text, "");
    // SIGKILL ends the process at once instead of waiting out the 60 seconds of linger time.
    run.child->stop(SIGKILL, 10);
}

// Finds the call instruction in the EXE file itself and then expects the watch to report just that
// address, so the recorded pc is checked against a source independent of the emulator.
TEST(CodeHeadless, CallReturnWatchOfFnCallsInterpreted) {
    const Symbol step = symbol(kFnCallsElf, "fn_calls_step");
    const Symbol main_fn = symbol(kFnCallsElf, "main");
    const Symbol gate = symbol(kFnCallsElf, "fn_calls_gate");
    // The scan below is bounded by main's size; with a size of 0 it would look at nothing.
    ASSERT_NE(main_fn.size, 0u);
    const ExeText text = exe_text(kFnCallsExe);
    // The call site: main's register jump.
    uint32_t site = 0;
    // The mask drops the two register fields, bits 25-21 and 15-11, and keeps the rest, so jalr
    // matches with any registers. 0x0040F809, a jalr through v0 linking in ra, becomes 0x00000009.
    // The last match wins, so the check on pc needs main to hold just one such jump.
    for (uint32_t a = main_fn.address; a < main_fn.address + main_fn.size; a += 4)
        if ((text.word(a) & 0xFC1F07FFu) == 0x00000009u) site = a;
    ASSERT_NE(site, 0u);
    ScratchDir dir("debug_code_callret");
    ASSERT_TRUE(dir.ok());
    ServedRun run = start_served(
        dir, "--interp --exe " + shell_word(kFnCallsExe) + "--until-exit --frames 4000 --debug-linger-ms 60000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    // The window covers the whole text, with hi just past its end. It must be set while the guest
    // still waits at its gate, or the first calls could be lost.
    const JsonValue arm = ask(run, "\"cmd\":\"callret_watch\",\"lo\":\"" + hex_text(text.base) + "\",\"hi\":\"" +
                                       hex_text(text.base + text.size) + "\"");
    EXPECT_TRUE(arm["armed"].boolean);
    open_gate(run, gate.address);
    ASSERT_TRUE(wait_exit(run)) << dir.read("out.txt");
    // Without lo and hi the same command dumps the records instead of arming.
    const JsonValue dump = ask(run, "\"cmd\":\"callret_watch\"");
    EXPECT_TRUE(dump["armed"].boolean);
    ASSERT_EQ(dump["entries"].items.size(), 5u) << raw(run, "\"cmd\":\"callret_watch\"");
    for (const JsonValue &e : dump["entries"].items) {
        EXPECT_EQ(hex(e["tgt"]), step.address);
        EXPECT_EQ(hex(e["pc"]), site);
    }
    run.child->stop(SIGKILL, 10);
}

// This guest has no gate to open, so the test polls the log until the miss shows up. The
// environment setting lets the run go on after the miss, which the later queries need.
TEST(CodeHeadless, UnknownDispatchLogOfASurvivedMiss) {
    ScratchDir dir("debug_code_miss");
    ASSERT_TRUE(dir.ok());
    ServedRun run = start_served(
        dir, "--exe " + shell_word(kGuest + "/dispatch_miss.exe") + "--until-exit --frames 300 --debug-linger-ms 60000",
        "PSX_FAIL_FAST_UNKNOWN_DISPATCH=0");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    JsonValue tail;
    for (int i = 0; i < 3000; ++i) {
        tail = ask(run, "\"cmd\":\"unknown_dispatch_log\",\"tail\":100");
        if (tail["total"].number > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(tail["total"].number, 0);
    // Fewer entries than the 100 asked for mean that the tail holds the whole log. Only then can
    // its counts be compared with the summaries below.
    ASSERT_LT(tail["entries"].items.size(), 100u);
    // The field gives the number of entries returned, not the 100 requested.
    EXPECT_EQ(tail["tail"].number, double(tail["entries"].items.size()));
    bool named = false;
    std::map<std::string, double> counts;
    for (const JsonValue &e : tail["entries"].items) {
        // Address and first argument together pick out the miss that the guest makes on purpose,
        // as other misses may be in the log too.
        if (hex(e["addr"]) == DISPATCH_MISS_TARGET && e["a0"].text == "0x00000011") named = true;
        counts[e["phys"].text] += 1;
    }
    EXPECT_TRUE(named);
    // Asking twice shows that reading the summary neither uses it up nor adds to it.
    for (int round = 0; round < 2; ++round) {
        const JsonValue summary = ask(run, "\"cmd\":\"unknown_dispatch_log\"");
        ASSERT_EQ(summary["summary"].items.size(), counts.size()) << round;
        // The sizes already match, so a summary address absent from the tail would show here: the
        // map lookup adds it with a count of 0.
        for (const JsonValue &e : summary["summary"].items)
            EXPECT_EQ(e["count"].number, counts[e["phys"].text]) << round;
        EXPECT_EQ(summary["total"].number, tail["total"].number);
    }
    const JsonValue check = ask(run, "\"cmd\":\"dispatch_check\",\"addr\":\"0\"");
    EXPECT_FALSE(check["found"].boolean);
    // Digits without 0x are read as decimal here: 1000 is 0x3E8.
    EXPECT_EQ(ask(run, "\"cmd\":\"dispatch_check\",\"addr\":\"1000\"")["addr"].text, "0x000003E8");
    const JsonValue empty = ask(run, "\"cmd\":\"dispatch_tail\",\"count\":10");
    EXPECT_TRUE(empty["addrs"].items.empty());
    run.child->stop(SIGKILL, 10);
}

TEST(CodeHeadless, UploadHistoryOfGpuPrims) {
    ScratchDir dir("debug_code_a0");
    ASSERT_TRUE(dir.ok());
    ServedRun run = start_served(
        dir, "--exe " + shell_word(kGuest + "/gpu_prims.exe") + "--until-exit --frames 600 --debug-linger-ms 60000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    // The history is read only after the guest has exited, so that the upload is sure to have been
    // made.
    ASSERT_TRUE(wait_exit(run)) << dir.read("out.txt");
    const JsonValue v = ask(run, "\"cmd\":\"a0_history\"");
    bool found = false;
    for (const JsonValue &u : v["uploads"].items) {
        // The destination 512,0 picks out the texture; other uploads of the program are passed
        // over.
        if (u["x"].number != 512 || u["y"].number != 0) continue;
        found = true;
        EXPECT_EQ(u["w"].number, 16);
        EXPECT_EQ(u["h"].number, 16);
        // 16 by 16 pixels of 16 bits are 512 bytes, which makes 128 words.
        EXPECT_EQ(u["words"].number, 128);
        // The first word holds two pixels, the left one in the low half: 0x0021, then 0x0022.
        EXPECT_EQ(u["fw0"].text, "0x00220021");
        EXPECT_EQ(u["stk"].items.size(), 10u);
    }
    // The loop passes silently when no upload matches, so this flag is what makes a missing
    // texture fail. The message is cut to 600 characters.
    EXPECT_TRUE(found) << raw(run, "\"cmd\":\"a0_history\"").substr(0, 600);
    EXPECT_TRUE(ask(run, "\"cmd\":\"c0_history\"")["ok"].boolean);
    run.child->stop(SIGKILL, 10);
}

}  // namespace
