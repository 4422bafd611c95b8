// The stack profile (host/runtime_diagnostics.h): a sample every 128 host
// frames into a ring of 512, read by the debug server's thread and by the
// last-run report, which may run in a signal handler that interrupted the
// writer: its reads are bounded, and a sample it cannot copy is left out.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "host/crash_report_sources.h"
#include "host/runtime_diagnostics.h"
#include "host/seq_ring.h"

namespace {

constexpr uint32_t kStride = 128;
constexpr uint32_t kSamples = 512;
// Tries at one sample before it is left out.
constexpr uint32_t kReadTries = 1024;
// Samples are written only while more than this many bytes are left.
constexpr int kSampleRoom = 48;

struct StackSample {
    uint32_t frame;
    uint32_t kb;
};

std::atomic<uint32_t> g_stack_frame_now{0};
std::atomic<uint32_t> g_stack_used_now_kb{0};  // not measured: always 0
SeqRing<StackSample, kSamples> g_stack_prof;

// The text as snprintf writes it: need counts the whole length, pos what
// was written (cut where the buffer ends), and the text stays terminated.
struct JsonOut {
    char *buffer;
    int size;
    int pos = 0;
    int need = 0;

    int room() const { return size - pos; }
    void put(const char *text, int n, bool write = true) {
        need += n;
        if (!write || pos >= size - 1) return;
        const int fit = n < size - 1 - pos ? n : size - 1 - pos;
        std::memcpy(buffer + pos, text, size_t(fit));
        pos += fit;
        buffer[pos] = 0;
    }
};

}  // namespace

extern "C" {

void stack_profile_sample(uint64_t frame) {
    g_stack_frame_now.store(uint32_t(frame), std::memory_order_relaxed);
    g_stack_used_now_kb.store(0, std::memory_order_relaxed);
    if (frame % kStride == 0) g_stack_prof.push(StackSample{uint32_t(frame), 0});
}

int stack_profile_json(char *buffer, int size) {
    if (!buffer || size < 0) size = 0;
    if (size > 0) buffer[0] = 0;
    JsonOut out{buffer, size};
    const uint64_t total = g_stack_prof.total();
    const uint32_t count = total < kSamples ? uint32_t(total) : kSamples;
    char text[128];
    int n = std::snprintf(text, sizeof text,
                          "{\"now\":{\"f\":%u,\"kb\":%u},\"max_kb\":%u,\"stride\":%u,\"count\":%u,\"samples\":[",
                          g_stack_frame_now.load(std::memory_order_relaxed),
                          g_stack_used_now_kb.load(std::memory_order_relaxed), 0u, kStride, count);
    out.put(text, n);
    bool first = true;
    for (uint64_t seq = total - count; seq < total; ++seq) {
        StackSample s;
        if (g_stack_prof.read(seq, &s, kReadTries) != g_stack_prof.kCopied) continue;
        n = std::snprintf(text, sizeof text, "%s{\"f\":%u,\"kb\":%u}", first ? "" : ",", s.frame, s.kb);
        first = false;
        out.put(text, n, out.room() > kSampleRoom);
    }
    out.put("]}", 2);
    return out.need;
}

}
