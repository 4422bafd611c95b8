// The background overlay compiler: one compile run at a time through
// "/bin/sh" in a process group of its own, its combined output read by a
// watch thread into a line buffer (for the result line) and a fixed tail,
// the run collected on the main thread with a rescan of the overlay cache,
// failed runs spaced out by an exponential back-off, a broken setup
// reported once.
//
// The output lock guards the tail, the line buffer, the child record, the
// run's result and its parse-failure count between the watch thread and
// the main thread; the run state and the exit code are atomics, the exit
// code stored before the state becomes done.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "overlays/autocompile.h"
#include "overlays/overlay_loader.h"

// Runs a configured shell command in the background and turns its outcome into counters, a retry
// delay and a JSON status. Cache paths go in before autocompile_configure, which builds the
// child's variables from them. autocompile_request then starts a run, the watch thread drains the
// pipe and reaps the child, and autocompile_poll_main judges the result. Until that poll happens
// the finished run still counts as busy and no new one can start.
extern char **environ;

namespace {

// Longest command without its terminator; the buffer is one byte larger.
constexpr size_t kCommandMax = 8191;
constexpr size_t kPathMax = 511;
constexpr size_t kTailSize = 8192;
constexpr size_t kLineSize = 1024;
constexpr size_t kChunkSize = 1024;
constexpr size_t kStatusTail = 900;
constexpr uint32_t kStreakMax = 31;
constexpr uint64_t kBackoffMaxMs = 300000;
constexpr const char *kResultKey = "PSX_SHARD_RESULT";

// A request moves idle to running, the watch thread running to done, and the poll done to idle.
// Shutdown and a failed thread start also go back to idle.
enum RunState : int { kIdle = 0, kRunning = 1, kDone = 2 };

char s_command[kCommandMax + 1];
char s_workdir[kPathMax + 1];
char s_cache_dir[kPathMax + 1];
char s_capture_path[kPathMax + 1];
// Zero makes both the poll and the shutdown return at once. An empty command still sets it; an
// over-long one clears it.
int s_initialised = 0;
// "KEY=value" for every variable handed to compile runs (autocompile_configure).
std::vector<std::string> s_child_vars;

std::atomic<int> s_state{kIdle};
// -1 means that no exit status is known, either because the run has not ended or because waiting
// for it failed.
std::atomic<int> s_exit_code{-1};
std::thread s_watch;
bool s_watch_live = false;

// Under the output lock.
std::mutex s_out_mutex;
// Zero means there is no child to signal. The watch thread clears it after reaping, since the
// system may then reuse the number.
pid_t s_child = 0;
// Holds the newest output bytes without a terminator; s_tail_len gives the valid length.
char s_tail[kTailSize];
size_t s_tail_len = 0;
char s_line[kLineSize];
size_t s_line_len = 0;
bool s_line_overflow = false;
bool s_result_seen = false;
uint32_t s_result_ok = 0, s_result_failed = 0, s_result_skipped = 0;
// Counts lines too long for the buffer and a last line without a line feed. Ordinary output that
// is not a result line does not count.
uint32_t s_parse_failures = 0;

// Main thread only.
uint32_t s_failed_total = 0;
uint32_t s_runs = 0, s_fails = 0, s_rescans = 0;
uint32_t s_consecutive = 0;
// A time on the s_clock scale in milliseconds; zero means that no delay is pending.
uint64_t s_retry_at = 0;
bool s_broken_reported = false;

int real_clock(uint64_t *now) {
    struct timespec ts;
    // The monotonic clock keeps the delay unaffected by changes to the system date.
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    *now = (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
    return 1;
}
int (*s_clock)(uint64_t *) = real_clock;

// Cuts text that does not fit and turns null into an empty string.
void copy_cut(char *dst, size_t cap, const char *src) {
    std::snprintf(dst, cap, "%s", src ? src : "");
}

// ----------------------------------------------------------- result line

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_key(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool read_u32(const char *&p, const char *end, uint32_t *out) {
    if (p >= end || !is_digit(*p)) return false;
    uint64_t v = 0;
    while (p < end && is_digit(*p)) {
        v = v * 10u + (uint64_t)(*p - '0');
        // Checked after each digit, so the 64-bit value cannot overflow: 4294967295 passes and
        // 4294967296 is refused at its last digit.
        if (v > 0xFFFFFFFFull) return false;
        ++p;
    }
    *out = (uint32_t)v;
    return true;
}

// Leaves p where it was when the literal does not match.
bool read_literal(const char *&p, const char *end, const char *literal) {
    const size_t n = std::strlen(literal);
    if ((size_t)(end - p) < n || std::memcmp(p, literal, n) != 0) return false;
    p += n;
    return true;
}

// --------------------------------------------------------- the watch thread

void line_end_locked() {
    // An over-long line is not parsed, because the buffer holds only its beginning.
    if (s_line_overflow) {
        ++s_parse_failures;
    } else {
        uint32_t ok, failed, skipped;
        // When a run prints several valid result lines, the last one replaces the earlier counts.
        if (autocompile_parse_result_line(s_line, s_line_len, &ok, &failed, &skipped)) {
            s_result_seen = true;
            s_result_ok = ok;
            s_result_failed = failed;
            s_result_skipped = skipped;
        }
    }
    s_line_len = 0;
    s_line_overflow = false;
}

void tail_append_locked(const char *bytes, size_t n) {
    if (n >= kTailSize) {
        std::memcpy(s_tail, bytes + (n - kTailSize), kTailSize);
        s_tail_len = kTailSize;
        return;
    }
    // Drops just enough of the oldest bytes: with 8000 held and 1024 arriving, 832 go, 7168 move
    // to the front and the tail ends exactly full at 8192.
    if (s_tail_len + n > kTailSize) {
        const size_t drop = s_tail_len + n - kTailSize;
        std::memmove(s_tail, s_tail + drop, s_tail_len - drop);
        s_tail_len -= drop;
    }
    std::memcpy(s_tail + s_tail_len, bytes, n);
    s_tail_len += n;
}

// Owns fd and the duty to reap pid; nothing else does either once this thread has started.
void posix_watch_thread(int fd, pid_t pid) {
    char chunk[kChunkSize];
    while (true) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // End of file comes only when the last copy of the write end is closed, so a process the
        // command leaves behind with its output open keeps the run going.
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(s_out_mutex);
        for (ssize_t i = 0; i < n; ++i) {
            const char c = chunk[i];
            // Left out of the line buffer only; the tail keeps the raw bytes.
            if (c == '\r') continue;
            if (c == '\n') {
                line_end_locked();
            } else if (s_line_len < kLineSize - 1) {
                s_line[s_line_len++] = c;
            } else {
                s_line_overflow = true;
            }
        }
        tail_append_locked(chunk, (size_t)n);
    }
    close(fd);
    int status = 0;
    pid_t w;
    do {
        w = waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    // A normal exit keeps its code and a signal becomes 128 plus its number, as shells report it:
    // SIGTERM, 15, gives 143.
    int code = -1;
    if (w == pid) {
        if (WIFEXITED(status))
            code = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            code = 128 + WTERMSIG(status);
    }
    {
        std::lock_guard<std::mutex> lock(s_out_mutex);
        // The poll may still find a result in such an unfinished line through the tail, but this
        // count makes the run a failed one.
        if (s_line_len > 0 || s_line_overflow) ++s_parse_failures;
        s_line_len = 0;
        s_line_overflow = false;
        if (s_child == pid) s_child = 0;
    }
    s_exit_code.store(code);
    // The thread's last step, so the main thread's join after seeing done is short.
    s_state.store(kDone);
}

// ----------------------------------------------------------- failures

void report_broken_setup() {
    // Waits for three failures in a row, so a passing problem stays quiet. The flag is not cleared
    // by a later success, which limits the warning to once per process outside of test resets.
    if (s_broken_reported || s_consecutive < 3) return;
    s_broken_reported = true;
    const int last_exit = s_exit_code.load();
    char reason[600];
    std::snprintf(reason, sizeof reason,
                  "overlay autocompile failed %u consecutive runs (last exit %d); nothing is being compiled to native "
                  "code, so overlay execution stays in the interpreter. Check [runtime] overlay_autocompile_cmd in "
                  "game.toml: every path in it must resolve from the process working directory.",
                  s_consecutive, last_exit);
    autocompile_degraded_record(reason);
    std::string tail;
    {
        // The tail is copied under the lock and printed after its release, so slow console output
        // does not hold up the watch thread.
        std::lock_guard<std::mutex> lock(s_out_mutex);
        const size_t keep = s_tail_len < kTailSize - 1 ? s_tail_len : kTailSize - 1;
        tail.assign(s_tail + (s_tail_len - keep), keep);
    }
    if (tail.empty()) tail = "    (no output captured)\n";
    std::printf("tolvane: WARNING: overlay autocompile has failed %u consecutive runs (last exit %d).\n"
                "  Nothing is being compiled to native code, so overlay execution stays in the interpreter and\n"
                "  frame times will be far worse than this build is capable of.\n"
                "  Check [runtime] overlay_autocompile_cmd in game.toml: every path in it must resolve from the\n"
                "  process working directory, and the recompiler and tools/compile_overlays.py it names must exist.\n"
                "  Last compiler output:\n%s%s",
                s_consecutive, last_exit, tail.c_str(), tail.back() == '\n' ? "" : "\n");
    std::fflush(stdout);
}

void count_failure() {
    ++s_fails;
    // The streak stops at its cap, while s_fails goes on counting.
    if (s_consecutive < kStreakMax) ++s_consecutive;
    const uint32_t n = s_consecutive;
    // Doubles from one second: 1000 ms after the first failure, 2000 after the second, 256000
    // after the ninth. From the tenth on the fixed maximum of five minutes applies, which also
    // bounds the shift.
    const uint64_t backoff = n - 1 >= 9 ? kBackoffMaxMs : (uint64_t)1000u << (n - 1);
    uint64_t now = 0;
    s_retry_at = s_clock(&now) ? now + backoff : backoff;
    report_broken_setup();
}

// ------------------------------------------------------------- starting

// The child's environment: the program's, minus the handed-over variables,
// plus them. Built before the fork; the child only hands it to execve.
void build_child_env(std::vector<std::string> &storage, std::vector<char *> &envp) {
    for (char **e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const std::string &var : s_child_vars) {
            const size_t eq = var.find('=');
            // Compares up to and including the '=', so a variable whose name merely starts with
            // one of ours is kept.
            if (std::strncmp(*e, var.c_str(), eq + 1) == 0) replaced = true;
        }
        if (!replaced) storage.emplace_back(*e);
    }
    for (const std::string &var : s_child_vars) storage.push_back(var);
    // Pointers are taken only once storage is complete, because a growing vector may move its
    // strings. storage must therefore outlive the use of envp.
    for (std::string &s : storage) envp.push_back(s.data());
    envp.push_back(nullptr);
}

// Between fork and exec: async-signal-safe calls only (nice and prctl are
// plain system calls).
[[noreturn]] void child_main(pid_t parent, int write_fd, const char *workdir, char *const argv[],
                             char *const envp[]) {
    // The parent makes the same call after the fork, so the group exists whichever process runs
    // first.
    setpgid(0, 0);
    (void)nice(10);
    // Ends the shell if the thread that forked it goes away.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that died before the prctl call would never trigger the signal; a changed parent id
    // reveals that case.
    if (getppid() != parent) _exit(125);
    if (workdir[0] && chdir(workdir) != 0) _exit(126);
    // Input comes from /dev/null so that the command cannot wait on or consume the program's own
    // standard input.
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0 && null_fd != 0) {
        dup2(null_fd, 0);
        close(null_fd);
    }
    if (write_fd != 1) dup2(write_fd, 1);
    if (write_fd != 2) dup2(write_fd, 2);
    if (write_fd > 2) close(write_fd);
    else fcntl(write_fd, F_SETFD, 0);
    // A signal mask survives exec, so signals blocked in the calling thread, SIGTERM included,
    // would otherwise stay blocked in the command.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve("/bin/sh", argv, envp);
    // Reached only when execve fails. _exit keeps the child from running exit handlers and
    // flushing stdio buffers copied from the parent.
    _exit(127);
}

// ------------------------------------------------------------- status

// Escapes src into dst (NUL-terminated), stopping 8 bytes short of cap.
void json_escape(char *dst, size_t cap, const char *src, size_t n) {
    size_t o = 0;
    const size_t limit = cap > 8 ? cap - 8 : 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = (unsigned char)src[i];
        char buf[8];
        size_t len;
        if (c == '"' || c == '\\') {
            buf[0] = '\\';
            buf[1] = (char)c;
            len = 2;
        } else if (c == '\n') {
            std::memcpy(buf, "\\n", 2);
            len = 2;
        } else if (c == '\t') {
            std::memcpy(buf, "\\t", 2);
            len = 2;
        } else if (c == '\r') {
            continue;
        } else if (c < 0x20 || c >= 0x80) {
            // Each byte from 0x80 up is escaped on its own, so a UTF-8 character turns into
            // several escapes. The output stays plain ASCII even when the tail begins in the
            // middle of a character.
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            len = 6;
        } else {
            buf[0] = (char)c;
            len = 1;
        }
        // Stops before an escape that does not fit whole, so the JSON string never ends in half an
        // escape.
        if (o + len > limit) break;
        std::memcpy(dst + o, buf, len);
        o += len;
    }
    if (cap) dst[o < cap ? o : cap - 1] = '\0';
}

const char *state_name(int state) {
    switch (state) {
    case kRunning: return "running";
    case kDone: return "done";
    default: return "idle";
    }
}

void signal_child(pid_t pid, int sig) {
    // The negative id addresses the whole process group, reaching compilers the shell started. If
    // that fails, the shell alone is signalled.
    if (kill(-pid, sig) != 0) kill(pid, sig);
}

}  // namespace

extern "C" {

// The key must be the first byte and the three counts must follow in fixed order.
// "PSX_SHARD_RESULT ok=12 failed=1 skipped=3 ms=450" gives 12, 1 and 3. The outputs are written
// only on success, and null ones are skipped.
int autocompile_parse_result_line(const char *text, size_t length, uint32_t *ok, uint32_t *failed,
                                  uint32_t *skipped) {
    const char *p = text, *end = text + length;
    uint32_t v_ok, v_failed, v_skipped;
    if (!read_literal(p, end, kResultKey) || !read_literal(p, end, " ok=") || !read_u32(p, end, &v_ok) ||
        !read_literal(p, end, " failed=") || !read_u32(p, end, &v_failed) || !read_literal(p, end, " skipped=") ||
        !read_u32(p, end, &v_skipped))
        return 0;
    // Further fields are accepted if they read as key=digits and are otherwise ignored; "ms=fast"
    // makes the whole line invalid.
    while (p < end) {
        if (is_space(*p)) {
            ++p;
            continue;
        }
        if (!is_key(*p)) return 0;
        while (p < end && is_key(*p)) ++p;
        if (p >= end || *p != '=') return 0;
        ++p;
        if (p >= end || !is_digit(*p)) return 0;
        while (p < end && is_digit(*p)) ++p;
    }
    if (ok) *ok = v_ok;
    if (failed) *failed = v_failed;
    if (skipped) *skipped = v_skipped;
    return 1;
}

// Takes effect at the next autocompile_configure, which copies these paths into the child's
// variables.
void autocompile_set_cache_paths(const char *cache_dir, const char *capture_path) {
    copy_cut(s_cache_dir, sizeof s_cache_dir, cache_dir);
    copy_cut(s_capture_path, sizeof s_capture_path, capture_path);
}

void autocompile_configure(const char *command, const char *working_dir) {
    const size_t len = command ? std::strlen(command) : 0;
    if (len > kCommandMax) {
        std::fprintf(stderr,
                     "tolvane: overlay autocompile command is %zu chars, over the %zu-char limit; autocompile "
                     "DISABLED. Shorten the command (an @file for long --force-interior lists) instead of relying on "
                     "truncation.\n",
                     len, kCommandMax);
        // Refused rather than cut, since the shell would run whatever the shortened text happens
        // to mean.
        s_command[0] = '\0';
        copy_cut(s_workdir, sizeof s_workdir, working_dir);
        s_initialised = 0;
        return;
    }
    copy_cut(s_command, sizeof s_command, command);
    copy_cut(s_workdir, sizeof s_workdir, working_dir);
    s_initialised = 1;

    // Rebuilt from scratch, so configuring again does not pile up duplicates.
    s_child_vars.clear();
    if (s_cache_dir[0]) s_child_vars.push_back(std::string("PSX_OVERLAY_CACHE_DIR=") + s_cache_dir);
    if (s_capture_path[0]) s_child_vars.push_back(std::string("PSX_OVERLAY_CAPTURES=") + s_capture_path);
    s_child_vars.push_back("PSX_OVERLAY_LIVE_AUTOCOMPILE=1");
    s_child_vars.push_back("PSX_OVERLAY_FLAVOR=0");

    if (!s_command[0]) return;
    // The interpreter: the first word, or the quoted text it starts with.
    char word[1024];
    size_t n = 0;
    const char *p = s_command;
    if (*p == '"' || *p == '\'') {
        const char quote = *p++;
        while (*p && *p != quote && n < sizeof word - 1) word[n++] = *p++;
    } else {
        while (*p && *p != ' ' && *p != '\t' && n < sizeof word - 1) word[n++] = *p++;
    }
    word[n] = '\0';
    // A word without a slash is left to the shell's PATH search and cannot be checked as a file
    // here.
    if (n == 0 || !std::strchr(word, '/')) return;
    struct stat st;
    // A failed check only reports; the command stays configured and runs are still attempted.
    if (stat(word, &st) != 0 || !S_ISREG(st.st_mode) || access(word, X_OK) != 0) {
        char reason[600];  // (a longer word is cut: the reason stays whole)
        std::snprintf(reason, sizeof reason,
                      "overlay autocompile interpreter \"%.440s\" is missing or not executable; every compile run will "
                      "fail and overlay execution will stay in the interpreter.",
                      word);
        autocompile_degraded_record(reason);
        std::printf("tolvane: overlay autocompile interpreter '%s' is missing or not executable \xe2\x80\x94 every "
                    "compile run will fail.\n",
                    word);
    } else {
        std::printf("tolvane: overlay autocompile interpreter: %s\n", word);
    }
}

int autocompile_configured(void) { return s_command[0] ? 1 : 0; }

// A finished run that has not been polled counts as busy too.
int autocompile_busy(void) { return s_state.load() != kIdle ? 1 : 0; }

int autocompile_request(void) {
    if (!s_command[0] || s_state.load() != kIdle) return 0;
    if (s_retry_at) {
        uint64_t now = 0;
        // While a delay is pending, an unreadable clock refuses the run as well.
        if (!s_clock(&now) || now < s_retry_at) return 0;
    }
    {
        // Clears what the previous run left, before the new watch thread can write to it.
        std::lock_guard<std::mutex> lock(s_out_mutex);
        s_result_seen = false;
        s_result_ok = s_result_failed = s_result_skipped = 0;
        s_parse_failures = 0;
        s_line_len = 0;
        s_line_overflow = false;
        s_tail_len = 0;
    }
    s_exit_code.store(-1);

    // Everything the child needs, made before the fork.
    std::vector<std::string> env_storage;
    std::vector<char *> envp;
    build_child_env(env_storage, envp);
    char arg0[] = "sh", arg1[] = "-c";
    char *const argv[] = {arg0, arg1, s_command, nullptr};

    int fds[2];
    // Close-on-exec keeps programs started elsewhere in the process from inheriting the pipe; a
    // stray write end would hold off the end of file the watch thread waits for.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        count_failure();
        return 0;
    }
    // Taken before the fork so that the child can compare it with its getppid.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) child_main(parent, fds[1], s_workdir, argv, envp.data());
    // The parent's own write end must go, or the reader would never see end of file.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        count_failure();
        return 0;
    }
    setpgid(pid, pid);
    {
        std::lock_guard<std::mutex> lock(s_out_mutex);
        // Stored before the thread starts; otherwise a very short run could clear it first and
        // leave a dead process id here.
        s_child = pid;
    }
    // Also set before the thread starts, so that it cannot overwrite the done state of a run that
    // ends at once.
    s_state.store(kRunning);
    ++s_runs;
    try {
        s_watch = std::thread(posix_watch_thread, fds[0], pid);
        s_watch_live = true;
    } catch (...) {
        // With no thread to drain or reap it, the child is killed first, so the wait below is
        // short, and then collected to leave no zombie.
        signal_child(pid, SIGKILL);
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        close(fds[0]);
        {
            std::lock_guard<std::mutex> lock(s_out_mutex);
            s_child = 0;
        }
        s_state.store(kIdle);
        count_failure();
        return 0;
    }
    return 1;
}

void autocompile_poll_main(void) {
    if (!s_initialised || s_state.load() != kDone) return;
    if (s_watch_live) {
        s_watch.join();
        s_watch_live = false;
    }
    bool seen;
    uint32_t failed, parse_failures;
    {
        std::lock_guard<std::mutex> lock(s_out_mutex);
        // The line reader misses a key that is not at the start of a line and a last line without
        // a line feed. The tail is searched for those.
        if (!s_result_seen) {
            // The last result key anywhere in the tail, up to its line feed.
            const size_t klen = std::strlen(kResultKey);
            // Walks backwards from the last place the 16-byte key can fit: with 100 bytes held,
            // from index 84 down to 0. A tail shorter than the key skips the loop.
            for (size_t i = s_tail_len >= klen ? s_tail_len - klen + 1 : 0; i-- > 0;) {
                if (std::memcmp(s_tail + i, kResultKey, klen) != 0) continue;
                size_t n = 0;
                while (i + n < s_tail_len && s_tail[i + n] != '\n' && n < 255) ++n;
                uint32_t ok, f, skipped;
                // A carriage return still present in the tail passes as a space.
                if (autocompile_parse_result_line(s_tail + i, n, &ok, &f, &skipped)) {
                    s_result_seen = true;
                    s_result_ok = ok;
                    s_result_failed = f;
                    s_result_skipped = skipped;
                }
                // Only the last key is tried; if it does not parse, earlier ones are not used in
                // its place.
                break;
            }
        }
        seen = s_result_seen;
        failed = s_result_failed;
        parse_failures = s_parse_failures;
    }
    if (seen) s_failed_total += failed;
    s_state.store(kIdle);
    // Rescans after failed runs too, since a result can report successful shards next to failed
    // ones.
    overlay_loader_rescan();
    ++s_rescans;
    // Exit code 0 alone is not success: a result line must have been seen, with no failed shards
    // and no unreadable lines. Success also ends any delay.
    if (seen && failed == 0 && parse_failures == 0 && s_exit_code.load() == 0) {
        s_consecutive = 0;
        s_retry_at = 0;
        return;
    }
    count_failure();
}

void autocompile_shutdown(void) {
    if (!s_initialised) return;
    pid_t child;
    {
        std::lock_guard<std::mutex> lock(s_out_mutex);
        child = s_child;
    }
    if (child > 0) {
        signal_child(child, SIGTERM);
        // Gives the group up to 30 waits of 100 ms, about three seconds, to end on SIGTERM before
        // it is killed.
        for (int i = 0; i < 30 && s_state.load() == kRunning; ++i) usleep(100 * 1000);
        if (s_state.load() == kRunning) signal_child(child, SIGKILL);
    }
    if (s_watch_live) {
        s_watch.join();
        s_watch_live = false;
    }
    // A run ended here is not collected: there is no rescan and no counter changes.
    s_state.store(kIdle);
}

void autocompile_status_json(char *out, size_t size) {
    if (!out || !size) return;
    char reason[720];
    const char *degraded = autocompile_degraded_reason();
    json_escape(reason, sizeof reason, degraded ? degraded : "", degraded ? std::strlen(degraded) : 0);
    char tail[2048];
    {
        std::lock_guard<std::mutex> lock(s_out_mutex);
        // Takes the newest 900 bytes; escaping can lengthen them, and json_escape cuts what does
        // not fit its buffer.
        const size_t keep = s_tail_len < kStatusTail ? s_tail_len : kStatusTail;
        json_escape(tail, sizeof tail, s_tail + (s_tail_len - keep), keep);
    }
    uint64_t retry_ms = 0, now = 0;
    // Stays zero when no delay is set, when it has passed or when the clock cannot be read.
    if (s_retry_at && s_clock(&now) && now < s_retry_at) retry_ms = s_retry_at - now;
    uint32_t ok, failed, skipped;
    bool seen;
    {
        std::lock_guard<std::mutex> lock(s_out_mutex);
        ok = s_result_ok;
        failed = s_result_failed;
        skipped = s_result_skipped;
        seen = s_result_seen;
    }
    std::snprintf(out, size,
                  "{\"degraded\":%d,\"degraded_reason\":\"%s\",\"configured\":%d,\"state\":\"%s\",\"runs\":%u,"
                  "\"fails\":%u,\"rescans\":%u,\"last_exit\":%d,\"consecutive_fails\":%u,\"retry_ms\":%llu,"
                  "\"shard_ok\":%u,\"shard_fail\":%u,\"shard_skipped\":%u,\"shard_fail_total\":%u,"
                  "\"shard_result_seen\":%d,\"publish_ready\":0,\"publish_ready_highwater\":0,"
                  "\"publish_preparing\":0,\"publish_prepare_count\":0,\"publish_prepare_fail\":0,"
                  "\"publish_prepare_retry\":0,\"publish_prepare_giveup\":0,\"publish_prepare_total_us\":0,"
                  "\"publish_prepare_max_us\":0,\"publish_prepare_last_us\":0,\"output_tail\":\"%s\"}",
                  degraded ? 1 : 0, reason, autocompile_configured(), state_name(s_state.load()), s_runs, s_fails,
                  s_rescans, s_exit_code.load(), s_consecutive, (unsigned long long)retry_ms, ok, failed, skipped,
                  s_failed_total, seen ? 1 : 0, tail);
}

// Null restores the real clock. The replacement returns nonzero on success, and 0 means no time is
// available.
void autocompile_set_clock_for_tests(int (*ms)(uint64_t *now)) { s_clock = ms ? ms : real_clock; }

void autocompile_reset_for_tests(void) {
    // Stops the run first, because a live watch thread would write into the state cleared below.
    autocompile_shutdown();
    // autocompile_shutdown returns early when s_initialised is zero, which can leave a thread to
    // join here.
    if (s_watch_live) {
        s_watch.join();
        s_watch_live = false;
    }
    s_state.store(kIdle);
    s_exit_code.store(-1);
    s_command[0] = s_workdir[0] = s_cache_dir[0] = s_capture_path[0] = '\0';
    s_initialised = 0;
    s_child_vars.clear();
    {
        std::lock_guard<std::mutex> lock(s_out_mutex);
        s_child = 0;
        s_tail_len = s_line_len = 0;
        s_line_overflow = false;
        s_result_seen = false;
        s_result_ok = s_result_failed = s_result_skipped = 0;
        s_parse_failures = 0;
    }
    s_failed_total = s_runs = s_fails = s_rescans = s_consecutive = 0;
    s_retry_at = 0;
    s_broken_reported = false;
    s_clock = real_clock;
    autocompile_degraded_clear_for_tests();
    autocompile_toolchain_forget_for_tests();
}

}  // extern "C"
