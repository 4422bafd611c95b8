// Ends a child process as Ctrl+C would, for tests that start the program.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

// SIGINT, then the exit status (-1 killed by a signal, -2 not ended within
// 30 s and killed: a loaded machine or a sanitizer build is slow to shut
// down).
inline int child_interrupt_and_wait(pid_t pid) {
    kill(pid, SIGINT);
    int status = 0;
    for (int i = 0; i < 600; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
}
