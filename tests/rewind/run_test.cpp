// Rewind on a running machine: the machine tour (guest/machine_tour) from
// its disc under our BIOS, run by the headless runner's machine in a child
// process, with a host frame that counts rewind's frames as the program's
// host frame does and takes the self-check's frame digests at every frame
// end. Captures come every 15 frames, every 4 while video plays (the tour
// decodes an MDEC column every frame and shows a 24-bit picture three
// frames in 120); the 51st capture drops the oldest; at host frame 260 the
// strip is opened and the third-newest entry chosen; the frames after the
// load repeat the digests of the first time through.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cdrom/cdrom.h"
#include "core/memory.h"
#include "devices/mdec.h"
#include "gpu/gpu.h"
#include "state/rewind.h"
#include "state/snap_ring.h"
#include "state/state_digest.h"
#include "tests/support/scratch_dir.h"
#include "tools/headless/headless_options.h"
#include "tools/headless/headless_run.h"

namespace {

constexpr uint64_t kLoadFrame = 260;
constexpr uint64_t kFrames = 340;
constexpr uint32_t kTourEntry = 0x80010000u;

// ---- in the child -------------------------------------------------------------------

FILE *s_out = nullptr;

std::string ticks_text() {
    const RewindTestView v = psx_rewind_view_for_tests();
    std::string s;
    for (int i = 0; i < v.count; ++i) s += " " + std::to_string(v.ticks[i]);
    return s;
}

// The self-check's frame digests as the digest file has them: the core
// record's cpu (taken with pc 0), clk, tim, ram and dirty, then av, aux,
// cd, spad, dma and the serial port's five parts, comma-separated.
std::string frame_digests() {
    CPUState copy = headless_cpu();
    copy.pc = 0;
    NetplayCoreDigest core;
    netplay_core_digest_parts(&copy, &core);
    uint32_t sio[5];
    netplay_sio_digest_parts(sio);
    char buf[200];
    std::snprintf(buf, sizeof buf, "%08x,%08x,%08x,%08x,%08x,%08x,%08x,%08x,%08x,%08x,%08x,%08x,%08x,%08x,%08x",
                  core.cpu, core.clk, core.tim, core.ram, core.dirty, netplay_av_digest(), netplay_aux_digest(),
                  netplay_cdrom_digest(), netplay_spad_digest(), netplay_dma_digest(), sio[0], sio[1], sio[2],
                  sio[3], sio[4]);
    return buf;
}

// One line per host frame: "F frame tick video count selected ring_count
// ring_oldest ring_newest digests", tick the rewind frame before this
// frame is counted (the frame that just ended), video what the count sees.
void host_frame(uint64_t frame) {
    if (frame == 0) {
        psx_rewind_set_enabled(1);
        psx_rewind_configure(memory_get_bios_checksum(), kTourEntry);
        return;
    }
    const std::string digests = frame_digests();
    const uint32_t tick = psx_rewind_view_for_tests().frame;
    const int video = gpu_display_is_depth24() || mdec_recently_active(8) || cdrom_xa_stream_active();
    psx_rewind_note_frame();
    const RewindTestView v = psx_rewind_view_for_tests();
    std::fprintf(s_out, "F %llu %u %d %d %d %u %u %u %s\n", (unsigned long long)frame, tick, video, v.count,
                 v.selected, rbe_snap_ring_count(v.ring), rbe_snap_ring_oldest_tick(v.ring),
                 rbe_snap_ring_newest_tick(v.ring), digests.c_str());
    if (frame != kLoadFrame) return;
    // The strip: two steps left from the newest, then accept, with the
    // inputs held as the rewind view hands them in.
    std::fprintf(s_out, "L%s\n", ticks_text().c_str());
    psx_rewind_toggle();
    const int steps[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    uint64_t now = 5000;
    for (const auto &s : steps) psx_rewind_nav_held(s[0], s[1], s[2], 0, now += 10);
    const RewindTestView chosen = psx_rewind_view_for_tests();
    std::fprintf(s_out, "C %d %u %d\n", chosen.load_pending, chosen.load_tick, psx_rewind_is_open());
}

}  // namespace

// The on-screen messages, one line each: "T ms text".
extern "C" void __wrap_host_osd_push(const char *text, int ms) {
    if (s_out) std::fprintf(s_out, "T %d %s\n", ms, text ? text : "");
}

namespace {

[[noreturn]] void child(const std::string &result_path) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(9);
    s_out = std::fopen(result_path.c_str(), "w");
    if (!s_out) _exit(10);
    std::vector<uint8_t> bios;
    std::string error;
    if (!headless_read_bios(PSX_KIT_BIOS, bios, error)) _exit(11);
    const PsxBiosBackend *backend = headless_backend_for(bios);
    if (!backend) _exit(12);
    auto exe = headless_read_exe(std::string(PSX_GUEST_DIR) + "/machine_tour.exe", 2u << 20, error, error);
    if (!exe) _exit(13);
    HeadlessOptions o;
    o.exe = "machine_tour.exe";
    o.disc = std::string(PSX_GUEST_DIR) + "/disc/machine_tour_forever.cue";
    o.frames = kFrames;
    o.frames_given = true;
    o.frame_hook = host_frame;
    const HeadlessRunEnd end = headless_run_here(o, PSX_KIT_BIOS, backend, exe);
    std::fprintf(s_out, "E %d%s\n", end.stopped ? 1 : 0, ticks_text().c_str());
    std::fclose(s_out);
    _exit(end.stopped && end.loaded ? 0 : 14);
}

// ---- in the test --------------------------------------------------------------------

struct Frame {
    uint64_t frame;
    uint32_t tick;
    int video, count, selected;
    uint32_t ring_count, ring_oldest, ring_newest;
    std::string digests;
};

struct TourRun {
    std::vector<Frame> frames;
    std::vector<uint32_t> before_load, at_end;  // the listed ticks
    int pending = 0, open = 1;
    uint32_t chosen = 0;
    std::string toasts;
};

std::vector<uint32_t> numbers(std::istringstream &in) {
    std::vector<uint32_t> out;
    for (uint32_t v; in >> v;) out.push_back(v);
    return out;
}

TourRun run_tour() {
    ScratchDir dir("rewind_run");
    EXPECT_TRUE(dir.ok());
    const std::string result = dir.file("result.txt");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) child(result);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run failed (status " << status << ")";
    TourRun r;
    std::ifstream in(result);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "F") {
            Frame f;
            words >> f.frame >> f.tick >> f.video >> f.count >> f.selected >> f.ring_count >> f.ring_oldest >>
                f.ring_newest >> f.digests;
            r.frames.push_back(f);
        } else if (kind == "L") {
            r.before_load = numbers(words);
        } else if (kind == "C") {
            words >> r.pending >> r.chosen >> r.open;
        } else if (kind == "T") {
            std::string rest;
            std::getline(words, rest);
            r.toasts += rest + "\n";
        } else if (kind == "E") {
            int stopped = 0;
            words >> stopped;
            r.at_end = numbers(words);
        }
    }
    return r;
}

// The ticks a capture is due at from frame `from` on, given what each frame's
// count saw, starting after a capture at `last` (0xFFFFFFFF: none yet):
// every 15 frames, every 4 while video plays. Each is taken in its frame.
std::vector<uint32_t> due_ticks(const std::vector<Frame> &frames, size_t from, size_t to, uint32_t last) {
    std::vector<uint32_t> out;
    for (size_t i = from; i < to; ++i) {
        const uint32_t tick = frames[i].tick + 1;
        if (last == 0xFFFFFFFFu || tick - last >= (frames[i].video ? 4u : 15u)) {
            out.push_back(tick);
            last = tick;
        }
    }
    return out;
}

// The digests with the sound chip's and the drive's blanked.
std::string without_audio_and_drive(const std::string &digests) {
    std::string out = digests;
    for (int part : {6, 7}) out.replace(size_t(part) * 9, 8, "--------");
    return out;
}

std::vector<uint32_t> last_of(const std::vector<uint32_t> &v, size_t n) {
    return std::vector<uint32_t>(v.end() - std::ptrdiff_t(std::min(n, v.size())), v.end());
}

TEST(RewindRun, CapturesAndALoadOnTheRunningTour) {
    const TourRun r = run_tour();
    ASSERT_GE(r.frames.size(), kFrames - 2) << "a line every host frame after the first";
    size_t load_at = 0;  // the first frame after the load
    while (load_at < r.frames.size() && r.frames[load_at].frame <= kLoadFrame) ++load_at;
    ASSERT_LT(load_at + 40, r.frames.size());

    // Before the load: every frame counted, captures at the due ticks.
    for (size_t i = 0; i < load_at; ++i) ASSERT_EQ(r.frames[i].tick, i) << "frame " << r.frames[i].frame;
    const std::vector<uint32_t> due = due_ticks(r.frames, 0, load_at - 1, 0xFFFFFFFFu);
    ASSERT_EQ(due_ticks(r.frames, 0, load_at, 0xFFFFFFFFu), due) << "no capture is due as the load is chosen";
    ASSERT_GT(due.size(), 51u);
    EXPECT_EQ(due.front(), 1u) << "the first frame after configuration is due";
    size_t video = 0;
    for (size_t i = 1; i < due.size(); ++i) video += due[i] - due[i - 1] == 4;
    EXPECT_GT(video, 40u) << "the tour's frames are video";
    EXPECT_EQ(r.before_load, last_of(due, 50)) << "the thumbnail list at depth 50";

    // The 51st capture drops the oldest thumbnail and snapshot.
    for (size_t i = 0; i < load_at; ++i) {
        const Frame &f = r.frames[i];
        if (f.ring_newest != due[50]) continue;
        EXPECT_EQ(f.count, 50) << "frame " << f.frame;
        EXPECT_EQ(f.ring_count, 50u);
        EXPECT_EQ(f.ring_oldest, due[1]);
        EXPECT_EQ(f.selected, 49);
        break;
    }

    // The third-newest entry chosen; the strip closed.
    ASSERT_EQ(r.before_load.size(), 50u);
    const uint32_t chosen = r.before_load[47];
    EXPECT_EQ(r.pending, 1);
    EXPECT_EQ(r.chosen, chosen);
    EXPECT_EQ(r.open, 0);

    // After it: counting goes on from the loaded tick, with the entry the
    // newest and selected and the newer snapshots gone.
    const Frame &after = r.frames[load_at];
    EXPECT_EQ(after.tick, chosen);
    EXPECT_EQ(after.ring_newest, chosen);
    EXPECT_EQ(after.count, 48);
    EXPECT_EQ(after.selected, 47);
    EXPECT_EQ(after.ring_count, 48u);

    // The frames after the load end as they did the first time through, to
    // the cycle. Two digests are left out: the sound chip's (with the MDEC's)
    // and the drive's. After any load the audio pump starts its count of
    // guest time afresh, so the samples owed since its last run at a
    // vertical blank are never rendered; and a snapshot keeps the drive's
    // sector ring only up to its current slot, which the next read fills.
    std::map<uint32_t, std::string> first_time;
    for (size_t i = 0; i < load_at; ++i) first_time[r.frames[i].tick] = without_audio_and_drive(r.frames[i].digests);
    size_t compared = 0;
    for (size_t i = load_at; i < r.frames.size() && first_time.count(r.frames[i].tick); ++i, ++compared)
        EXPECT_EQ(without_audio_and_drive(r.frames[i].digests), first_time[r.frames[i].tick])
            << "tick " << r.frames[i].tick;
    EXPECT_GE(compared, 8u);
    EXPECT_EQ(r.toasts, " 1200 Rewind\n 1200 Rewind loaded\n");

    // Captures continue from the loaded tick; the last frame's is due when
    // the run stops.
    std::vector<uint32_t> want(r.before_load.begin(), r.before_load.begin() + 48);
    for (uint32_t t : due_ticks(r.frames, load_at, r.frames.size() - 1, chosen)) want.push_back(t);
    EXPECT_EQ(r.at_end, last_of(want, 50));
}

}  // namespace
