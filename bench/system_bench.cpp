// The whole system: the program headless and unpaced on the demo's disc
// through our BIOS, translated and then with PSX_FORCE_INTERP=1, one child
// process each running the program's start-up as the program does. Over
// host frames kFirst to kLast (the boot left out) each child measures the
// emulated frames per second and the time spent inside the host frame
// itself; the parent prints both runs as frames per second and the
// multiple of real time (59.94 frames a second), their ratio and the CPU
// model. A third child runs the same in a window of SDL's offscreen driver,
// paced, for the host frame's own cost with its events, input and rumble
// (the pacer's waits and the present left out).
//
// The child times the host frame by wrapping the vblank callback the
// bring-up registers, the pacer and the present (--wrap of their symbols),
// and leaves through _exit once the span is measured, with the figures
// written to a pipe.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "host/host_frame.h"

namespace {

constexpr uint64_t kFirst = 120;  // the demo runs by then
constexpr uint64_t kLast = 1320;
constexpr uint64_t kWindowedLast = 420;  // five seconds at the guest's rate
constexpr double kNtscHz = 59.94;
constexpr int kChildSeconds = 300;

struct Figures {
    uint64_t frames = 0;
    double wall_s = 0;
    double host_frame_s = 0;  // inside the vblank callback, less the pacer and the present
};

int s_pipe = -1;
uint64_t s_last = kLast;
Figures s_figures;
std::chrono::steady_clock::time_point s_start;
double s_left_out = 0;  // the pacer's and the present's time in this frame

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// The vblank callback, the pacer and the present, timed (the callback is
// a C++ function: its symbol is the mangled name).
extern "C" void __real__Z18sdl_vblank_presentv();
extern "C" void __real__Z18present_host_framev();
extern "C" void __real_frame_pacer_wait(uint64_t *deadline, double period_ms);

extern "C" void __wrap__Z18present_host_framev() {
    const auto t0 = std::chrono::steady_clock::now();
    __real__Z18present_host_framev();
    s_left_out += since(t0);
}

extern "C" void __wrap_frame_pacer_wait(uint64_t *deadline, double period_ms) {
    const auto t0 = std::chrono::steady_clock::now();
    __real_frame_pacer_wait(deadline, period_ms);
    s_left_out += since(t0);
}

extern "C" void __wrap__Z18sdl_vblank_presentv() {
    s_left_out = 0;
    const auto t0 = std::chrono::steady_clock::now();
    __real__Z18sdl_vblank_presentv();
    const double took = since(t0) - s_left_out;
    const uint64_t frame = s_frame_count;
    if (frame == kFirst) {
        s_start = std::chrono::steady_clock::now();
    } else if (frame > kFirst) {
        s_figures.host_frame_s += took;
        if (frame == s_last) {
            s_figures.frames = s_last - kFirst;
            s_figures.wall_s = since(s_start);
            (void)!write(s_pipe, &s_figures, sizeof s_figures);
            _exit(0);
        }
    }
}

namespace {

enum Mode { TRANSLATED, INTERPRETED, WINDOWED };
const char *const kModeNames[] = {"translated", "interpreted", "windowed"};

// One child: the program's start-up on the demo, its output silenced, in a
// scratch folder of its own.
bool run_child(Mode mode, const std::string &build, Figures *out) {
    // The program's path as the build names it: its game.toml is beside it.
    const std::string name_file = build + "/tolvane_exe_name-psx-runtime.txt";
    std::string name;
    std::FILE *names = std::fopen(name_file.c_str(), "r");
    for (int c; names && (c = std::fgetc(names)) != EOF && c != '\n';) name += char(c);
    if (names) std::fclose(names);
    if (name.empty()) {
        std::fprintf(stderr, "system_bench: %s: %s\n", name_file.c_str(),
                     names ? "holds no program name" : "cannot be read");
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        s_pipe = fds[1];
        char scratch[] = "/tmp/system_bench_XXXXXX";
        if (!mkdtemp(scratch) || chdir(scratch) != 0) _exit(3);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (mode == INTERPRETED) setenv("PSX_FORCE_INTERP", "1", 1);
        if (mode == WINDOWED) {
            setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
            setenv("SDL_AUDIO_DRIVER", "dummy", 1);
            s_last = kWindowedLast;
        }
        const std::string program = build + "/" + name;
        const std::string bios = build + "/guest/kit_bios.bin";
        const std::string disc = build + "/guest/disc/demo.cue";
        // Past the launcher: with a window it would open first, and the
        // span never begins.
        std::vector<std::string> words = {program, "--no-launcher", "--bios", bios, "--disc", disc, "--memcard-dir", scratch};
        if (mode != WINDOWED) words.insert(words.begin() + 1, "--headless");
        bench_child_run_program(words, kChildSeconds);
    }
    close(fds[1]);
    Figures f;
    const ssize_t n = read(fds[0], &f, sizeof f);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n != ssize_t(sizeof f)) {
        std::fprintf(stderr, "system_bench: the %s child ended without figures (status 0x%x)\n",
                     kModeNames[mode], status);
        return false;
    }
    *out = f;
    return true;
}

double fps(const Figures &f) { return double(f.frames) / f.wall_s; }
double host_frame_us(const Figures &f) { return f.host_frame_s * 1e6 / double(f.frames); }

void print_run(const char *name, const Figures &f) {
    std::printf("%-12s %7.1f frames/s  %6.2fx real time  (%llu frames in %.2f s; host frame %.1f us/frame)\n",
                name, fps(f), fps(f) / kNtscHz, (unsigned long long)f.frames, f.wall_s, host_frame_us(f));
}

}  // namespace

int main() {
    const std::string build = PSX_BUILD_DIR;
    Figures translated, interpreted, windowed;
    if (!run_child(TRANSLATED, build, &translated) || !run_child(INTERPRETED, build, &interpreted) ||
        !run_child(WINDOWED, build, &windowed))
        return 1;
    std::printf("system_bench: the demo on its disc through our BIOS, headless and unpaced, host frames %llu..%llu\n",
                (unsigned long long)kFirst, (unsigned long long)kLast);
    print_run("translated", translated);
    print_run("interpreted", interpreted);
    std::printf("translated / interpreted: %.2fx (target: translated at least 8x real time)\n",
                fps(translated) / fps(interpreted));
    std::printf("host frame in a window (offscreen driver, paced; pacer and present left out): %.1f us/frame "
                "over %llu frames\n",
                host_frame_us(windowed), (unsigned long long)windowed.frames);
    std::printf("cpu: %s\n", bench_cpu_model().c_str());
    return 0;
}
