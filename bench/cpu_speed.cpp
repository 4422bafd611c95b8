// CPU speed on a realistic guest program (guest/cpu_mix: sorting with
// recursive calls, a sieve, CRC-32 and matrix products with MULT and DIV,
// a checksum line per round), run by the headless runners in one process
// after another, the three ways game code runs:
//   translated     its own runner, with the program's translated units;
//   interpreter    the plain runner with the interpreter forced (--interp);
//   segment miss   the plain runner side-loading it untranslated: clean game
//                  text with no translation, run through the mixed dispatch.
// Each way runs the given number of rounds (default 3), in turn; the median
// of each is printed: guest cycles per host second over the compute span
// (from the program's first line to its last), the multiple of real time
// (33,868,800 cycles per second), host nanoseconds per guest instruction,
// the ratios to the interpreter, the runner's whole-run figure and the host
// CPU. The span's cycles and instructions start where a short interpreted
// run up to the first line stops. Every run must print the same checksums
// and end at the same guest cycle; else the benchmark fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *kStartText = " rounds\n";  // the end of the program's first line

struct Road {
    const char *name;
    const char *runner;  // in PSX_RUNNER_DIR
    bool interp;
};

const Road kRoads[3] = {
    {"translated", "psx-headless-cpu_mix", false},
    {"interpreter", "psx-headless", true},
    {"segment miss", "psx-headless", false},
};

struct Line {
    double at;  // host seconds since the start of the run
    std::string text;
};

struct Outcome {
    int status = -1;
    std::vector<Line> lines;
    std::vector<std::string> guest;  // the guest's lines, in order
    double start_at = -1, end_at = -1;
    unsigned long long cycles = 0, insns = 0;
    double whole_speed = 0;
};

bool starts_with(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

unsigned long long number_after(const std::string &s, const char *key) {
    size_t at = s.find(key);
    return at == std::string::npos ? 0 : std::strtoull(s.c_str() + at + std::string(key).size(), nullptr, 10);
}

// Runs one road to the guest's exit (or, with until, to that text), the
// lines of its output timestamped as they arrive.
Outcome run(const Road &road, const char *until = nullptr) {
    const std::string runner = std::string(PSX_RUNNER_DIR) + "/" + road.runner;
    std::vector<std::string> args = {runner, "--exe", PSX_CPU_MIX_EXE, "--frames", "0"};
    if (until) {
        args.insert(args.end(), {"--until-tty", until});
    } else {
        args.push_back("--until-exit");
    }
    if (road.interp) args.push_back("--interp");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    Outcome o;
    int fds[2];
    if (pipe(fds) != 0) return o;
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    FILE *in = fdopen(fds[0], "r");
    char buf[1024];
    while (in && std::fgets(buf, sizeof buf, in)) {
        std::string text(buf);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        o.lines.push_back({std::chrono::duration<double>(Clock::now() - t0).count(), text});
    }
    if (in) std::fclose(in);
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) o.status = WEXITSTATUS(st);

    for (const Line &l : o.lines) {
        if (starts_with(l.text, "tty: ")) {
            o.guest.push_back(l.text.substr(5));
            if (o.start_at < 0) o.start_at = l.at;
            o.end_at = l.at;
        } else if (starts_with(l.text, "interpreted: ")) {
            o.insns = number_after(l.text, "interpreted: ");
        } else if (starts_with(l.text, "summary: ")) {
            o.cycles = number_after(l.text, "cycles=");
            const size_t speed = l.text.find("speed=");
            if (speed != std::string::npos) o.whole_speed = std::strtod(l.text.c_str() + speed + 6, nullptr);
        }
    }
    return o;
}

void print_output(const Outcome &o) {
    for (const Line &l : o.lines) std::fprintf(stderr, "  | %s\n", l.text.c_str());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    // Where the compute span starts: the cycles and instructions up to the
    // program's first line (the same on every road).
    const Outcome start = run(kRoads[1], kStartText);
    if (start.status != 0 || start.cycles == 0) {
        std::fprintf(stderr, "cpu_speed: the run up to the first line failed (status %d)\n", start.status);
        print_output(start);
        return 1;
    }

    std::vector<double> speed[3], ns[3], whole[3];
    std::vector<std::string> reference;
    unsigned long long final_cycles = 0, span_insns = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 3; ++k) {
            const Outcome o = run(kRoads[k]);
            if (o.status != 0 || o.guest.empty() || o.end_at <= o.start_at) {
                std::fprintf(stderr, "cpu_speed: the %s run failed (status %d)\n", kRoads[k].name, o.status);
                print_output(o);
                return 1;
            }
            if (reference.empty()) {
                reference = o.guest;
                final_cycles = o.cycles;
            }
            if (o.guest != reference || o.cycles != final_cycles) {
                std::fprintf(stderr,
                             "cpu_speed: the %s run differs: %zu guest lines ending \"%s\", %llu cycles; "
                             "expected %zu ending \"%s\", %llu cycles\n",
                             kRoads[k].name, o.guest.size(), o.guest.back().c_str(), o.cycles, reference.size(),
                             reference.back().c_str(), final_cycles);
                return 1;
            }
            if (kRoads[k].interp) span_insns = o.insns - start.insns;
            const double secs = o.end_at - o.start_at;
            speed[k].push_back(double(o.cycles - start.cycles) / secs);
            whole[k].push_back(o.whole_speed);
            ns[k].push_back(secs);  // turned into ns per instruction below
        }
    }

    const double span_cycles = double(final_cycles - start.cycles);
    std::printf("CPU speed, guest/cpu_mix (%zu guest lines, %.1f million cycles and %.1f million instructions in the "
                "compute span; median of %d rounds)\n",
                reference.size(), span_cycles / 1e6, double(span_insns) / 1e6, rounds);
    std::printf("  host CPU: %s\n", bench_cpu_model().c_str());
    std::printf("  checksum: %s\n", reference.back().c_str());
    double multiple[3];
    for (int k = 0; k < 3; ++k) {
        const double cps = median(speed[k]);
        multiple[k] = cps / kBenchGuestHz;
        const double ns_per_insn = span_insns ? median(ns[k]) * 1e9 / double(span_insns) : 0;
        std::printf("  %-13s %7.1f million cycles per s, %6.2fx real time, %6.2f ns per instruction "
                    "(whole run %.2fx)\n",
                    kRoads[k].name, cps / 1e6, multiple[k], ns_per_insn, median(whole[k]));
    }
    std::printf("  translated / interpreter:   %.2fx\n", multiple[0] / multiple[1]);
    std::printf("  segment miss / interpreter: %.2fx\n", multiple[2] / multiple[1]);
    return 0;
}
