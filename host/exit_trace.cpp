// The exit trace (see exit_trace.h).
#include "host/exit_trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fntrace.h"

namespace {

constexpr const char *kTraceFile = "psx_cps_exit_trace.json";
constexpr uint64_t kTailRecords = 128;
constexpr uint32_t kStackWords = 40;
constexpr uint32_t kStackBelowSp = 64;

void append(std::string &text, const char *format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string &text, const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) text.append(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
}

bool write_all(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

std::string exit_trace_text(const CPUState &cpu) {
    std::string text = "{\n";
    const uint32_t sp = cpu.gpr[29];
    const uint64_t seq = g_fntrace_seq;
    append(text, "  \"final_pc\": \"0x%08X\",\n", cpu.pc);
    append(text, "  \"final_ra\": \"0x%08X\",\n", cpu.gpr[31]);
    append(text, "  \"final_sp\": \"0x%08X\",\n", sp);
    append(text, "  \"fntrace_seq\": %llu,\n", (unsigned long long)seq);
    text += "  \"tail\": [\n";
    const uint64_t first = seq > kTailRecords ? seq - kTailRecords : 0;
    for (uint64_t n = first; n < seq; ++n) {
        const FntraceEntry &e = g_fntrace_ring[n & (FNTRACE_RING - 1)];
        append(text,
               "    {\"seq\":%llu,\"frame\":%u,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
               "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\"}%s\n",
               (unsigned long long)n, e.frame, e.target, e.ra, e.sp, e.a0, e.a1, n + 1 < seq ? "," : "");
    }
    text += "  ],\n  \"stack\": [\n";
    const uint32_t base = (sp - kStackBelowSp) & ~3u;
    for (uint32_t i = 0; i < kStackWords; ++i) {
        const uint32_t addr = base + 4 * i;
        const uint32_t value = cpu.read_word ? cpu.read_word(addr) : 0;
        append(text, "    {\"addr\":\"0x%08X\",\"val\":\"0x%08X\"}%s\n", addr, value, i + 1 < kStackWords ? "," : "");
    }
    text += "  ]\n}\n";
    return text;
}

bool exit_trace_write(const CPUState &cpu) {
    const std::string text = exit_trace_text(cpu);
    char temp[] = "psx_cps_exit_trace.json.XXXXXX";
    const int fd = ::mkstemp(temp);
    if (fd < 0) return false;
    // mkstemp makes the file private; the trace is for anyone inspecting
    // the run.
    bool ok = ::fchmod(fd, 0644) == 0 && write_all(fd, text);
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp, kTraceFile) == 0;
    if (!ok) ::unlink(temp);
    return ok;
}
