// The latency ring: one record per presented frame, stamped from the
// diagnostics clock; summaries and listings are formatted on request.
#include "debug/latency_ring.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/diag_clock.h"

namespace {

// Keeps timing stamps for recent frames in a fixed ring and turns them into JSON statistics or a
// listing. Opening a frame claims the next slot and stamps its input; later marks and restamps act
// on that newest record until another frame opens, so each mark must come after its own frame's
// begin. The frame counter is the shared key: masked, it picks the slot, and compared with the
// number stored in the record it tells whether the slot still holds that frame. Both reports walk
// a window of frame positions ending at the counter.
LatencyRecord s_ring[LATENCY_RING_SIZE];
uint64_t s_frames = 0;
char s_backend[16] = "";
int s_present_mode = 0;

constexpr int kDefaultWindow = 240;
constexpr int kDefaultDumpCount = 120;
constexpr int kDumpRoom = 128;  // a listing stops with less room than this
constexpr int kRecordMax = 256;

// The counter is already one past the newest frame, hence the minus one. Masking replaces a modulo
// only because the ring size is a power of two; another size would leave slots unused and mix
// frames up.
LatencyRecord *newest() { return s_frames ? &s_ring[(s_frames - 1) & (LATENCY_RING_SIZE - 1)] : nullptr; }

// The record of frame position f while it still holds that frame.
const LatencyRecord *valid_at(uint64_t f) {
    // Frame f shares its slot with f + 4096, so the stored number must match. The bound on
    // s_frames matters too: a zeroed slot 0 carries frame number 0 and would otherwise pass as
    // frame 0 before any frame was opened.
    const LatencyRecord &r = s_ring[f & (LATENCY_RING_SIZE - 1)];
    return f < s_frames && r.frame == f ? &r : nullptr;
}

// Microseconds per counter tick.
double us_per_tick() {
    // A frequency of zero is replaced by 1,000,000, which makes one tick count as one microsecond
    // and avoids a division by zero.
    const uint64_t f = g_diag_clock.frequency();
    return 1e6 / double(f ? f : 1000000u);
}

// The positions of the last min(frames, want) frames: [*first, s_frames).
// Only the last LATENCY_RING_SIZE can still be held.
uint64_t window_start(int want) {
    // With 5000 frames opened, a request for 240 starts at 4760, while one for 10000 is cut to
    // 4096 and starts at 904. Callers replace zero or negative requests first, since a negative
    // value would turn huge in the unsigned cast.
    uint64_t n = s_frames < LATENCY_RING_SIZE ? s_frames : LATENCY_RING_SIZE;
    if (uint64_t(want) < n) n = uint64_t(want);
    return s_frames - n;
}

struct SampleSet {
    const char *name;
    double v[LATENCY_RING_SIZE];
    int n;
    void add(uint64_t earlier, uint64_t later, double scale) {
        // A zero stamp means the point was not reached, so the pair gives no sample. A later stamp
        // below the earlier one, possible when the input is restamped after another mark, is
        // dropped because the unsigned difference would wrap.
        if (!earlier || !later || later < earlier || n >= int(LATENCY_RING_SIZE)) return;
        v[n++] = double(later - earlier) * scale;
    }
};

// The order is fixed by the summary, which fills these sets by index. They are static, as four
// arrays of 4096 doubles take 128 KiB, and are reused by every summary call.
SampleSet s_sets[4] = {{"frame_period", {}, 0}, {"input_to_swap", {}, 0}, {"swap_block", {}, 0},
                       {"input_to_paced", {}, 0}};

}  // namespace

extern "C" {

void latency_ring_frame_begin(void) {
    LatencyRecord &r = s_ring[s_frames & (LATENCY_RING_SIZE - 1)];
    r = LatencyRecord{};
    r.frame = s_frames;
    r.input = g_diag_clock.counter();
    ++s_frames;
}

long latency_ring_mark(unsigned point) {
    LatencyRecord *r = newest();
    if (!r) return 0;
    switch (point) {
    case LATENCY_MARK_PACED: r->paced = g_diag_clock.counter(); return 1;
    case LATENCY_MARK_SWAP_BEGIN: r->swap_begin = g_diag_clock.counter(); return 1;
    case LATENCY_MARK_SWAP_END: r->swap_end = g_diag_clock.counter(); return 1;
    default: return 0;
    }
}

void latency_ring_restamp_input(void) {
    if (LatencyRecord *r = newest()) r->input = g_diag_clock.counter();
}

void latency_ring_set_backend(const char *name) {
    if (!name) return;
    std::strncpy(s_backend, name, sizeof s_backend - 1);
    s_backend[sizeof s_backend - 1] = '\0';
}

void latency_ring_set_present_mode(int mode) { s_present_mode = mode; }

uint64_t latency_ring_frames(void) { return s_frames; }

void latency_ring_reset(void) {
    std::memset(s_ring, 0, sizeof s_ring);
    s_frames = 0;
}

int latency_ring_summary_json(char *buf, int size, int window) {
    if (!buf || size <= 0) return 0;
    const double scale = us_per_tick();
    const uint64_t from = window_start(window > 0 ? window : kDefaultWindow);
    for (SampleSet &s : s_sets) s.n = 0;
    for (uint64_t f = from; f < s_frames; ++f) {
        const LatencyRecord *r = valid_at(f);
        if (!r) continue;
        // The predecessor may lie just before the window, so the first frame can still yield a
        // period. Once its slot has been overwritten, the lookup gives null and that period is
        // left out.
        const LatencyRecord *prev = f ? valid_at(f - 1) : nullptr;
        if (prev) s_sets[0].add(prev->input, r->input, scale);
        s_sets[1].add(r->input, r->swap_begin, scale);
        s_sets[2].add(r->swap_begin, r->swap_end, scale);
        s_sets[3].add(r->input, r->paced, scale);
    }
    // Built whole, then copied: a buffer too small gets nothing.
    char text[2048];
    int n = std::snprintf(text, sizeof text, "{\"backend\":\"%s\",\"present_mode\":%d,\"frames\":%llu,", s_backend,
                          s_present_mode, (unsigned long long)s_frames);
    for (int i = 0; i < 4; ++i) {
        SampleSet &s = s_sets[i];
        double mean = 0, lo = 0, hi = 0, p50 = 0, p95 = 0;
        if (s.n > 0) {
            std::sort(s.v, s.v + s.n);
            double sum = 0;
            for (int k = 0; k < s.n; ++k) sum += s.v[k];
            mean = sum / s.n;
            lo = s.v[0];
            hi = s.v[s.n - 1];
            // Percentiles are picked from the sorted samples by truncated index, without
            // interpolation: 240 samples use entries 120 and 228, and a single sample uses entry 0
            // for both. An empty set prints zeros with n 0.
            p50 = s.v[int(0.5 * s.n)];
            p95 = s.v[int(0.95 * s.n)];
        }
        n += std::snprintf(text + n, sizeof text - size_t(n),
                           "%s\"%s\":{\"mean_us\":%.1f,\"min_us\":%.1f,\"max_us\":%.1f,\"p50_us\":%.1f,"
                           "\"p95_us\":%.1f,\"n\":%d}",
                           i ? "," : "", s.name, mean, lo, hi, p50, p95, s.n);
    }
    n += std::snprintf(text + n, sizeof text - size_t(n), "}");
    if (n >= int(sizeof text) || n >= size) {
        buf[0] = '\0';
        return 0;
    }
    std::memcpy(buf, text, size_t(n) + 1);
    return n;
}

int latency_ring_dump_json(char *buf, int size, int count) {
    if (!buf || size <= 0) return 0;
    // Three bytes are the least that hold "[]" and the terminator.
    if (size < 3) {
        buf[0] = '\0';
        return 0;
    }
    const double scale = us_per_tick();
    const uint64_t from = window_start(count > 0 ? count : kDefaultDumpCount);
    int n = 0;
    buf[n++] = '[';
    bool first = true;
    uint64_t base = 0;
    char line[kRecordMax];
    for (uint64_t f = from; f < s_frames; ++f) {
        const LatencyRecord *r = valid_at(f);
        if (!r) continue;
        if (size - n < kDumpRoom) break;
        if (first) base = r->input;
        // Subtracting in unsigned and converting to signed keeps stamps older than the base
        // meaningful: base 1000 and stamp 990 give -10 ticks. A zero stamp bypasses this and
        // prints -1.0.
        auto at = [&](uint64_t t) { return t ? double(int64_t(t - base)) * scale : -1.0; };
        const int len = std::snprintf(line, sizeof line,
                                      "%s{\"f\":%llu,\"input\":%.1f,\"paced\":%.1f,\"swap_begin\":%.1f,"
                                      "\"swap_end\":%.1f}",
                                      first ? "" : ",", (unsigned long long)r->frame, at(r->input), at(r->paced),
                                      at(r->swap_begin), at(r->swap_end));
        // the closing bracket stays in reach
        if (len >= int(sizeof line) || n + len + 1 >= size) break;
        std::memcpy(buf + n, line, size_t(len));
        n += len;
        first = false;
    }
    buf[n++] = ']';
    buf[n] = '\0';
    return n;
}

}  // extern "C"
