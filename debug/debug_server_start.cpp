// Start-up and shutdown of the debug server in their order of steps, the
// per-run token that marks the machine's owner, and the small queries kept
// beside them.
#include "debug/debug_server_start.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fntrace.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "debug/debug_server_io.h"
#include "debug/input_override.h"
#include "debug/phase_sampler.h"

namespace {

// Bringing the server up runs through debug_server_init: environment arming, the token file, the
// listener, the sampler and I/O threads, then the trace stores with their seeds, and live input
// last. A failure at the token or the listener leaves s_listen at -1 and the error in s_listen_err
// for the status query, so a later init can try again. Shutdown works from the same state:
// s_listen says whether there is a socket to close, s_token_file whether there is a file to
// delete. The range parser and the quieting switch use none of it.
int s_listen = -1;
// Survives a shutdown, and init replaces it only with a positive port: after init(5000) and a
// shutdown, init(0) serves on 5000 again.
int s_port = 4370;
int s_listen_err = 0;
CPUState *s_cpu = nullptr;
int s_fmv_quiet = 0;
int s_fmv_quiet_allowed = -1;  // read from the environment at the first call
char s_token_file[64];         // empty while no token file is ours

// 128 random bits as 32 lower-case hex digits.
bool token_draw(char out[DEBUG_TOKEN_HEX + 1]) {
    unsigned char bits[16];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what it has got.
    while (got < sizeof bits) {
        const ssize_t n = getrandom(bits + got, sizeof bits - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += size_t(n);
    }
    // Each call writes two digits and a terminator that the next call overwrites; the last
    // terminator lands at out[32], which is why out has one char more than the digits.
    for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", bits[i]);
    return true;
}

// The token file, created exclusively under a temporary name with mode
// 0600 and renamed into place; errno is kept on failure.
bool token_write(const char *path, const char *token) {
    char temp[96];
    std::snprintf(temp, sizeof temp, "%s.%ld.tmp", path, long(getpid()));
    // O_EXCL makes a leftover file of the same name an error instead of reusing it with whatever
    // mode it has.
    const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    char line[DEBUG_TOKEN_HEX + 2];
    std::snprintf(line, sizeof line, "%s\n", token);
    const size_t n = std::strlen(line);
    bool ok = write(fd, line, n) == ssize_t(n);
    // Saved at once, because close and unlink below may change errno, and the caller prints it.
    int err = errno;
    // A close error counts only when the write was good, so the first failure is the one reported.
    if (close(fd) != 0 && ok) ok = false, err = errno;
    // rename replaces an existing file in one step: a reader finds the old token or the complete
    // new one, not half a line.
    if (ok && rename(temp, path) != 0) ok = false, err = errno;
    if (!ok) {
        unlink(temp);
        errno = err;
    }
    return ok;
}

// Emptying the name after the unlink makes a second call do nothing, which lets shutdown run
// twice.
void token_remove(void) {
    if (!s_token_file[0]) return;
    unlink(s_token_file);
    s_token_file[0] = '\0';
}

// Step 6: the loopback listener; false (and the log line) on failure.
bool listener_open(void) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        s_listen_err = errno;
        std::printf("tolvane: debug server socket() FAILED\n");
        std::fflush(stdout);
        return false;
    }
    const int on = 1;
    // Lets a restart bind the port while connections of the previous run are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(s_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, whatever else is asked
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        // Read before printf and close, either of which may overwrite errno.
        s_listen_err = errno;
        std::printf("tolvane: debug server bind(%d) FAILED\n", s_port);
        std::fflush(stdout);
        close(fd);
        s_listen = -1;
        return false;
    }
    s_listen = fd;
    s_listen_err = 0;
    std::printf("tolvane: debug server LISTENING on 127.0.0.1:%d\n", s_port);
    return true;
}

// The cast matters: isspace is undefined for a negative char, which bytes above 0x7F can be. On
// blank text the result points at the terminator.
const char *skip_space(const char *p) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// One number of a range list: base detection, no minus, 32 bits.
bool range_number(const char **p, uint32_t *out) {
    const char *s = skip_space(*p);
    // strtoull would accept a sign and wrap "-1" to a huge value, so the first character has to be
    // a digit.
    if (*s == '-' || *s == '+' || !std::isdigit(static_cast<unsigned char>(*s))) return false;
    char *end = nullptr;
    errno = 0;
    // Base 0 reads "0x10" as 16, "010" as 8 and "10" as 10.
    const unsigned long long v = std::strtoull(s, &end, 0);
    if (end == s || errno == ERANGE || v > 0xFFFFFFFFull) return false;
    *out = uint32_t(v);
    *p = end;
    return true;
}

}  // namespace

extern "C" {

// The name is relative, so the file lands in the working directory; a buffer too small gets a cut
// but terminated name.
void debug_server_token_path(int port, char *out, size_t out_size) {
    std::snprintf(out, out_size, "psx_debug_%d.token", port);
}

void debug_server_init(int port) {
    if (s_listen != -1) return;  // already serving
    if (port > 0) s_port = port;
    // These four run before any step that can fail, so they take effect even if the server does
    // not start.
    debug_env_arm_record_frame();
    debug_env_arm_read_watch();
    debug_env_arm_pc_probe();
    debug_env_arm_cyc_watch();

    // The owner's token, written before the listener opens.
    char token[DEBUG_TOKEN_HEX + 1];
    char path[64];
    debug_server_token_path(s_port, path, sizeof path);
    if (!token_draw(token) || !token_write(path, token)) {
        s_listen_err = errno;
        std::printf("tolvane: debug server token file %s could not be written (%s); server not started\n", path,
                    std::strerror(errno));
        std::fflush(stdout);
        return;
    }
    // Recorded before the listener is tried, since token_remove deletes only the file named here.
    std::snprintf(s_token_file, sizeof s_token_file, "%s", path);
    if (!listener_open()) {
        token_remove();
        return;
    }
    std::printf("tolvane: debug server token in %s\n", path);
    std::fflush(stdout);

    phase_sampler_start();  // a failure to start is ignored
    debug_server_io_start(s_listen, token);

    debug_stores_allocate_traces();
    fntrace_arm_from_env("PSX_FNTRACE_ARM");
    debug_stores_allocate_function_rings();
    // Has to follow the function rings' step, which resets the filter to the full range.
    debug_env_arm_fn_filter();
    // Has to follow debug_stores_allocate_traces, which zeroes the boot and transition counts set
    // here.
    debug_stores_seed_write_ranges();
    debug_env_arm_boot_ranges();
    debug_stores_allocate_late();
    debug_stores_seed_reads_and_slots();
    debug_input_set_live(1);
}

void debug_server_shutdown(void) {
    debug_input_set_live(0);
    // The I/O thread was given the descriptor, so it stops before the close; otherwise the number
    // could be reused while the thread still holds it.
    debug_server_io_stop();
    if (s_listen != -1) {
        close(s_listen);
        s_listen = -1;
    }
    phase_sampler_stop();
    token_remove();
}

void debug_server_get_status(int *listening, int *port, int *listen_error) {
    if (listening) *listening = s_listen != -1 ? 1 : 0;
    if (port) *port = s_port;
    if (listen_error) *listen_error = s_listen_err;
}

// The bus reads debug_cpu_ptr for the GP0 source.
void debug_server_set_cpu(CPUState *cpu) {
    s_cpu = cpu;
    debug_cpu_ptr = cpu;
}

// Registers 31 and 29 are ra and sp in the MIPS convention. With no CPU registered the result is
// 0, which a caller cannot tell from a register holding 0.
uint32_t debug_guest_ra(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[31] : 0; }
uint32_t debug_guest_sp(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[29] : 0; }

void debug_server_set_fmv_quiet(int on) {
    // The variable is read once and the answer kept. Only a value starting with '0' forbids
    // quieting; unset or empty allows it.
    if (s_fmv_quiet_allowed < 0) {
        const char *v = std::getenv("PSX_DEBUG_FMV_QUIET");
        s_fmv_quiet_allowed = !v || v[0] != '0';
    }
    s_fmv_quiet = on && s_fmv_quiet_allowed ? 1 : 0;
}

int debug_server_fmv_quiet(void) { return s_fmv_quiet; }

// On an error the ranges parsed so far remain in out, so a caller must go by the result. For
// example "0x80010000,0x80010010" stores {0x10000, 0x10010} and returns 1.
int psx_debug_parse_trace_ranges(const char *text, DebugTraceRange *out, int capacity) {
    if (!text || !out || capacity < 0) return -1;
    const char *p = skip_space(text);
    if (!*p) return 0;
    int count = 0;
    for (;;) {
        uint32_t lo, hi;
        if (!range_number(&p, &lo)) return -1;
        p = skip_space(p);
        if (*p != ',') return -1;
        ++p;
        if (!range_number(&p, &hi)) return -1;
        // Dropping the top three bits maps the cached and uncached mirrors of an address to one
        // physical address.
        lo &= 0x1FFFFFFFu;
        hi &= 0x1FFFFFFFu;
        // Compared after masking, so "0x1FFFFFF0,0x20000000" fails: its end becomes 0.
        if (lo >= hi) return -1;
        // Checked after the pair is parsed, so a malformed pair beyond the capacity gives -1, not
        // -2.
        if (count >= capacity) return -2;
        out[count++] = {lo, hi};
        p = skip_space(p);
        if (!*p) return count;
        if (*p != ';') return -1;
        ++p;
        if (!*skip_space(p)) return -1;  // a trailing separator
    }
}

}  // extern "C"
