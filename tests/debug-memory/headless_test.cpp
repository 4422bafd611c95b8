// The general and memory commands in real psx-headless runs: the guest
// kit's hello with its registers, mailbox reads and a write, then quit
// (answered before the end, status 0, the run report naming "tcp_quit");
// a quit after a fatal halt (status 1, the fatal reason kept); the machine
// tour under a client that only observes, against the same run without
// the server; and pad_read driven by an input route, interpreted and with
// its translated runner.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <regex>
#include <thread>

#include "tests/support/served_headless.h"

namespace {

using debug_client::Reply;

// The build supplies these paths as macros, so it must define all three or the file does not
// compile.
const std::string kHeadless = PSX_HEADLESS;
const std::string kPadRunner = PSX_PAD_RUNNER;
const std::string kGuest = PSX_GUEST_DIR;

using ServedRun = served_headless::Run;
using served_headless::ask;

// The args string goes in as command line text, so callers quote each path with shell_word. The
// options written after a shell_word start without a space, which means the separator has to come
// from shell_word itself.
ServedRun start_served(const ScratchDir &dir, const std::string &program, const std::string &args) {
    return served_headless::start(dir, program, args);
}

// The frame waits' bound: polls 10 ms apart.
constexpr int kFrameTries = 3000;

// Returns the whole report, not just its origin field. Callers search this text for exit_origin
// and for the halt reason.
std::string report_origin(const ScratchDir &dir) { return dir.read("psx_last_run_report.json"); }

// Goes from reads to a write to quit over one running server. Each ask opens with the checks that
// need no guest progress, and the mailbox reads come only after the frame wait.
TEST(MemoryHeadless, HelloRegistersMailboxWriteAndQuit) {
    ScratchDir dir("debug_memory_hello");
    ASSERT_TRUE(dir.ok());
    ServedRun run = start_served(dir, kHeadless,
                                 "--exe " + shell_word(kGuest + "/hello.exe") + "--frames 60 --debug-linger-ms 60000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    const JsonValue regs = ask(run, "\"cmd\":\"get_registers\",\"id\":1");
    EXPECT_EQ(regs["gpr"].items.size(), 32u);
    EXPECT_TRUE(regs.has("pc"));
    // The guest needs time to fill its mailbox. Without this wait the reads below could see RAM
    // from before its writes.
    ASSERT_TRUE(served_headless::wait_frame(run, 10, kFrameTries));
    // 36 bytes come back as 72 hex digits, two for each byte in memory order. The first four
    // bytes, 47 4d 42 58, are therefore the little-endian word 0x58424D47 that mem_words shows
    // below.
    const JsonValue mbx = ask(run, "\"cmd\":\"read_ram\",\"addr\":\"0x801FFF00\",\"len\":36");
    ASSERT_EQ(mbx["hex"].text.size(), 72u);
    EXPECT_EQ(mbx["hex"].text.substr(0, 8), "474d4258");
    // Digit 64 is byte 32, the last word of the read. Its bytes 14 a3 07 00 make the word
    // 0x0007A314, or 500500.
    EXPECT_EQ(mbx["hex"].text.substr(64, 8), "14a30700");
    // A count above the limit is cut to 256 words and not refused.
    const JsonValue words = ask(run, "\"cmd\":\"mem_words\",\"addr\":\"0x801FFF00\",\"count\":1000");
    ASSERT_EQ(words["words"].items.size(), 256u);
    EXPECT_EQ(words["words"].items[0].text, "0x58424D47");
    // Only the low byte of 1FF is stored. A read without len returns one byte, so the answer is
    // ff. Both addresses also show that the 0x prefix is optional.
    EXPECT_TRUE(ask(run, "\"cmd\":\"write_ram\",\"addr\":\"80180000\",\"val\":\"1FF\"")["ok"].boolean);
    EXPECT_EQ(ask(run, "\"cmd\":\"read_ram\",\"addr\":\"80180000\"")["hex"].text, "ff");
    EXPECT_TRUE(ask(run, "\"cmd\":\"game_options\"")["ok"].boolean);

    // Sent with exchange because the raw reply is compared byte for byte, including the line feed.
    // The reply has to be out before the process ends.
    const Reply quit = debug_client::exchange(run.port, debug_client::with_token(run.token, "\"cmd\":\"quit\",\"id\":9"));
    EXPECT_EQ(quit.text, "{\"id\":9,\"ok\":true}\n");
    // Signal 0 delivers nothing, so the child must end because of the quit command. Passing a real
    // signal here would hide a quit that does nothing.
    const bringup::Outcome end = run.child->stop(0, 60);
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_NE(end.out.find("summary: "), std::string::npos) << end.out;
    EXPECT_NE(report_origin(dir).find("\"exit_origin\": \"tcp_quit\""), std::string::npos)
        << report_origin(dir).substr(0, 400);
}

// A quit must not turn a failed run into a successful one. The same command that gives status 0 in
// the test above has to give 1 here, with the fatal reason still in the report.
TEST(MemoryHeadless, QuitAfterAFatalHaltEndsWithOne) {
    ScratchDir dir("debug_memory_fatal");
    ASSERT_TRUE(dir.ok());
    ServedRun run = start_served(dir, kHeadless, "--disc " + shell_word(kGuest + "/disc/fatal_break.cue") + "--frames 600");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    // This line is the sign that the halt has happened and the server is still answering. A quit
    // sent earlier would end a run that had not failed yet.
    const std::string line = "TCP debug server stays live on port " + std::to_string(run.port);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls the growing stderr file every 20 ms for up to 60 seconds. The assertion after the loop
    // reads the file again, so a line written right at the deadline still counts.
    while (dir.read("err.txt").find(line) == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(dir.read("err.txt").find(line), std::string::npos) << dir.read("err.txt");
    const Reply quit = debug_client::exchange(run.port, debug_client::with_token(run.token, "\"cmd\":\"quit\",\"id\":4"));
    EXPECT_EQ(quit.text, "{\"id\":4,\"ok\":true}\n");
    const bringup::Outcome end = run.child->stop(0, 60);
    EXPECT_EQ(end.status, 1) << end.err;
    const std::string report = report_origin(dir);
    // The report holds both facts side by side: the quit is what ended the process, and the BREAK
    // is why the run had failed.
    EXPECT_NE(report.find("\"exit_origin\": \"tcp_quit\""), std::string::npos) << report.substr(0, 400);
    EXPECT_NE(report.find("\"reason\": \"BREAK @ PC="), std::string::npos) << report.substr(0, 400);
}

// The reply to savestate only accepts the request; the save happens later in the run. Completion
// is therefore read from savestate_status, whose generation goes to 1 after the first operation.
TEST(MemoryHeadless, SavestateRequestIsCarriedOutAtTheNextSafePoint) {
    ScratchDir dir("debug_memory_state");
    ASSERT_TRUE(dir.ok());
    ServedRun run = start_served(dir, kHeadless,
                                 "--exe " + shell_word(kGuest + "/pad_read.exe") + "--frames 3000 --state-dir " +
                                     shell_word(dir.file("states")) + "--debug-linger-ms 100");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    ASSERT_TRUE(served_headless::wait_frame(run, 10, kFrameTries));
    const JsonValue req = ask(run, "\"cmd\":\"savestate\",\"slot\":1,\"op\":\"save\"");
    EXPECT_TRUE(req["ok"].boolean);
    EXPECT_EQ(req["op"].text, "save");
    std::string raw;
    // At least 5 seconds in all: 500 polls with 10 ms between them. The last raw reply is kept, so
    // a timeout prints it in the failure below.
    for (int i = 0; i < 500; ++i) {
        ask(run, "\"cmd\":\"savestate_status\"", &raw);
        if (raw.find("\"generation\":1") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(raw.find("\"generation\":1"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\"last_op\":\"save\""), std::string::npos) << raw;
    // Nothing is checked after this point, so the child is killed without waiting for its 3000
    // frames.
    run.child->stop(SIGKILL, 10);
}

TEST(MemoryHeadless, PhaseProfileOfAnInterpretedRun) {
    ScratchDir dir("debug_memory_phase");
    ASSERT_TRUE(dir.ok());
    ServedRun run = start_served(dir, kHeadless,
                                 "--interp --exe " + shell_word(kGuest + "/pad_read.exe") + "--frames 20000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    // Three complete seconds of samples (bounded).
    JsonValue p;
    // Reaching the bound is no failure by itself: the checks below then run on the last reply
    // received.
    for (int i = 0; i < 1000; ++i) {
        p = ask(run, "\"cmd\":\"phase_profile\",\"window\":62");
        if (p["samples"].number >= 2500) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The guest interpreted; only the kit BIOS's translated code (its
    // exception handler among it) shows as static, and nothing as native.
    EXPECT_GT(p["interp_samples"].number, 0);
    // With 2500 samples, static code may account for fewer than 250 of them.
    EXPECT_LT(p["static_samples"].number, p["samples"].number / 10);
    EXPECT_EQ(p["native_samples"].number, 0);
    // The five phases share the samples; the exception share is a flag
    // over them.
    double sum = 0;
    for (const char *k : {"interp_share", "native_share", "static_share", "gpu_share", "other_share"})
        sum += p[k].number;
    // The small margin absorbs rounding in the five printed shares.
    EXPECT_LE(sum, 1.0001);
    EXPECT_LE(p["exc_share"].number, 1.0);
    // An unknown set name is not an error; the reply names the set it fell back to.
    EXPECT_EQ(ask(run, "\"cmd\":\"phase_hot\",\"set\":\"x\"")["set"].text, "native");
    run.child->stop(SIGKILL, 10);
}

// What two runs must agree on, kept as raw text and bytes so that the comparison is exact.
struct TourResult {
    std::string cycles, regs, mailbox;
};

// The cycle count comes from the summary line in out, the other two from files the run wrote into
// its own directory. Without a summary line cycles stays empty, which the caller has to check.
TourResult tour_result(const ScratchDir &dir, const std::string &out) {
    TourResult t;
    std::smatch m;
    if (std::regex_search(out, m, std::regex("summary: frames=\\d+ cycles=(\\d+)"))) t.cycles = m[1];
    t.regs = dir.read("regs.txt");
    t.mailbox = dir.read("mbx.bin");
    return t;
}

// Both runs use the same options and differ only in the output paths inside dir. The string ends
// without a space, so options added after it must begin with one.
std::string tour_args(const ScratchDir &dir) {
    // The tour is done by frame 300; the frames after it idle.
    return "--disc " + shell_word(kGuest + "/disc/machine_tour.cue") + "--frames 400 --regs " +
           shell_word(dir.file("regs.txt")) + "--ram " + shell_word(dir.file("mbx.bin")) + "0x801FFF00 0x60";
}

// The same disc runs twice, once with no server and once under a steady stream of requests. Equal
// cycles, registers and mailbox show that the requests did not disturb the guest.
TEST(MemoryHeadless, ObservingTheTourChangesNothing) {
    ScratchDir plain_dir("debug_memory_plain"), dir("debug_memory_observed");
    ASSERT_TRUE(plain_dir.ok() && dir.ok());
    // The plain run goes on in its own thread to overlap the observed one. Its lambda refers to
    // plain_dir, which is declared first on purpose: if an assertion returns early, the future's
    // destructor waits for the run before the directory goes away.
    auto plain_f =
        std::async(std::launch::async, [&] { return bringup::run(plain_dir, kHeadless, " " + tour_args(plain_dir)); });
    ServedRun run = start_served(dir, kHeadless, tour_args(dir) + " --debug-linger-ms 30000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    const std::string refusal =
        "not RAM, scratchpad or BIOS ROM (device registers change when read; use the device commands)";
    // The watch is followed directly by its unwatch, so complete rounds do not use up the eight
    // slots. The modulo 10 below must match the number of entries here.
    const char *loop[] = {"\"cmd\":\"get_registers\"",
                          "\"cmd\":\"read_ram\",\"addr\":\"0x80010000\",\"len\":64",
                          "\"cmd\":\"mem_words\",\"addr\":\"0x801FFF00\",\"count\":24",
                          "\"cmd\":\"watch\",\"addr\":\"0x801FFF00\"",
                          "\"cmd\":\"unwatch\",\"addr\":\"0x801FFF00\"",
                          "\"cmd\":\"phase_profile\"",
                          "\"cmd\":\"pace_state\"",
                          "\"cmd\":\"game_options\"",
                          "\"cmd\":\"savestate_status\"",
                          "\"cmd\":\"input_route_status\""};
    int asked = 0;
    // Stops at the run's summary or after 4000 requests, which is 400 rounds, whichever comes
    // first.
    while (dir.read("out.txt").find("summary: ") == std::string::npos && asked < 4000) {
        const JsonValue v = ask(run, loop[asked % 10]);
        EXPECT_TRUE(v["ok"].boolean) << loop[asked % 10];
        ++asked;
    }
    EXPECT_EQ(ask(run, "\"cmd\":\"read_ram\",\"addr\":\"0x1F801801\"")["error"].text, refusal);
    EXPECT_EQ(ask(run, "\"cmd\":\"mem_words\",\"addr\":\"0x1F801070\"")["error"].text, refusal);
    EXPECT_EQ(ask(run, "\"cmd\":\"watch\",\"addr\":\"0x1F801040\"")["error"].text, refusal);
    // Needed when the loop stopped at its request limit with the tour still running. Stopping the
    // child before its summary would leave nothing to compare.
    ASSERT_TRUE(run.child->wait_for_output("summary: ", 900)) << dir.read("out.txt");
    // SIGINT cuts the linger short, and the run must still count as successful.
    const bringup::Outcome end = run.child->stop(SIGINT, 30);
    EXPECT_EQ(end.status, 0) << end.err;
    const bringup::Outcome plain = plain_f.get();
    ASSERT_EQ(plain.status, 0) << plain.err;
    const TourResult a = tour_result(plain_dir, plain.out), b = tour_result(dir, end.out);
    // Two missing summaries would compare equal, so one side is first shown to hold a value.
    EXPECT_FALSE(a.cycles.empty());
    EXPECT_EQ(a.cycles, b.cycles);
    EXPECT_EQ(a.regs, b.regs);
    EXPECT_EQ(a.mailbox, b.mailbox);
}

// pad_read's "pad 0x...." lines: exactly ten of 0xFFEF, in one run, with
// 0xFFFF lines before and after.
void expect_routed(const std::string &tty) {
    std::vector<std::string> words;
    const std::regex line("pad (0x[0-9A-F]{4})");
    for (std::sregex_iterator it(tty.begin(), tty.end(), line), end; it != end; ++it) words.push_back((*it)[1]);
    // first starts at words.size() to mean that no routed word was found yet.
    size_t first = words.size(), count = 0, last = 0;
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] == "0xFFEF") {
            if (first == words.size()) first = i;
            last = i;
            ++count;
        }
    // An ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(count, 10u) << tty.substr(0, 2000);
    // Ten hits spanning nine steps have no gap: if the first is word 4, the last must be word 13.
    EXPECT_EQ(last - first, 9u);
    // These two assertions keep first - 1 and last + 1 inside the vector for the lookups below.
    ASSERT_GT(first, 0u);
    ASSERT_LT(last + 1, words.size());
    EXPECT_EQ(words[first - 1], "0xFFFF");
    EXPECT_EQ(words[last + 1], "0xFFFF");
}

// Parameter 0 runs the guest with --interp in the headless program, 1 uses the runner that carries
// its translated code.
class PadRoute : public ::testing::TestWithParam<int> {};

TEST_P(PadRoute, TenRoutedFramesReachTheGuest) {
    ScratchDir dir("debug_memory_pad");
    ASSERT_TRUE(dir.ok());
    const bool interp = GetParam() == 0;
    const std::string program = interp ? kHeadless : kPadRunner;
    const std::string args = "--exe " + shell_word(kGuest + "/pad_read.exe") + (interp ? "--interp " : "") +
                             "--frames 3000 --debug-linger-ms 100";
    ServedRun run = start_served(dir, program, args);
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    // Lets the guest print some idle lines first; expect_routed requires one before the routed
    // block.
    ASSERT_TRUE(served_headless::wait_frame(run, 20, kFrameTries));
    // 65519 is 0xFFEF, the idle word 0xFFFF with bit 4 cleared. The ten frames are queued first
    // and take effect with the start command.
    EXPECT_TRUE(ask(run, "\"cmd\":\"input_route_append\",\"frames\":10,\"buttons\":65519")["ok"].boolean);
    EXPECT_TRUE(ask(run, "\"cmd\":\"input_route_start\"")["ok"].boolean);
    // The last routed frame and the one after it read, the run is told to
    // end (a sanitizer build runs the 3000 frames slower than real time).
    EXPECT_TRUE(served_headless::wait_file(dir, "err.txt", "pad 0xFFEF\ntty: pad 0xFFFF", 900));
    const bringup::Outcome end = run.child->stop(SIGINT, 60);
    EXPECT_EQ(end.status, 0) << end.err;
    expect_routed(end.err + end.out);
}

// The returned strings become the end of each test's name, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Runners, PadRoute, ::testing::Values(0, 1),
                         [](const testing::TestParamInfo<int> &i) { return i.param ? "translated" : "interpreted"; });

}  // namespace
