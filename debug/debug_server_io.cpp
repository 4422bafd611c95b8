// The debug server's I/O thread, the numbered handoff to the emulation
// thread, the poll and dispatch, the reply buffer and the blocking send.
#include "debug/debug_server_io.h"

#include <SDL3/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/psx_lockstep.h"
#include "core/starvation_ring.h"
#include "debug/debug_json.h"
#include "debug/debug_server_seam.h"
#include "debug/debug_server_start.h"
#include "debug/memory_commands.h"
#include "host/crash_report.h"

namespace {

// Handoff states, guarded by s_io_mutex.
enum : int { kIdle = 0, kPosted = 1, kReady = 2, kRunning = 3, kSending = 4 };

constexpr size_t kReceiveBytes = DEBUG_REQUEST_MAX + 2;  // a full line, CR and LF
constexpr int kSliceMs = 100;                           // every wait re-checks the stop flag this often
constexpr size_t kChunk = 1048576;

const char kPong[] = "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";
const char kBusy[] = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";

int s_io_listen = -1;
int s_client = -1;  // nothing assigns it
std::atomic<int> s_io_running{0};
SDL_Thread *s_io_thread = nullptr;
SDL_Mutex *s_io_mutex = nullptr;
SDL_Condition *s_io_req_cv = nullptr;
SDL_Condition *s_io_resp_cv = nullptr;
int s_io_state = kIdle;
uint64_t s_io_seq = 0;       // the number of the request in the slot
uint64_t s_io_next_seq = 0;
uint64_t s_io_dropped = 0;   // a started request whose client was answered busy
char s_io_req[DEBUG_REQUEST_MAX + 1];
char s_token[DEBUG_TOKEN_HEX + 1];

int s_in_command = 0;
char *s_resp_buf = nullptr;
size_t s_resp_cap = 0, s_resp_len = 0;
int s_resp_fault = 0;  // 1 too large, 2 lost
const char *s_reply = "";
size_t s_reply_len = 0;
char s_fault_line[128];
char s_fmt_step[65536];  // send_fmt's first formatting, never on a fiber stack

std::atomic<uint64_t> s_tcp_send_stall_ms{0};
std::atomic<uint32_t> s_tcp_drops{0};

int limit_ms(int which, int def) { return debug_server_seam_limit_ms ? debug_server_seam_limit_ms(which, def) : def; }

uint64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

const DebugCommand *command_find(const DebugCommand *rows, const char *name) {
    for (const DebugCommand *r = rows; r && r->name; ++r)
        if (std::strcmp(r->name, name) == 0) return r;
    return nullptr;
}

// Sends the bytes within the limits; what is not sent is dropped and
// counted. The socket's flags are restored.
void send_all_blocking(int fd, const char *data, size_t length) {
    if (length == 0) return;
    const uint64_t start = now_ms();
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval slice{0, kSliceMs * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice);
    const uint64_t budget = uint64_t(limit_ms(DEBUG_LIMIT_BUDGET_MS, 15000));
    const uint64_t per_send = uint64_t(limit_ms(DEBUG_LIMIT_SEND_MS, 2000));
    size_t sent = 0;
    uint64_t noted = start;
    bool whole = true;
    while (sent < length) {
        if (now_ms() - start > budget) {
            whole = false;
            break;
        }
        const size_t chunk = length - sent < kChunk ? length - sent : kChunk;
        const uint64_t call = now_ms();
        ssize_t n;
        for (;;) {
            n = send(fd, data + sent, chunk, MSG_NOSIGNAL);
            if (n > 0) break;
            const uint64_t t = now_ms();
            s_tcp_send_stall_ms.fetch_add(t - noted, std::memory_order_relaxed);
            noted = t;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && s_io_running.load() &&
                t - call < per_send && t - start <= budget)
                continue;
            break;
        }
        if (n <= 0) {
            whole = false;
            break;
        }
        sent += size_t(n);
        starvation_watchdog_heartbeat();
    }
    if (flags >= 0) fcntl(fd, F_SETFL, flags);
    s_tcp_send_stall_ms.fetch_add(now_ms() - noted, std::memory_order_relaxed);
    if (!whole) s_tcp_drops.fetch_add(1, std::memory_order_relaxed);
}

void send_text(int fd, const char *text) { send_all_blocking(fd, text, std::strlen(text)); }

// Waits for the condition in slices of at most 1 s; silent slices count
// against the busy wait. False once the wait is spent or the server stops.
bool handoff_wait(int *silent_ms, int busy_ms) {
    if (!s_io_running.load() || *silent_ms >= busy_ms) return false;
    const int step = busy_ms - *silent_ms < 1000 ? busy_ms - *silent_ms : 1000;
    if (!SDL_WaitConditionTimeout(s_io_resp_cv, s_io_mutex, step)) *silent_ms += step;
    return true;
}

// Posts the request, waits for its reply and sends it, or the busy reply.
void handoff_request(int fd, const char *line) {
    const int busy_ms = limit_ms(DEBUG_LIMIT_BUSY_MS, 30000);
    int silent = 0;
    SDL_LockMutex(s_io_mutex);
    while (s_io_state != kIdle && handoff_wait(&silent, busy_ms)) {
    }
    if (s_io_state != kIdle) {
        SDL_UnlockMutex(s_io_mutex);
        if (s_io_running.load()) send_text(fd, kBusy);
        return;
    }
    std::snprintf(s_io_req, sizeof s_io_req, "%s", line);
    const uint64_t seq = ++s_io_next_seq;
    s_io_seq = seq;
    s_io_state = kPosted;
    SDL_SignalCondition(s_io_req_cv);
    while (!(s_io_state == kReady && s_io_seq == seq) && handoff_wait(&silent, busy_ms)) {
    }
    if (s_io_state == kReady && s_io_seq == seq) {
        // Sent with the mutex released: the emulation thread never waits on
        // a slow client; no command starts while the state says sending.
        s_io_state = kSending;
        const char *text = s_reply;
        const size_t length = s_reply_len;
        SDL_UnlockMutex(s_io_mutex);
        send_all_blocking(fd, text, length);
        SDL_LockMutex(s_io_mutex);
        s_io_state = kIdle;
        SDL_SignalCondition(s_io_resp_cv);
        SDL_UnlockMutex(s_io_mutex);
        return;
    }
    if (s_io_state == kPosted && s_io_seq == seq)
        s_io_state = kIdle;  // withdrawn: never runs
    else if (s_io_state == kRunning && s_io_seq == seq)
        s_io_dropped = seq;  // finishes; its reply is dropped
    SDL_UnlockMutex(s_io_mutex);
    if (s_io_running.load()) send_text(fd, kBusy);
}

// One connection: the line within the receive deadline, then its answer.
void io_serve(int fd) {
    char bytes[kReceiveBytes + 1];
    size_t held = 0;
    bytes[0] = '\0';
    const uint64_t deadline = now_ms() + uint64_t(limit_ms(DEBUG_LIMIT_RECEIVE_MS, 2000));
    size_t length = 0;
    int kind = DEBUG_FRAME_NONE;
    for (;;) {
        kind = debug_server_frame_line(bytes, held, &length);
        if (kind != DEBUG_FRAME_NONE) break;
        const uint64_t t = now_ms();
        if (t >= deadline || !s_io_running.load()) return;
        pollfd p{fd, POLLIN, 0};
        const int wait = int(deadline - t < uint64_t(kSliceMs) ? deadline - t : uint64_t(kSliceMs));
        const int r = poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) return;
        if (r <= 0) continue;
        const ssize_t n = recv(fd, bytes + held, kReceiveBytes - held, 0);
        if (n <= 0) return;  // closed or failed before a line: nothing answered
        held += size_t(n);
        bytes[held] = '\0';
    }
    char answer[160];
    int post = 0;
    const char *own = debug_server_io_screen(bytes, kind, s_token, answer, sizeof answer, &post);
    if (own) {
        send_text(fd, own);
        return;
    }
    if (post) handoff_request(fd, bytes);
}

int io_thread_main(void *) {
    while (s_io_running.load()) {
        pollfd p{s_io_listen, POLLIN, 0};
        const int r = poll(&p, 1, kSliceMs);
        if (r <= 0) continue;
        const int fd = accept4(s_io_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (!s_io_running.load()) break;
            SDL_Delay(5);
            continue;
        }
        io_serve(fd);
        close(fd);
    }
    return 0;
}

uint64_t s_quit_seen_ms = 0;

// A marked quit: once its reply has gone out (or after 2 s), the server
// shuts down and the run ends through exit, so that the exit handlers run
// as at a soft exit; a run that halted on a fatal error ends with 1.
void quit_when_sent() {
    const uint64_t t = now_ms();
    if (!s_quit_seen_ms) s_quit_seen_ms = t;
    SDL_LockMutex(s_io_mutex);
    const bool pending = s_io_state == kReady || s_io_state == kSending;
    SDL_UnlockMutex(s_io_mutex);
    if (pending && t - s_quit_seen_ms < 2000) return;
    debug_server_quit_forget();
    debug_server_shutdown();
    psx_crash_trace_set_exit_origin("tcp_quit");
    // After a fatal halt the exit handler leaves the report alone: written
    // again here, it keeps the fatal reason and names the quit.
    if (g_psx_fatal_reason) psx_crash_trace_dump(g_psx_fatal_reason);
    std::exit(debug_server_quit_status());
}

// Marks the reply as faulty; the first fault wins.
void reply_fault(int fault) {
    if (!s_resp_fault) s_resp_fault = fault;
}

}  // namespace

extern "C" {

int debug_server_frame_line(char *bytes, size_t held, size_t *length) {
    if (!bytes) return DEBUG_FRAME_NONE;
    const void *lf = std::memchr(bytes, '\n', held);
    if (lf) {
        size_t n = size_t(static_cast<const char *>(lf) - bytes);
        bytes[n] = '\0';
        if (n > 0 && bytes[n - 1] == '\r') bytes[--n] = '\0';
        if (n > DEBUG_REQUEST_MAX) {
            bytes[DEBUG_REQUEST_MAX] = '\0';
            if (length) *length = DEBUG_REQUEST_MAX;
            return DEBUG_FRAME_TOO_LONG;
        }
        if (length) *length = n;
        return DEBUG_FRAME_LINE;
    }
    if (held > DEBUG_REQUEST_MAX + 1) {
        bytes[DEBUG_REQUEST_MAX] = '\0';
        if (length) *length = DEBUG_REQUEST_MAX;
        return DEBUG_FRAME_TOO_LONG;
    }
    return DEBUG_FRAME_NONE;
}

int debug_server_token_ok(const char *request, const char *token) {
    char got[40];
    if (!token || !json_get_str(request, "token", got, sizeof got)) return 0;
    unsigned diff = std::strlen(got) == DEBUG_TOKEN_HEX ? 0u : 1u;
    for (int i = 0; i < DEBUG_TOKEN_HEX; ++i) diff |= unsigned(uint8_t(got[i]) ^ uint8_t(token[i]));
    return diff == 0;
}

const char *debug_server_io_screen(const char *line, int kind, const char *token, char *out, size_t out_size,
                                   int *post) {
    *post = 0;
    if (!line || (!line[0] && kind == DEBUG_FRAME_LINE)) return nullptr;  // empty line: closed, nothing sent
    const int id = json_get_int(line, "id", 0);
    if (!debug_server_token_ok(line, token)) {
        std::snprintf(out, out_size, "{\"id\":%d,\"ok\":false,\"error\":\"missing or wrong token\"}\n", id);
        return out;
    }
    if (kind == DEBUG_FRAME_TOO_LONG) {
        std::snprintf(out, out_size,
                      "{\"id\":%d,\"ok\":false,\"error\":\"request line too long (at most %u characters)\"}\n", id,
                      DEBUG_REQUEST_MAX);
        return out;
    }
    char name[64];
    if (json_get_str(line, "cmd", name, sizeof name) && std::strcmp(name, "ping") == 0) return kPong;
    *post = 1;
    return nullptr;
}

void debug_server_send_line(const char *line) {
    if (!s_in_command || s_resp_fault || !line) return;
    const size_t n = std::strlen(line);
    const size_t need = s_resp_len + n + 2;
    if (need > s_resp_cap) {
        size_t cap = s_resp_cap ? s_resp_cap : DEBUG_REPLY_INITIAL;
        while (cap < need && cap <= DEBUG_REPLY_CAP) cap *= 2;
        if (cap > DEBUG_REPLY_CAP) {
            reply_fault(1);
            return;
        }
        char *grown = static_cast<char *>(std::realloc(s_resp_buf, cap));
        if (!grown) {
            reply_fault(2);
            return;
        }
        s_resp_buf = grown;
        s_resp_cap = cap;
    }
    std::memcpy(s_resp_buf + s_resp_len, line, n);
    s_resp_buf[s_resp_len + n] = '\n';
    s_resp_buf[s_resp_len + n + 1] = '\0';
    s_resp_len += n + 1;
}

void debug_server_send_fmt(const char *format, ...) {
    if (!s_in_command || s_resp_fault || !format) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(s_fmt_step, sizeof s_fmt_step, format, args);
    va_end(args);
    if (n < 0) {
        reply_fault(2);
        return;
    }
    if (size_t(n) < sizeof s_fmt_step) {
        debug_server_send_line(s_fmt_step);
        return;
    }
    char *text = static_cast<char *>(std::malloc(size_t(n) + 1));
    if (!text) {
        reply_fault(2);
        return;
    }
    va_start(args, format);
    const int m = std::vsnprintf(text, size_t(n) + 1, format, args);
    va_end(args);
    if (m == n)
        debug_server_send_line(text);
    else
        reply_fault(2);
    std::free(text);
}

void debug_server_dispatch_line(const char *line) {
    s_resp_len = 0;
    if (s_resp_buf) s_resp_buf[0] = '\0';
    s_resp_fault = 0;
    s_in_command = 1;
    int id = 0;
    if (line && line[0]) {
        char name[64];
        if (!json_get_str(line, "cmd", name, sizeof name)) {
            std::snprintf(name, sizeof name, "%s", line);
            size_t n = std::strlen(name);
            while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\r')) name[--n] = '\0';
        }
        id = json_get_int(line, "id", 0);
        const DebugCommand *row = command_find(debug_server_commands(), name);
        if (!row && debug_server_seam_rows) row = command_find(debug_server_seam_rows(), name);
        if (row) {
            ls_suppress_begin();
            row->handler(id, line);
            ls_suppress_end();
        } else {
            debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, "unknown command");
        }
    }
    s_in_command = 0;
    s_reply = s_resp_buf ? s_resp_buf : "";
    s_reply_len = s_resp_len;
    if (s_resp_fault) {
        // The reply is replaced whole: a part of it would mislead.
        std::snprintf(s_fault_line, sizeof s_fault_line, "{\"id\":%d,\"ok\":false,\"error\":\"%s\"}\n", id,
                      s_resp_fault == 1 ? "reply too large (over 64 MiB)" : "reply lost (out of memory)");
        s_resp_len = 0;
        if (s_resp_buf) s_resp_buf[0] = '\0';
        s_reply = s_fault_line;
        s_reply_len = std::strlen(s_fault_line);
    }
}

const char *debug_server_reply_text(size_t *length) {
    if (length) *length = s_reply_len;
    return s_reply;
}

void debug_server_poll(void) {
    // Stopped: one test and back (the heartbeat is empty in this build and
    // a stopped server has no request to wait for).
    if (__builtin_expect(!s_io_mutex, 1)) return;
    starvation_watchdog_heartbeat();
    if (s_in_command) return;
    if (debug_server_quit_requested()) {
        quit_when_sent();
        return;
    }
    SDL_LockMutex(s_io_mutex);
    if (s_io_state != kPosted) {
        SDL_UnlockMutex(s_io_mutex);
        return;
    }
    char line[DEBUG_REQUEST_MAX + 1];
    std::memcpy(line, s_io_req, sizeof line);
    line[DEBUG_REQUEST_MAX] = '\0';
    const uint64_t seq = s_io_seq;
    s_io_state = kRunning;
    SDL_UnlockMutex(s_io_mutex);

    debug_server_dispatch_line(line);

    SDL_LockMutex(s_io_mutex);
    if (s_io_state == kRunning && s_io_seq == seq) {
        s_io_state = s_io_dropped == seq ? kIdle : kReady;
        SDL_SignalCondition(s_io_resp_cv);
    }
    SDL_UnlockMutex(s_io_mutex);
}

int debug_server_io_start(int listen_fd, const char *token) {
    if (s_io_thread) return 1;
    if (!s_io_mutex) s_io_mutex = SDL_CreateMutex();
    if (!s_io_req_cv) s_io_req_cv = SDL_CreateCondition();
    if (!s_io_resp_cv) s_io_resp_cv = SDL_CreateCondition();
    if (!s_resp_buf) {
        s_resp_cap = DEBUG_REPLY_INITIAL;
        s_resp_buf = static_cast<char *>(std::malloc(s_resp_cap));
        if (s_resp_buf) s_resp_buf[0] = '\0';
        else s_resp_cap = 0;
    }
    if (!s_io_mutex || !s_io_req_cv || !s_io_resp_cv || !s_resp_buf) return 0;
    std::snprintf(s_token, sizeof s_token, "%s", token ? token : "");
    s_io_listen = listen_fd;
    s_io_state = kIdle;
    s_io_running.store(1);
    s_io_thread = SDL_CreateThread(io_thread_main, "psx-dbg-io", nullptr);
    if (!s_io_thread) {
        s_io_running.store(0);
        return 0;
    }
    return 1;
}

void debug_server_io_stop(void) {
    s_io_running.store(0);
    if (s_io_thread) {
        if (s_io_mutex) {
            SDL_LockMutex(s_io_mutex);
            SDL_BroadcastCondition(s_io_resp_cv);
            SDL_UnlockMutex(s_io_mutex);
        }
        SDL_WaitThread(s_io_thread, nullptr);
        s_io_thread = nullptr;
    }
    if (s_io_mutex) {
        // A request left posted or running by a stopped thread is forgotten.
        SDL_LockMutex(s_io_mutex);
        s_io_state = kIdle;
        SDL_UnlockMutex(s_io_mutex);
    }
    s_io_listen = -1;
    if (s_client != -1) {
        close(s_client);
        s_client = -1;
    }
}

int debug_server_io_running(void) { return s_io_thread ? 1 : 0; }

uint64_t debug_server_get_tcp_stall_ms(void) { return s_tcp_send_stall_ms.load(std::memory_order_relaxed); }
uint32_t debug_server_get_tcp_drops(void) { return s_tcp_drops.load(std::memory_order_relaxed); }
int debug_server_is_connected(void) { return s_client != -1 ? 1 : 0; }

}  // extern "C"
