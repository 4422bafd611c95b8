// The Start-button diagnostics, each run in a child process of its own
// (their switches are read once per process) with its standard error kept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "state/netplay.h"
#include "tests/support/scratch_dir.h"

namespace {

// What body wrote to standard error in a child with name=value set (null:
// unset) and its exit status; body's return value becomes the status.
struct Child {
    int status;
    std::string err;
};

Child in_child(const char *name, const char *value, const std::function<int()> &body) {
    ScratchDir dir("netplay_start_diag");
    const std::string path = dir.file("err.txt");
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        const int status = body();
        std::fflush(stderr);
        _exit(status);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, dir.read("err.txt")};
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The value of key=... in a log line.
std::string field(const std::string &line, const std::string &key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}

}  // namespace

// Each switch: on only for exactly "1", its notice printed once however
// often it is asked.
TEST(StartDiagnostics, SwitchesReadOnceWithTheirNotices) {
    const struct {
        const char *variable;
        int (*query)();
        const char *notice;
    } switches[] = {
        {"PSX_START_BISECT", psx_start_bisect_enabled, "tolvane: start-bisect ON (PSX_START_BISECT=1 \xE2\x80\x94"},
        {"PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT", psx_start_bisect_no_gc_update_in_admit,
         "tolvane: start-bisect NO GameControllerUpdate in admit spin\n"},
        {"PSX_START_BISECT_NO_TIPHOLD_CAPTURE", psx_start_bisect_no_tiphold_capture,
         "tolvane: start-bisect NO TipHold capture refresh\n"},
        {"PSX_START_BISECT_NO_CATCHUP", psx_start_bisect_no_catchup, "tolvane: start-bisect NO catch-up budget\n"},
        {"PSX_START_BISECT_NO_REPLAY_PRODUCE", psx_start_bisect_no_replay_produce,
         "tolvane: start-bisect NO Replay tip produce\n"},
        {"PSX_START_BISECT_SPIN", psx_start_bisect_spin_log, nullptr},
        {"PSX_START_CONSUMER", psx_start_consumer_enabled, "tolvane: start-consumer ON (PSX_START_CONSUMER=1 \xE2\x80\x94"},
    };
    for (const auto &s : switches) {
        SCOPED_TRACE(s.variable);
        const auto twice = [&] { return s.query() * 10 + s.query(); };
        const Child on = in_child(s.variable, "1", twice);
        EXPECT_EQ(on.status, 11);
        EXPECT_EQ(lines(on.err).size(), s.notice ? 1u : 0u) << on.err;
        if (s.notice) {
            EXPECT_EQ(on.err.rfind(s.notice, 0), 0u) << on.err;
        }
        for (const char *off : {"1 ", "2", "", "11", "true"}) {
            const Child c = in_child(s.variable, off, twice);
            EXPECT_EQ(c.status, 0) << "'" << off << "'";
            EXPECT_EQ(c.err, "") << "'" << off << "'";
        }
        const Child unset = in_child(s.variable, nullptr, twice);
        EXPECT_EQ(unset.status, 0);
        EXPECT_EQ(unset.err, "");
    }
}

TEST(StartDiagnostics, BisectLogLines) {
    const Child c = in_child("PSX_START_BISECT", "1", [] {
        psx_start_bisect_log("offline", 42, -1, 1, 0, 5, 2, 0, 1);
        psx_start_bisect_log(nullptr, 43, 0, -7, 1, 0, 0, 1, 0);
        return 0;
    });
    const std::vector<std::string> l = lines(c.err);
    ASSERT_EQ(l.size(), 3u) << c.err;  // the notice, then the two lines
    EXPECT_EQ(l[1].rfind("tolvane: start-bisect n=1 mode=offline path=offline wall_ms=", 0), 0u) << l[1];
    EXPECT_NE(l[1].find(" sim=42 sdl=na cap=1 deb=0 sio=1 latch=1 tip_hold=0 resim=1"), std::string::npos) << l[1];
    EXPECT_FALSE(field(l[1], "wall_ms").empty());
    EXPECT_NE(l[2].find("n=2 mode=offline path=? "), std::string::npos) << l[2];
    EXPECT_NE(l[2].find(" sim=43 sdl=0 cap=na deb=1 sio=0 latch=0 tip_hold=1 resim=0"), std::string::npos) << l[2];

    const Child off = in_child("PSX_START_BISECT", nullptr, [] {
        psx_start_bisect_log("offline", 1, 1, 1, 1, 1, 1, 1, 1);
        return 0;
    });
    EXPECT_EQ(off.err, "");
}

// Start held over three ticks, then released, on slot 0: the first line
// has no edge, then "↓", "-", "-", "↑"; a tick seen again in the same state
// prints nothing, slot 2 never prints, and the offline frame counts from 1.
TEST(StartDiagnostics, ConsumerEdgesPerSlot) {
    const uint16_t kReleased = 0xFFFF, kHeld = 0xFFF7;  // Start is bit 3, active low
    const Child c = in_child("PSX_START_CONSUMER", "1", [&] {
        psx_start_consumer_note(0, 1, kReleased);
        psx_start_consumer_note(0, 2, kHeld);
        psx_start_consumer_note(0, 2, kHeld);  // the same tick again
        psx_start_consumer_note(0, 3, kHeld);
        psx_start_consumer_note(0, 4, kHeld);
        psx_start_consumer_note(2, 4, kHeld);  // not a logged slot
        psx_start_consumer_note(-1, 4, kHeld);
        psx_start_consumer_note(0, 5, kReleased);
        psx_start_consumer_note(1, 5, kHeld);  // a slot's first line
        const uint32_t a = psx_start_consumer_offline_frame(), b = psx_start_consumer_offline_frame(),
                       d = psx_start_consumer_offline_frame();
        return a == 1 && b == 2 && d == 3 ? 0 : 1;
    });
    EXPECT_EQ(c.status, 0);
    const std::vector<std::string> l = lines(c.err);
    ASSERT_EQ(l.size(), 7u) << c.err;  // the notice and six lines
    const struct {
        const char *n, *sim, *slot, *start, *edge, *buttons;
    } want[] = {{"1", "1", "0", "0", "-", "ffff"},          {"2", "2", "0", "1", "\xE2\x86\x93", "fff7"},
                {"3", "3", "0", "1", "-", "fff7"},          {"4", "4", "0", "1", "-", "fff7"},
                {"5", "5", "0", "0", "\xE2\x86\x91", "ffff"}, {"6", "5", "1", "1", "-", "fff7"}};
    for (size_t i = 0; i < 6; ++i) {
        const std::string &line = l[i + 1];
        EXPECT_EQ(line.rfind("tolvane: start-consumer n=", 0), 0u) << line;
        EXPECT_EQ(field(line, "n"), want[i].n) << line;
        EXPECT_EQ(field(line, "mode"), "offline") << line;
        EXPECT_EQ(field(line, "sim"), want[i].sim) << line;
        EXPECT_EQ(field(line, "slot"), want[i].slot) << line;
        EXPECT_EQ(field(line, "start"), want[i].start) << line;
        EXPECT_EQ(field(line, "edge"), want[i].edge) << line;
        EXPECT_EQ(field(line, "buttons"), want[i].buttons) << line;
        EXPECT_EQ(field(line, "resim"), "0") << line;
    }

    const Child off = in_child("PSX_START_CONSUMER", "0", [] {
        psx_start_consumer_note(0, 1, 0xFFF7);
        return int(psx_start_consumer_offline_frame() + psx_start_consumer_offline_frame());
    });
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.err, "");
}
