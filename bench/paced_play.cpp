// Host CPU while playing: the program plays a guest through our BIOS paced
// at 59.94 frames a second in a window of SDL's offscreen driver (sound on
// the dummy driver), as a player meets it, and the same guest headless and
// unpaced. For each case it prints the main thread's CPU time per paced
// frame and per second, the frames shown (presents) in the span, the
// present's own share, and the unpaced CPU time per frame.
//
// Cases: paced_play, the demo on its disc with idle skipping off and on;
// paced_play_countdown (its units and game.toml), guest/idle_countdown on
// its disc, a RAM-polling countdown that the idle skipper takes, off and
// on. Both guests translated. One child process per run, each running the program's
// start-up as the program does, with PSX_IDLE_SKIP set; the span is host
// frames kFirst to kFirst + frames (the boot left out), measured in the
// vblank callback (wrapped, like the present) and written to a pipe, after
// which the child leaves through _exit.
//
// Usage: paced_play[_countdown] [frames, default 300] [case...]; cases
// off and on (both by default).
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "host/host_frame.h"

namespace {

constexpr uint64_t kFirst = 120;  // both guests run by then
constexpr double kNtscHz = 59.94;
constexpr int kChildSeconds = 600;

struct Figures {
    uint64_t frames = 0;
    uint64_t shown = 0;    // presents in the span
    double wall_s = 0;
    double cpu_s = 0;      // the main thread's CPU time over the span
    double present_s = 0;  // ... of it inside the present
    double pacer_s = 0;    // ... and inside the pacer's waits
    double period_ms = 0;  // the pacer's period at the span's end
    uint64_t waits = 0;    // the pacer's waits in the span
};

int s_pipe = -1;
uint64_t s_last = kFirst + 300;
Figures s_figures;
double s_wall0 = 0, s_cpu0 = 0;
bool s_in_span = false;

double clock_s(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double thread_cpu_s() { return clock_s(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace

// The vblank callback and the present, wrapped (C++ functions: their
// symbols are the mangled names).
extern "C" void __real__Z18sdl_vblank_presentv();
extern "C" void __real__Z18present_host_framev();
extern "C" void __real_frame_pacer_wait(uint64_t *deadline, double period_ms);

extern "C" void __wrap_frame_pacer_wait(uint64_t *deadline, double period_ms) {
    if (!s_in_span) {
        __real_frame_pacer_wait(deadline, period_ms);
        return;
    }
    const double t0 = thread_cpu_s();
    __real_frame_pacer_wait(deadline, period_ms);
    s_figures.pacer_s += thread_cpu_s() - t0;
    s_figures.period_ms = period_ms;
    ++s_figures.waits;
}

extern "C" void __wrap__Z18present_host_framev() {
    if (!s_in_span) {
        __real__Z18present_host_framev();
        return;
    }
    const double t0 = thread_cpu_s();
    __real__Z18present_host_framev();
    s_figures.present_s += thread_cpu_s() - t0;
    ++s_figures.shown;
}

extern "C" void __wrap__Z18sdl_vblank_presentv() {
    __real__Z18sdl_vblank_presentv();
    const uint64_t frame = s_frame_count;
    if (frame == kFirst) {
        s_wall0 = clock_s(CLOCK_MONOTONIC);
        s_cpu0 = thread_cpu_s();
        s_in_span = true;
    } else if (frame == s_last && s_in_span) {
        s_figures.cpu_s = thread_cpu_s() - s_cpu0;
        s_figures.wall_s = clock_s(CLOCK_MONOTONIC) - s_wall0;
        s_figures.frames = s_last - kFirst;
        (void)!write(s_pipe, &s_figures, sizeof s_figures);
        _exit(0);
    }
}

namespace {

struct Case {
    const char *name;
    const char *idle_skip;
};
const Case kCases[] = {{"off", "0"}, {"on", "1"}};

#ifdef PACED_PLAY_GAME_TOML
const char *const kGuest = "idle_countdown";
const char *const kGameToml = PACED_PLAY_GAME_TOML;
#else
const char *const kGuest = "demo";
const char *const kGameToml = nullptr;  // the one beside the program
#endif

std::string program_path(const std::string &build) {
    // The program's path as the build names it: its game.toml is beside it.
    const std::string name_file = build + "/tolvane_exe_name-psx-runtime.txt";
    std::string name;
    std::FILE *names = std::fopen(name_file.c_str(), "r");
    for (int c; names && (c = std::fgetc(names)) != EOF && c != '\n';) name += char(c);
    if (names) std::fclose(names);
    if (name.empty()) {
        std::fprintf(stderr, "paced_play: %s: %s\n", name_file.c_str(),
                     names ? "holds no program name" : "cannot be read");
        return "";
    }
    return build + "/" + name;
}

// One child: the program's start-up on the case's disc, its output
// silenced, in a scratch folder of its own; paced in the offscreen window
// or headless and unpaced.
bool run_child(const std::string &build, const Case &c, bool paced, uint64_t frames, Figures *out) {
    const std::string program = program_path(build);
    if (program.empty()) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        s_pipe = fds[1];
        s_last = kFirst + frames;
        char scratch[] = "/tmp/paced_play_XXXXXX";
        if (!mkdtemp(scratch) || chdir(scratch) != 0) _exit(3);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("PSX_IDLE_SKIP", c.idle_skip, 1);
        setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
        setenv("SDL_AUDIO_DRIVER", "dummy", 1);
        const std::string bios = build + "/guest/kit_bios.bin";
        const std::string disc = build + "/guest/disc/" + kGuest + ".cue";
        std::vector<std::string> words = {program, "--no-launcher", "--bios", bios, "--disc", disc, "--memcard-dir", scratch};
        if (kGameToml) {
            words.push_back("--game");
            words.push_back(kGameToml);
        }
        if (!paced) words.insert(words.begin() + 1, "--headless");
        bench_child_run_program(words, kChildSeconds);
    }
    close(fds[1]);
    Figures f;
    const ssize_t n = read(fds[0], &f, sizeof f);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n != ssize_t(sizeof f)) {
        std::fprintf(stderr, "paced_play: the %s %s child ended without figures (status 0x%x)\n", c.name,
                     paced ? "paced" : "unpaced", status);
        return false;
    }
    *out = f;
    return true;
}

double ms_per_frame(double s, const Figures &f) { return s * 1e3 / double(f.frames); }

}  // namespace

int main(int argc, char **argv) {
    const std::string build = PSX_BUILD_DIR;
    uint64_t frames = 300;
    std::vector<const Case *> cases;
    for (int i = 1; i < argc; ++i) {
        const Case *found = nullptr;
        for (const Case &c : kCases)
            if (std::strcmp(argv[i], c.name) == 0) found = &c;
        if (found) {
            cases.push_back(found);
            continue;
        }
        char *end = nullptr;
        const unsigned long long n = std::strtoull(argv[i], &end, 10);
        if (i == 1 && end && *end == 0 && n > 0 && n <= 100000) {
            frames = n;
            continue;
        }
        std::fprintf(stderr, "paced_play: '%s' is neither a frame count (1..100000, first) nor a case (off, on)\n",
                     argv[i]);
        return 2;
    }
    if (cases.empty())
        for (const Case &c : kCases) cases.push_back(&c);

    std::printf("paced_play: %s, host frames %llu..%llu, paced at %.2f Hz in an offscreen window, and headless "
                "unpaced; main-thread CPU time, idle skipping off and on\n",
                kGuest, (unsigned long long)kFirst, (unsigned long long)(kFirst + frames), kNtscHz);
    for (const Case *c : cases) {
        Figures paced, unpaced;
        if (!run_child(build, *c, true, frames, &paced) || !run_child(build, *c, false, frames, &unpaced)) return 1;
        const double paced_ms = ms_per_frame(paced.cpu_s, paced);
        const double present_ms = ms_per_frame(paced.present_s, paced);
        const double pacer_ms = ms_per_frame(paced.pacer_s, paced);
        const double unpaced_ms = ms_per_frame(unpaced.cpu_s, unpaced);
        std::printf("%s-%-4s paced %.3f ms/frame, %.1f ms/s (%.1f%% of a core), %llu frames in %.2f s "
                    "(%llu waits of %.2f ms), %llu shown; present %.3f ms/frame, pacer %.3f ms/frame; "
                    "unpaced %.3f ms/frame (%.2fx real time); paced / (unpaced + present) %.2f\n",
                    kGuest, c->name, paced_ms, paced.cpu_s * 1e3 / paced.wall_s, paced.cpu_s * 100.0 / paced.wall_s,
                    (unsigned long long)paced.frames, paced.wall_s, (unsigned long long)paced.waits, paced.period_ms,
                    (unsigned long long)paced.shown, present_ms, pacer_ms,
                    unpaced_ms, double(unpaced.frames) / unpaced.wall_s / kNtscHz,
                    paced_ms / (unpaced_ms + present_ms));
        std::fflush(stdout);
    }
    std::printf("cpu: %s\n", bench_cpu_model().c_str());
    return 0;
}
