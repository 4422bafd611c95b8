// The child process: its group stopped by autocompile_shutdown, exit codes
// from signals and from the working folder, the environment it is handed
// (and the program's own left as it was), and the status object parsed by
// Python's json.
#include "tests/overlay-autocompile/autocompile_world.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/tool_run.h"

namespace autocompile_test {
namespace {

// The processes of a process group, from /proc.
std::vector<pid_t> group_members(pid_t group) {
    std::vector<pid_t> pids;
    for (const auto &e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string line;
        std::getline(in, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        long ppid, pgrp;
        if (rest >> state >> ppid >> pgrp && pgrp == group && state != 'Z') pids.push_back((pid_t)std::stol(name));
    }
    return pids;
}

bool alive(pid_t pid) {
    // Orphans come to this process (a subreaper): reap them when they end.
    waitpid(pid, nullptr, WNOHANG);
    return kill(pid, 0) == 0 || errno != ESRCH;
}

TEST_F(AutocompileTest, ShutdownStopsTheWholeGroup) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string pids = dir.file("pids");
    autocompile_configure(("sh -c 'echo $PPID >" + quoted(pids) + "; sleep 100 & sleep 100'").c_str(), "");
    ASSERT_EQ(autocompile_request(), 1);

    // The outer shell leads the group: the shell, the inner shell and its
    // two sleeps.
    std::vector<pid_t> members;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t group = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(pids);
        if (in >> group) {
            members = group_members(group);
            if (members.size() >= 4) break;
        }
        usleep(10000);
    }
    ASSERT_GT(group, 0);
    ASSERT_GE(members.size(), 4u);
    EXPECT_EQ(autocompile_busy(), 1);

    const auto start = std::chrono::steady_clock::now();
    autocompile_shutdown();
    EXPECT_EQ(autocompile_busy(), 0);
    std::set<pid_t> left(members.begin(), members.end());
    while (!left.empty() && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3500)) {
        for (auto it = left.begin(); it != left.end();) it = alive(*it) ? std::next(it) : left.erase(it);
        usleep(5000);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " processes left";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
    EXPECT_NE(status().find("\"state\":\"idle\""), std::string::npos);
}

TEST_F(AutocompileTest, ExitCodesBeforeAndFromTheCommand) {
    run("kill -9 $$");
    EXPECT_EQ(number("last_exit"), 137);
    run("kill -TERM $$");
    EXPECT_EQ(number("last_exit"), 128 + SIGTERM);
    run("true", dir.file("missing"));
    EXPECT_EQ(number("last_exit"), 126);
    EXPECT_EQ(number("fails"), 3);
    // The working folder, when it exists, is the child's.
    std::filesystem::create_directories(dir.file("work"));
    run("pwd > where; printf 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0\\n'", dir.file("work"));
    EXPECT_EQ(number("last_exit"), 0);
    EXPECT_EQ(dir.read("work/where"), std::filesystem::canonical(dir.file("work")).string() + "\n");
    // Standard input is /dev/null: a read ends at once.
    run("cat; echo PSX_SHARD_RESULT ok=0 failed=0 skipped=0");
    EXPECT_EQ(number("consecutive_fails"), 0);
}

TEST_F(AutocompileTest, ChildEnvironment) {
    unsetenv("PSX_OVERLAY_CACHE_DIR");
    unsetenv("PSX_OVERLAY_CAPTURES");
    unsetenv("PSX_OVERLAY_LIVE_AUTOCOMPILE");
    setenv("PSX_OVERLAY_FLAVOR", "7", 1);
    setenv("AUTOCOMPILE_TEST_MARK", "kept", 1);
    autocompile_set_cache_paths(dir.file("cache").c_str(), dir.file("captures/run.json").c_str());
    run("env > " + quoted(dir.file("env.txt")));
    std::set<std::string> lines;
    std::istringstream in(dir.read("env.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("PSX_OVERLAY_", 0) == 0 || line.rfind("AUTOCOMPILE_TEST_", 0) == 0) lines.insert(line);
    }
    EXPECT_EQ(lines, (std::set<std::string>{"PSX_OVERLAY_CACHE_DIR=" + dir.file("cache"),
                                            "PSX_OVERLAY_CAPTURES=" + dir.file("captures/run.json"),
                                            "PSX_OVERLAY_LIVE_AUTOCOMPILE=1", "PSX_OVERLAY_FLAVOR=0",
                                            "AUTOCOMPILE_TEST_MARK=kept"}));
    EXPECT_EQ(getenv("PSX_OVERLAY_CACHE_DIR"), nullptr);
    EXPECT_EQ(getenv("PSX_OVERLAY_CAPTURES"), nullptr);
    EXPECT_EQ(getenv("PSX_OVERLAY_LIVE_AUTOCOMPILE"), nullptr);
    EXPECT_STREQ(getenv("PSX_OVERLAY_FLAVOR"), "7");

    // Without cache paths only the two fixed variables are handed over.
    autocompile_reset_for_tests();
    autocompile_set_clock_for_tests(fake_clock);
    unsetenv("PSX_OVERLAY_FLAVOR");
    run("env > " + quoted(dir.file("env2.txt")));
    const std::string env2 = dir.read("env2.txt");
    EXPECT_EQ(env2.find("PSX_OVERLAY_CACHE_DIR="), std::string::npos);
    EXPECT_EQ(env2.find("PSX_OVERLAY_CAPTURES="), std::string::npos);
    EXPECT_NE(env2.find("PSX_OVERLAY_FLAVOR=0\n"), std::string::npos);
    EXPECT_EQ(getenv("PSX_OVERLAY_FLAVOR"), nullptr);
}

// Output bytes that need escaping; the status object through python3: it
// parses, its members come in order, and "output_tail" is (a prefix of)
// the last 900 bytes with carriage returns dropped.
TEST_F(AutocompileTest, StatusObjectIsJson) {
    std::string mixed;
    for (int i = 0; mixed.size() < 3000; ++i)
        mixed += "line " + std::to_string(i) + " \"quoted\"\t\\path\r\n\xc3\xa9\xff\x01 end\n";
    std::string high;
    for (int i = 0; i < 2000; ++i) high += (char)(0x80 + i % 128);
    const std::string check = dir.file("check.py");
    std::ofstream(check) << R"(import json, sys
status = json.load(open(sys.argv[1], encoding="utf-8"))
raw = open(sys.argv[2], "rb").read()
want = ["degraded", "degraded_reason", "configured", "state", "runs", "fails", "rescans", "last_exit",
        "consecutive_fails", "retry_ms", "shard_ok", "shard_fail", "shard_skipped", "shard_fail_total",
        "shard_result_seen", "publish_ready", "publish_ready_highwater", "publish_preparing",
        "publish_prepare_count", "publish_prepare_fail", "publish_prepare_retry", "publish_prepare_giveup",
        "publish_prepare_total_us", "publish_prepare_max_us", "publish_prepare_last_us", "output_tail"]
assert list(status) == want, list(status)
expected = "".join(chr(b) for b in raw[-900:] if b != 13)
tail = status["output_tail"]
assert expected.startswith(tail), (tail[:80], expected[:80])
full = sys.argv[3] == "full"
assert (tail == expected) if full else (0 < len(tail) < len(expected)), len(tail)
assert status["degraded"] == 1 and status["degraded_reason"].startswith('overlay autocompile interpreter "')
assert status["state"] == "idle" and status["runs"] == 1 and status["last_exit"] == 0
print("ok")
)";
    const struct {
        const char *name;
        const std::string &bytes;
        const char *fits;
    } kOutputs[] = {{"mixed", mixed, "full"}, {"high", high, "prefix"}};
    for (const auto &o : kOutputs) {
        SCOPED_TRACE(o.name);
        autocompile_reset_for_tests();
        autocompile_set_clock_for_tests(fake_clock);
        // A degraded reason with quotes in it.
        autocompile_configure(dir.file("no \"such\"/python3").c_str(), "");
        const std::string out = dir.file(std::string(o.name) + ".bin");
        std::ofstream(out, std::ios::binary) << o.bytes;
        run("cat " + quoted(out));
        const std::string json = dir.file(std::string(o.name) + ".json");
        std::ofstream(json, std::ios::binary) << status();
        const ToolRun r = run_tool(PSX_PYTHON3, shell_word(check) + shell_word(json) + shell_word(out) + o.fits);
        EXPECT_EQ(r.status, 0) << r.output << status();
        EXPECT_EQ(r.output, "ok\n");
    }
    // A buffer too small for the object gets it cut, terminated.
    char small[40];
    autocompile_status_json(small, sizeof small);
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
    EXPECT_EQ(std::string(small), status().substr(0, sizeof small - 1));
}

}  // namespace
}  // namespace autocompile_test

namespace autocompile_test {
namespace {

// The status object read on the main thread while the watch thread takes
// in a long output (the output lock between them; the ThreadSanitizer
// build runs this too).
TEST_F(AutocompileTest, StatusWhileTheOutputComesIn) {
    autocompile_configure("i=0; while [ $i -lt 3000 ]; do echo \"line $i of the compiler's output\"; i=$((i+1)); "
                          "done; echo PSX_SHARD_RESULT ok=7 failed=0 skipped=0",
                          "");
    ASSERT_EQ(autocompile_request(), 1);
    size_t reads = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (autocompile_busy() && std::chrono::steady_clock::now() < deadline) {
        const std::string s = status();
        ASSERT_EQ(s.front(), '{');
        ASSERT_EQ(s.back(), '}');
        ++reads;
        autocompile_poll_main();
    }
    ASSERT_EQ(autocompile_busy(), 0);
    EXPECT_GT(reads, 0u);
    const std::string s = status();
    EXPECT_EQ(number(s, "shard_ok"), 7);
    EXPECT_EQ(number(s, "consecutive_fails"), 0);
    const std::string end = "line 2999 of the compiler's output\\nPSX_SHARD_RESULT ok=7 failed=0 skipped=0\\n\"}";
    ASSERT_GE(s.size(), end.size());
    EXPECT_EQ(s.substr(s.size() - end.size()), end);
}

}  // namespace
}  // namespace autocompile_test
