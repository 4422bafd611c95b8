// The program's start-up run in a benchmark's child process, as the
// program runs it, bounded by an alarm.
#include <unistd.h>

#include "bench/bench_machine.h"
#include "host/startup.h"

void bench_child_run_program(std::vector<std::string> words, unsigned seconds) {
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    alarm(seconds);
    host_startup_run(int(words.size()), argv.data());
    _exit(4);  // the run ended before the span did
}
