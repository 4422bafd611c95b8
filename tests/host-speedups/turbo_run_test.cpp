// Turbo loads end to end, in a child running the program's start-up under
// SDL's offscreen video and dummy audio drivers: guest/turbo_load booted
// from its own disc by our BIOS (interpreted: it has no translated units
// here), with a game.toml of its own naming its entry point (so the game's
// start is seen) and the load acceleration a mod would choose (uncapped:
// wall multiplier 0, 6 release frames). The child records every
// load-transition note (with the turbo frame count at that moment) and
// every use of the frame pacer's clock, frame by frame, and a frame hook
// reads the program's results from its mailbox. The test then reads the
// run back: the boot's turbo, then turbo while the drive loads, released
// six frames after, the pacer on no turbo frame, and the file's size and
// CRC-32 as an independent tool computes them.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "host/frame_pacing.h"
#include "host/host_frame.h"
#include "host/host_speedups.h"
#include "host/host_time.h"
#include "host/startup.h"
#include "host/startup_globals.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

extern "C" uint64_t s_frame_count;

namespace {

// Generous: the interpreted run takes some 20 s of CPU under the sanitizers.
constexpr int kChildSeconds = 400;
constexpr int kReleaseFrames = 6;
// The guest kit's mailbox: its result words (guest/lib/mailbox.h).
constexpr uint32_t kMailboxResults = 0x801FFF00u + 0x20;

std::string guest(const std::string &name) { return std::string(PSX_GUEST_DIR) + "/" + name; }

// ---- in the child ----------------------------------------------------------------

FILE *s_notes = nullptr;
// The pacer clock's uses in the frame under way: counter reads and sleeps.
uint64_t s_use_frame = 0, s_reads = 0, s_sleeps = 0;

void note_use(bool sleep) {
    if (s_frame_count != s_use_frame) {
        s_use_frame = s_frame_count;
        s_reads = s_sleeps = 0;
    }
    (sleep ? s_sleeps : s_reads) += 1;
}
uint64_t counting_counter() {
    note_use(false);
    return SDL_GetPerformanceCounter();
}
uint64_t real_frequency() { return SDL_GetPerformanceFrequency(); }
void counting_sleep(uint32_t ms) {
    note_use(true);
    psx_host_sleep_ms(ms);
}

// The program's results as its mailbox holds them, looked at every frame.
uint32_t s_result_bytes = 0, s_result_crc = 0;
void read_mailbox() {
    s_result_bytes = psx_read_word(kMailboxResults);
    s_result_crc = psx_read_word(kMailboxResults + 4);
}

[[noreturn]] void child_main(const std::string &dir) {
    if (chdir(dir.c_str()) != 0) _exit(90);
    alarm(kChildSeconds);
    if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(91);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    unsetenv("PSX_HEADLESS");
    setenv("PSX_FORCE_INTERP", "1", 1);  // the program has no translated units here
    s_notes = fopen("notes.txt", "w");
    if (!s_notes) _exit(92);
    g_frame_pacer_clock = {counting_counter, real_frequency, counting_sleep};
    mod_register_frame_hook(read_mailbox);
    std::vector<std::string> words = {dir + "/program", "--no-launcher", "--game", "game.toml",
                                      "--bios", guest("kit_bios.bin"), "--memcard-dir", dir};
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int code = host_startup_run(int(words.size()), argv.data());
    fclose(s_notes);
    if (FILE *result = fopen("result.txt", "w")) {
        std::fprintf(result, "%u %08X\n", s_result_bytes, s_result_crc);
        fclose(result);
    }
    std::exit(code);
}

}  // namespace

extern "C" {

// Each frame's note, with the turbo frames counted before it and the pacer
// clock's uses of the frame before it.
void __wrap_load_transition_note(int reading, int loading, int turbo, int load_run) {
    if (!s_notes) return;
    const bool previous = s_use_frame + 1 == s_frame_count;
    std::fprintf(s_notes, "%llu %d %d %d %d %llu %llu %llu\n", (unsigned long long)s_frame_count, reading,
                 loading, turbo, load_run, (unsigned long long)g_turbo_loads_frames,
                 (unsigned long long)(previous ? s_reads : 0), (unsigned long long)(previous ? s_sleeps : 0));
}

// The load acceleration a mod chooses: uncapped, six release frames.
void __wrap__ZN9TolvaneV428mod_runtime_activate_pluginsEv() {
    g_mod_load_wall_multiplier = 0;
    g_mod_load_release_frames = kReleaseFrames;
}

}

namespace {

// ---- in the test ------------------------------------------------------------------

struct Frame {
    uint64_t frame;
    int reading, loading, turbo, load_run;
    uint64_t turbo_frames_before;
    uint64_t pacer_reads_before, pacer_sleeps_before;  // of the frame before
};

std::vector<Frame> read_notes(const ScratchDir &dir) {
    std::istringstream in(dir.read("notes.txt"));
    std::vector<Frame> out;
    Frame f;
    while (in >> f.frame >> f.reading >> f.loading >> f.turbo >> f.load_run >> f.turbo_frames_before >>
           f.pacer_reads_before >> f.pacer_sleeps_before)
        out.push_back(f);
    return out;
}

uint32_t le32(const std::vector<char> &b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

TEST(TurboRun, TheLoadRunsUnderTurboAndTheFileArrivesWhole) {
    ScratchDir dir("speedups_turbo_run");
    ASSERT_TRUE(dir.ok());
    const std::string exe = guest("turbo_load.exe");
    std::ifstream exe_in(exe, std::ios::binary);
    const std::vector<char> header((std::istreambuf_iterator<char>(exe_in)), std::istreambuf_iterator<char>());
    ASSERT_GE(header.size(), 0x800u);
    char entry[16];
    std::snprintf(entry, sizeof entry, "%08X", le32(header, 0x10));
    {
        std::ofstream toml(dir.file("game.toml"));
        toml << "[game]\nname = \"turbo_load\"\nid = \"TOLV-00003\"\nexe = \"" << exe << "\"\nentry_pc = \"" << entry
             << "\"\ndiscs = [\"" << guest("disc/turbo_load.cue") << "\"]\n\n[recompiler]\nseeds = \"none\"\n"
             << "out_dir = \"generated\"\n";
    }
    const pid_t pid = fork();
    if (pid == 0) child_main(dir.path());
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string out = dir.read("out.txt");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << out << dir.read("err.txt");
    EXPECT_NE(out.find("tolvane: mod selected uncapped load acceleration (6 release frames)\n"), std::string::npos)
        << out;

    // The guest's byte count and checksum against Python's zlib over the
    // disc's file.
    const ToolRun crc = run_tool(PSX_PYTHON3, " -c \"import sys, zlib; print('%08X' % zlib.crc32(open(sys.argv[1], "
                                              "'rb').read()))\" " + shell_word(guest("turbo_load/BIG.BIN")));
    ASSERT_EQ(crc.status, 0) << crc.output;
    EXPECT_EQ(dir.read("result.txt"), "2097152 " + crc.output.substr(0, 8) + "\n");

    const std::vector<Frame> frames = read_notes(dir);
    ASSERT_GT(frames.size(), 300u);
    for (size_t i = 1; i < frames.size(); ++i) ASSERT_EQ(frames[i].frame, frames[i - 1].frame + 1) << "every frame noted";

    // Where the load was: from the first loading frame to the last.
    size_t first_loading = frames.size(), last_loading = 0, reading_frames = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].loading) {
            first_loading = std::min(first_loading, i);
            last_loading = i;
        }
        reading_frames += frames[i].reading;
    }
    ASSERT_LT(first_loading, frames.size()) << "the game's start was seen and the drive loaded";
    EXPECT_GT(reading_frames, 200u) << "2 MiB at double speed take some 400 frames of guest time";

    // The HLE boot's turbo runs until the game starts, before the load.
    size_t boot_end = 0;
    while (boot_end < frames.size() && frames[boot_end].turbo) ++boot_end;
    ASSERT_GT(boot_end, 0u) << "the boot ran under its turbo";
    ASSERT_LE(boot_end, first_loading);
    // Then turbo from the fourth loading frame to six frames past the last one.
    for (size_t i = boot_end; i < frames.size(); ++i) {
        const bool expected = i >= first_loading + 3 && i <= last_loading + kReleaseFrames;
        ASSERT_EQ(frames[i].turbo, expected ? 1 : 0) << "frame " << frames[i].frame;
    }
    for (size_t i = first_loading; i <= last_loading; ++i)
        ASSERT_TRUE(frames[i].loading) << "one load without a gap, frame " << frames[i].frame;

    // The turbo frame count grows by one in each turbo frame, never else;
    // the pacer never ran on a turbo frame and ran on every other one
    // (whether it had to wait depends on how busy the machine is).
    for (size_t i = 1; i < frames.size(); ++i) {
        const Frame &before = frames[i - 1];
        ASSERT_EQ(frames[i].turbo_frames_before - before.turbo_frames_before, uint64_t(before.turbo))
            << "frame " << before.frame;
        if (before.turbo) {
            ASSERT_EQ(frames[i].pacer_reads_before, 0u) << "the pacer ran on turbo frame " << before.frame;
            ASSERT_EQ(frames[i].pacer_sleeps_before, 0u) << "turbo frame " << before.frame;
        } else {
            ASSERT_GE(frames[i].pacer_reads_before, 1u) << "the pacer did not run on frame " << before.frame;
        }
    }
    EXPECT_EQ(frames.back().turbo_frames_before,
              uint64_t(boot_end + last_loading + kReleaseFrames + 1 - (first_loading + 3)));

    // The note heard each change of the read, loading and turbo states:
    // the boot's turbo ends as the load starts, turbo loads' two changes
    // fall inside the load's.
    std::vector<std::string> changes;
    for (size_t i = boot_end; i < frames.size(); ++i) {
        if (frames[i].loading != frames[i - 1].loading) changes.push_back(frames[i].loading ? "load" : "-load");
        if (frames[i].turbo != frames[i - 1].turbo) changes.push_back(frames[i].turbo ? "turbo" : "-turbo");
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"load", "-turbo", "turbo", "-load", "-turbo"}));
}

}  // namespace
