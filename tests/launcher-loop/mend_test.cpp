// A window closed while the job thread runs: the loop keeps presenting
// (the page frame polls the job as the setup's progress modal does),
// says so once, and ends as the close would have once the job is over,
// after the job's slot has returned. A first SIGINT or SIGTERM (the
// host's soft-exit handler installed, as the program installs it) takes
// the same road as the window's close.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>

#include "host/crash_report.h"
#include "launcher/launcher_jobs.h"
#include "tests/support/launcher_loop_harness.h"

namespace loop_test {
namespace {

int s_pipe[2] = {-1, -1};
std::atomic<bool> s_slot_returned{false};
int s_close_signal = 0;  // 0: the window's close event

// The generator slot: blocks until the test writes a byte into the pipe.
int blocking_generate(const char *, char *, size_t, char *msg, size_t msg_size, VorlinLauncherCProgressFn, void *) {
    char byte = 0;
    const ssize_t got = read(s_pipe[0], &byte, 1);
    std::snprintf(msg, msg_size, "released (%d)", int(got));
    s_slot_returned = true;
    return 0;
}

using Mend = LoopWorld;

TEST_F(Mend, ACloseDuringAJobWaitsForTheJobThenQuits) {
    const std::string image = scratch.file("game.cue");
    std::ofstream(image) << "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    const struct {
        const char *name;
        int sig;
    } closes[] = {{"window close", 0}, {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};
    for (const auto &way : closes) {
        SCOPED_TRACE(way.name);
        s_close_signal = way.sig;
        const ChildEnd end = run_loop(
            [&](LauncherModel *model) {
                if (s_close_signal) signal(s_close_signal, psx_soft_exit_handler);
                if (pipe(s_pipe) != 0) return;
                model->generate = blocking_generate;
                static std::string s_image;
                s_image = image;
                g_draw = [](LauncherModel *m, const LauncherTheme *, int) {
                    if (m->busy) launcher_model_poll_prepare_disc(m);
                    if (g_frames == 2) launcher_model_start_prepare_disc(m, s_image.c_str());
                    if (g_frames == 3) {
                        std::fprintf(stderr, "busy at 3=%d\n", m->busy);
                        if (s_close_signal) {
                            raise(s_close_signal);
                        } else {
                            SDL_Event close{};
                            close.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
                            SDL_PushEvent(&close);
                        }
                    }
                    // A close that never came ends the run with an answer of its own.
                    if (g_frames == 400) m->action = 9;
                    if (g_frames == 12) {
                        const char byte = 1;
                        if (write(s_pipe[1], &byte, 1) != 1) std::fprintf(stderr, "pipe write failed\n");
                    }
                };
            },
            [&](LauncherModel *model, int result) {
                Checks checks;
                checks.eq(result, 2, "result");
                checks.yes(s_slot_returned.load(), "the loop returned before the job's slot");
                checks.yes(g_frames > 12, "frames stopped while the job ran: " + std::to_string(g_frames));
                checks.eq(model->busy, 0, "busy");
                return checks.text();
            });
        ASSERT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.report, "") << end.err;
        EXPECT_NE(end.err.find("busy at 3=1\n"), std::string::npos) << end.err;
        EXPECT_EQ(count_of(end.err, "[vui] close requested; waiting for the running job to finish\n"), 1) << end.err;
    }
}

}  // namespace
}  // namespace loop_test
