// The debug server in psx-headless: its options, the listener and token of
// a real run, the post-mortem queries after a fatal halt, and a loaded run
// of the machine tour whose results equal those of the same run without
// the server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/served_headless.h"

namespace {

using debug_client::Reply;

const std::string kHeadless = PSX_HEADLESS;
const std::string kTour = std::string(PSX_GUEST_DIR) + "/disc/machine_tour.cue";
const std::string kFatal = std::string(PSX_GUEST_DIR) + "/disc/fatal_break.cue";

using ServedRun = served_headless::Run;

// Callers check run.child before they use the port or token, since a failed start leaves it empty.
ServedRun start_served(const ScratchDir &dir, const std::string &args) {
    return served_headless::start(dir, kHeadless, args);
}

TEST(DebugHeadless, MalformedPortIsRefused) {
    ScratchDir dir("debug_headless_opts");
    ASSERT_TRUE(dir.ok());
    // Text, zero, one past the largest port, a negative number and nothing. The single quotes keep
    // the empty value as an argument of its own in the shell command.
    for (const char *value : {"x", "0", "65536", "-1", ""}) {
        const bringup::Outcome r = bringup::run(dir, kHeadless, std::string(" --frames 1 --debug-port '") + value + "'");
        EXPECT_EQ(r.status, 2) << value;
        EXPECT_NE(r.err.find(std::string("--debug-port: '") + value + "' is not a port number from 1 to 65535"),
                  std::string::npos)
            << r.err;
    }
    const bringup::Outcome usage = bringup::run(dir, kHeadless, " --help");
    EXPECT_NE(usage.out.find("[--debug-port PORT] [--debug-linger-ms MS]"), std::string::npos) << usage.out;
}

TEST(DebugHeadless, ListenerTokenAndTheirEnd) {
    ScratchDir dir("debug_headless_listen");
    ASSERT_TRUE(dir.ok());
    // So many frames keep the guest running through the queries below, and SIGINT then ends the
    // run.
    ServedRun run = start_served(dir, "--disc " + shell_word(kTour) + "--frames 100000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    const std::string p = std::to_string(run.port);
    EXPECT_NE(dir.read("out.txt").find("tolvane: debug server token in psx_debug_" + p + ".token\n"),
              std::string::npos);
    const std::string file = dir.file("psx_debug_" + p + ".token");
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link in the file's place would be judged by
    // its own mode and owner, not its target's.
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_TRUE(std::regex_match(run.token, std::regex("[0-9a-f]{32}")));
    // Answered by the emulation thread's dispatch while the guest runs.
    const Reply r = debug_client::exchange(run.port, debug_client::with_token(run.token, "\"cmd\":\"nope\",\"id\":21"));
    EXPECT_EQ(r.text, "{\"id\":21,\"ok\":false,\"error\":\"unknown command\"}\n");
    // The token is checked before the command is looked up: the same unknown command gets the
    // token error here, with its id still echoed.
    EXPECT_EQ(debug_client::exchange(run.port, "{\"cmd\":\"nope\",\"id\":22}\n").text,
              "{\"id\":22,\"ok\":false,\"error\":\"missing or wrong token\"}\n");
    const bringup::Outcome end = run.child->stop(SIGINT, 30);
    EXPECT_EQ(end.status, 0) << end.err;
    // A run ended by SIGINT takes its token file away with it.
    EXPECT_NE(access(file.c_str(), F_OK), 0);
}

TEST(DebugHeadless, PostMortemQueriesAfterAFatalHalt) {
    ScratchDir dir("debug_headless_fatal");
    ASSERT_TRUE(dir.ok());
    ServedRun run = start_served(dir, "--disc " + shell_word(kFatal) + "--frames 600");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    const std::string line = "TCP debug server stays live on port " + std::to_string(run.port) +
                             " for post-mortem ring queries.";
    // The wait ends quietly after 60 s; the assertions below then fail and print what the run did
    // write to its error output.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dir.read("err.txt").find(line) == std::string::npos && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(dir.read("err.txt").find("FATAL: "), std::string::npos) << dir.read("err.txt");
    ASSERT_NE(dir.read("err.txt").find(line), std::string::npos) << dir.read("err.txt");
    // Three queries on separate connections show that the halted process goes on answering after
    // the first. "after" is an unknown command, so the error with the matching id proves that the
    // dispatch still runs.
    for (int id = 1; id <= 3; ++id) {
        const Reply r =
            debug_client::exchange(run.port, debug_client::with_token(run.token, "\"cmd\":\"after\",\"id\":" +
                                                                                      std::to_string(id)));
        EXPECT_EQ(r.text, "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"unknown command\"}\n");
    }
    // The halted process does not exit by itself, so it is killed and its status is not checked.
    EXPECT_TRUE(run.child->running());
    run.child->stop(SIGKILL, 10);
}

// The tour's results: the summary's cycle count, the registers and the
// mailbox.
struct TourResult {
    std::string cycles, regs, mailbox;
};

TourResult tour_result(const ScratchDir &dir, const std::string &out) {
    TourResult t;
    std::smatch m;
    // Takes the digits after "cycles=": "summary: frames=1800 cycles=42" gives "42". Without a
    // summary line cycles stays empty, which the caller tests for.
    if (std::regex_search(out, m, std::regex("summary: frames=\\d+ cycles=(\\d+)"))) t.cycles = m[1];
    t.regs = dir.read("regs.txt");
    t.mailbox = dir.read("mbx.bin");
    return t;
}

// The whole tour in the release build; a ninth of it in the sanitizer
// builds, which run the machine several times slower (600 frames take
// about 70 s there on a quiet machine, and the sanitizer run is not quiet).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr const char *kTourFrames = "200";
#else
constexpr const char *kTourFrames = "1800";
#endif

std::string tour_args(const ScratchDir &dir) {
    // There is no space before --frames or the address because shell_word ends its word with one.
    // The last two numbers are the start and length of the memory written to mbx.bin, 0x60 bytes
    // from 0x801FFF00.
    return "--disc " + shell_word(kTour) + "--frames " + kTourFrames + " --regs " + shell_word(dir.file("regs.txt")) + "--ram " +
           shell_word(dir.file("mbx.bin")) + "0x801FFF00 0x60";
}

TEST(DebugHeadless, LoadedRunAnswersEveryRequestOnceAndChangesNothing) {
    // Separate directories, since both runs write regs.txt and mbx.bin under the same names.
    ScratchDir plain_dir("debug_headless_plain"), dir("debug_headless_load");
    ASSERT_TRUE(plain_dir.ok() && dir.ok());
    // Runs alongside the served one, with no debug options. If an assertion leaves the test early,
    // the future's destructor waits for this run before plain_dir, declared earlier, is destroyed.
    auto plain_f = std::async(std::launch::async, [&] { return bringup::run(plain_dir, kHeadless, " " + tour_args(plain_dir)); });

    // The linger keeps the server answering after the last frame, so clients that are slower than
    // the tour still get their replies.
    ServedRun run = start_served(dir, tour_args(dir) + " --debug-linger-ms 30000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    const std::string t = run.token;
    std::atomic<int> bad{0};
    std::vector<std::future<std::vector<std::string>>> clients;
    for (int c = 0; c < 8; ++c) {
        // c is captured by value because the loop changes it. The problems are returned and
        // reported by the main thread.
        clients.push_back(std::async(std::launch::async, [&, c] {
            std::vector<std::string> problems;
            for (int k = 0; k < 50; ++k) {
                // Ids do not overlap between clients, since k stays below 1000: the third client
                // (c = 2) at k = 7 sends 3007. A reply that reached the wrong client would
                // therefore show.
                const int id = 1000 * (c + 1) + k;
                const std::string sid = std::to_string(id);
                std::string request, want_exact;
                int want_id = id;
                switch (k % 4) {
                case 0:
                    request = debug_client::with_token(t, "\"cmd\":\"ping\",\"id\":" + sid);
                    // A ping is answered with id 0 whatever id it sent.
                    want_id = 0;
                    break;
                case 1: request = debug_client::with_token(t, "\"cmd\":\"nope\",\"id\":" + sid); break;
                case 2: request = "{\"token\":\"" + std::string(32, '0') + "\",\"cmd\":\"nope\",\"id\":" + sid + "}\n"; break;
                case 3:
                    // The padding alone passes the 8191 characters a line may have. The id stands
                    // before it, so the refusal can still echo it.
                    request = "{\"token\":\"" + t + "\",\"id\":" + sid + ",\"pad\":\"" + std::string(8300, 'p') + "\"}\n";
                    break;
                }
                const Reply r = debug_client::exchange(run.port, request, 60000);
                JsonValue v;
                // Answered once means one newline, one JSON object with the expected id, and then
                // a closed connection.
                if (!r.closed || std::count(r.text.begin(), r.text.end(), '\n') != 1 ||
                    !debug_client::parse(r.text, &v) || v["id"].number != want_id)
                    problems.push_back(sid + ": " + r.text.substr(0, 200));
            }
            return problems;
        }));
    }
    for (auto &f : clients)
        for (const std::string &p : f.get()) {
            ADD_FAILURE() << p;
            ++bad;
        }
    // The signal must wait for the summary; sent earlier, it would cut the tour short and the
    // results could not match.
    ASSERT_TRUE(run.child->wait_for_output("summary: ", 300)) << dir.read("out.txt");
    const bringup::Outcome end = run.child->stop(SIGINT, 30);
    EXPECT_EQ(end.status, 0) << end.err;
    const bringup::Outcome plain = plain_f.get();
    ASSERT_EQ(plain.status, 0) << plain.err;
    const TourResult a = tour_result(plain_dir, plain.out), b = tour_result(dir, end.out);
    // Two runs without a summary would compare equal as empty strings, so one side is checked
    // first. The mailbox size below does the same for a dump that was not written.
    EXPECT_FALSE(a.cycles.empty());
    EXPECT_EQ(a.cycles, b.cycles);
    EXPECT_EQ(a.regs, b.regs);
    EXPECT_EQ(a.mailbox.size(), 0x60u);
    EXPECT_EQ(a.mailbox, b.mailbox);
}

}  // namespace
