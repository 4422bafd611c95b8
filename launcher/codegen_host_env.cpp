// The host environment (a locked copy of the process environment) and the
// spawn routine every child of the host goes through.
#include "launcher/codegen_host_env.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

// Keeps a private list of NAME=value texts copied from environ and starts child programs with it,
// so a changed variable reaches later children while the process environment stays as it was. The
// codegen_env functions work on that list under one lock, and the first look-up or snapshot fills
// it if no capture has run. codegen_spawn_run takes a snapshot or the caller's list, finds the
// program, starts it, closes its own write ends, drains the pipes and then waits. The order
// matters: a child blocked on a full pipe would never exit.
extern char **environ;

namespace {

// Guards s_env and s_env_taken. It is not recursive, so code holding it must call the _locked
// helpers, not the public functions, which would lock it again.
std::mutex s_env_lock;
std::vector<std::string> s_env;
bool s_env_taken = false;

// Replaces the list, so earlier sets and unsets are lost. A null environ gives an empty list that
// still counts as taken.
void take_locked() {
    s_env.clear();
    for (char **e = environ; e && *e; ++e) s_env.emplace_back(*e);
    s_env_taken = true;
}

// The entry of name, or null; the lock is held.
std::string *find_locked(const char *name) {
    // Filling the list before the search lets a codegen_env_set made first add to the full copy
    // instead of starting a list of one variable.
    if (!s_env_taken) take_locked();
    // The length test keeps e[n] inside the text, and the '=' test demands the whole name: PATH (n
    // = 4) matches PATH=/bin but not PATHEXT=x, which has an E at index 4. The pointer handed back
    // is good until the list changes or the lock is released.
    size_t n = std::strlen(name);
    for (std::string &e : s_env)
        if (e.size() > n && e.compare(0, n, name) == 0 && e[n] == '=') return &e;
    return nullptr;
}

// The program named by argv0: itself when it holds a slash, else the first
// executable regular file of that name on the environment's PATH.
std::string locate(const char *argv0, const std::vector<std::string> &env) {
    // Existence is not checked here; a bad path shows up as the error of posix_spawn.
    if (std::strchr(argv0, '/')) return argv0;
    std::string path;
    for (const std::string &e : env)
        if (e.compare(0, 5, "PATH=") == 0) path = e.substr(5);
    size_t start = 0;
    // The <= lets an empty last element count, and an empty element means the working folder. For
    // "/a:" the first pass tries /a, then start = 3 equals the size, giving an empty element and
    // so "."; start = 4 ends the loop.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir(path, start, end - start);
        if (dir.empty()) dir.assign(1, '.');
        std::string candidate = dir + "/" + argv0;
        struct stat st;
        // Folders usually have execute permission too, so the regular-file test keeps a folder of
        // the same name from being picked.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// Reads both pipes as data arrives until each reports end of file or an
// error other than an interrupted or would-block read, keeping what fits
// each text's limit.
void read_both(int out_fd, int err_fd, const CodegenSpawn &spawn) {
    // Both pipes are served in one loop because draining one to its end first could leave the
    // child stuck writing to the other, with neither side moving on.
    struct Side {
        int fd;
        std::string *text;
        size_t limit;
    } sides[2] = {{out_fd, spawn.out_text, spawn.out_limit}, {err_fd, spawn.err_text, spawn.err_limit}};
    char chunk[1024];
    for (;;) {
        pollfd polls[2];
        int count = 0;
        // A finished side has fd -1 and is left out, so polls may hold one entry, and its index
        // does not tell which side it belongs to.
        for (Side &s : sides)
            if (s.fd >= 0) polls[count++] = pollfd{s.fd, POLLIN, 0};
        if (count == 0) return;
        int ready = poll(polls, nfds_t(count), -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < count; ++i) {
            // A hang-up also leads to a read: data may still be waiting, and the read that returns
            // 0 is what retires the side.
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
            Side *side = polls[i].fd == sides[0].fd ? &sides[0] : &sides[1];
            ssize_t got = read(side->fd, chunk, sizeof chunk);
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (got <= 0) {
                side->fd = -1;  // closed by the caller
                continue;
            }
            // Bytes past the limit are still read, so the child never blocks on them. With a limit
            // of 4095 and 4000 bytes held, a chunk of 1024 adds 95. The limit counts text the
            // string held beforehand.
            if (side->text && side->text->size() < side->limit)
                side->text->append(chunk, std::min(size_t(got), side->limit - side->text->size()));
        }
    }
}

}  // namespace

void codegen_env_capture(void) {
    std::lock_guard<std::mutex> hold(s_env_lock);
    take_locked();
}

int codegen_env_get(const char *name, char *out, size_t size) {
    if (size) out[0] = '\0';
    std::lock_guard<std::mutex> hold(s_env_lock);
    const std::string *e = find_locked(name);
    if (!e) return 0;
    // Points into the stored entry, so the copy below must finish while the lock is held.
    const char *value = e->c_str() + std::strlen(name) + 1;
    size_t len = std::strlen(value);
    // The terminator needs room too: "abc" fits a size of 4 but not 3. A value that is too long
    // gives the same 0 as an unset name; codegen_env_has tells them apart.
    if (len + 1 > size) return 0;
    std::memcpy(out, value, len + 1);
    return 1;
}

int codegen_env_has(const char *name) {
    std::lock_guard<std::mutex> hold(s_env_lock);
    return find_locked(name) != nullptr;
}

std::string codegen_env_value(const char *name) {
    std::lock_guard<std::mutex> hold(s_env_lock);
    const std::string *e = find_locked(name);
    return e ? e->substr(std::strlen(name) + 1) : std::string();
}

void codegen_env_set(const char *name, const char *value) {
    std::lock_guard<std::mutex> hold(s_env_lock);
    // A null value is stored as an empty one, so the name then counts as set; removing it takes
    // codegen_env_unset.
    std::string entry = std::string(name) + "=" + (value ? value : "");
    if (std::string *e = find_locked(name)) *e = entry;
    else s_env.push_back(entry);
}

void codegen_env_unset(const char *name) {
    std::lock_guard<std::mutex> hold(s_env_lock);
    // The pointer's distance from the start of the vector is the index to erase.
    if (std::string *e = find_locked(name)) s_env.erase(s_env.begin() + (e - s_env.data()));
}

std::vector<std::string> codegen_env_snapshot(void) {
    std::lock_guard<std::mutex> hold(s_env_lock);
    if (!s_env_taken) take_locked();
    return s_env;
}

std::vector<std::string> codegen_env_snapshot_with(const char *name, const std::string &value) {
    // The snapshot is this call's own copy, so the edit below needs no lock and leaves the host
    // environment unchanged.
    std::vector<std::string> env = codegen_env_snapshot();
    std::string entry = std::string(name) + "=" + value;
    size_t n = std::strlen(name);
    for (std::string &e : env)
        if (e.size() > n && e.compare(0, n, name) == 0 && e[n] == '=') {
            e = entry;
            return env;
        }
    env.push_back(entry);
    return env;
}

int codegen_spawn_run(const CodegenSpawn &spawn, CodegenSpawnResult *result) {
    CodegenSpawnResult local;
    CodegenSpawnResult &r = result ? *result : local;
    // Clears what a reused result held. The early returns below set just the error and keep the
    // default end, CODEGEN_SPAWN_START_FAILED.
    r = CodegenSpawnResult{};
    if (!spawn.argv || !spawn.argv[0]) {
        r.error = EINVAL;
        return 0;
    }
    std::vector<std::string> host_env;
    // host_env keeps the snapshot alive to the end of the function, since envp points into its
    // strings. A caller's own list is used in place and must not change during the call.
    const std::vector<std::string> &env = spawn.env ? *spawn.env : (host_env = codegen_env_snapshot());
    std::vector<char *> envp;
    for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    // The search uses the PATH the child will get, so a caller's env can change which program is
    // started.
    std::string program = locate(spawn.argv[0], env);
    if (program.empty()) {
        r.error = ENOENT;
        return 0;
    }

    const bool capture = spawn.output == CODEGEN_OUTPUT_CAPTURE;
    const bool split = spawn.output == CODEGEN_OUTPUT_SPLIT;
    int fds[2] = {-1, -1}, errfds[2] = {-1, -1};
    // Close-on-exec, so a child started meanwhile by another thread does
    // not hold a write end open.
    if ((capture || split) && pipe2(fds, O_CLOEXEC) != 0) {
        r.end = CODEGEN_SPAWN_PIPE_FAILED;
        r.error = errno;
        return 0;
    }
    if (split && pipe2(errfds, O_CLOEXEC) != 0) {
        r.end = CODEGEN_SPAWN_PIPE_FAILED;
        r.error = errno;
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    // Setting each descriptor to -1 makes a second call harmless; closing the same number twice
    // could hit a descriptor another thread has just opened.
    auto close_all = [&] {
        for (int *p : {&fds[0], &fds[1], &errfds[0], &errfds[1]})
            if (*p >= 0) {
                close(*p);
                *p = -1;
            }
    };
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        close_all();
        r.end = CODEGEN_SPAWN_PREPARE_FAILED;
        return 0;
    }
    // dup2 copies do not inherit close-on-exec, so the child keeps descriptors 1 and 2 while the
    // original pipe ends close when the program starts.
    if (capture) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    } else if (split) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errfds[1], 2);
    } else if (spawn.output == CODEGEN_OUTPUT_TO_FD && spawn.stdout_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, spawn.stdout_fd, 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    } else {
        // Also reached for CODEGEN_OUTPUT_TO_FD with a negative stdout_fd, which then acts as
        // discard.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char *const *>(spawn.argv),
                         envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must go before any reading: while one is open here, the reads below
    // would never see end of file.
    for (int *p : {&fds[1], &errfds[1]})
        if (*p >= 0) {
            close(*p);
            *p = -1;
        }
    // posix_spawn returns its error number instead of setting errno. No child exists, so there is
    // nothing to wait for.
    if (rc != 0) {
        close_all();
        r.end = CODEGEN_SPAWN_START_FAILED;
        r.error = rc;
        return 0;
    }

    if (capture) {
        // Holds an unfinished line between reads: chunks "ab\ncd" and "ef\n" give the lines "ab"
        // and "cdef". Without a callback the output is still drained.
        std::string line;
        char chunk[4096];
        for (;;) {
            ssize_t got = read(fds[0], chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            for (ssize_t i = 0; i < got; ++i) {
                if (chunk[i] == '\n') {
                    if (spawn.on_line) spawn.on_line(spawn.user, line);
                    line.clear();
                } else {
                    line += chunk[i];
                }
            }
        }
        if (!line.empty() && spawn.on_line) spawn.on_line(spawn.user, line);
    } else if (split) {
        read_both(fds[0], errfds[0], spawn);
    }
    close_all();

    int status = 0;
    pid_t waited;
    // A signal caught while waiting must not end the wait, or the child would stay unreaped.
    do waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        r.end = CODEGEN_SPAWN_WAIT_FAILED;
        r.error = errno;
        return 0;
    }
    // An exit status of 3 gives end CODEGEN_SPAWN_EXITED, status 3 and a return of 0, so callers
    // that need the reason read the result.
    if (WIFEXITED(status)) {
        r.end = CODEGEN_SPAWN_EXITED;
        r.status = WEXITSTATUS(status);
        return r.status == 0;
    }
    r.end = CODEGEN_SPAWN_SIGNALLED;
    r.status = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    return 0;
}

int codegen_spawn_quiet(const std::vector<std::string> &args, const std::vector<std::string> *env) {
    // The pointers refer to the strings in args, which outlive the blocking call. An empty args
    // leaves a lone null, which codegen_spawn_run refuses with EINVAL.
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    CodegenSpawn spawn;
    spawn.argv = argv.data();
    spawn.env = env;
    return codegen_spawn_run(spawn, nullptr);
}
