// The audio trace: four frame-counting taps and the event ring, lock-free.
//
// Every counter has one writer at a time (tap 2 the audio device's thread
// in pull mode, everything else the emulation thread), so an update is a
// relaxed load and a relaxed store of the whole word, never an atomic
// read-modify-write; readers on other threads see a recent whole value. An
// event's fields are stored (relaxed, through atomic_ref, so a copy racing
// a wrap reads torn values rather than undefined ones) before the head is
// stored with release ordering; readers load the head with acquire.
#include "devices/audio_trace.h"

#include <atomic>
#include <cstddef>

#include "devices/dma_neighbours.h"
#include "devices/spu_neighbours.h"

namespace {

// PCM buffers and events are tallied into static storage, so recording neither allocates nor
// waits. A buffer is summed in locals and then added to its tap, while an event fills the ring
// slot chosen by the head's low bits and then moves the counter for its kind, if it has one. The
// two sides meet in the tap 0 total, which is stamped on each event to place it in the audio
// stream. Readers load word by word, so one snapshot can mix values from slightly different
// moments.
constexpr uint64_t kRing = AUDIO_TRACE_EVENT_RING;
static_assert((kRing & (kRing - 1)) == 0, "the ring is indexed by a mask");
// The fields add up to 8 + 8 + 4 + 2 + 2 + 4 + 4 = 32 bytes with no padding, so a new or wider
// field breaks this check.
static_assert(sizeof(AudioTraceEvent) == 32, "524,288 records in 16 MiB");

// A loud frame's larger magnitude is above this.
constexpr int32_t kLoud = 256;

template <class T> T load(const std::atomic<T> &a) { return a.load(std::memory_order_relaxed); }
template <class T> void store(std::atomic<T> &a, T v) { a.store(v, std::memory_order_relaxed); }
// The one writer's update: the whole word loaded, then stored.
template <class T> void add(std::atomic<T> &a, T n) { store(a, T(load(a) + n)); }

template <class T> void put(T &field, T v) {
    // A type that needed a hidden lock here could stall the recording thread, so it is refused at
    // compile time.
    static_assert(std::atomic_ref<T>::is_always_lock_free);
    std::atomic_ref<T>(field).store(v, std::memory_order_relaxed);
}
// Takes a non-const reference because atomic_ref is built on a mutable object, which is why
// readers also hold the event as non-const.
template <class T> T get(T &field) { return std::atomic_ref<T>(field).load(std::memory_order_relaxed); }

struct Tap {
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> with_sound{0};
    std::atomic<uint64_t> loud{0};
    std::atomic<int32_t> peak{0};
};

struct Counters {
    std::atomic<uint64_t> pump_calls{0}, pump_skips{0}, underruns{0}, mutes{0}, unmutes{0};
    std::atomic<int32_t> queue_high{0};
    std::atomic<int32_t> queue_low{-1};  // -1: none recorded
};

Tap s_taps[AUDIO_TRACE_TAPS];
// Kept apart from the taps because audio_trace_init leaves the rates alone; a rate set earlier
// survives a reset of the counts.
std::atomic<uint32_t> s_tap_rate[AUDIO_TRACE_TAPS] = {
    AUDIO_TRACE_DEFAULT_RATE, AUDIO_TRACE_DEFAULT_RATE, AUDIO_TRACE_DEFAULT_RATE, AUDIO_TRACE_DEFAULT_RATE};
Counters s_counters;
std::atomic<uint32_t> s_frame{0};

AudioTraceEvent s_events[kRing];
std::atomic<uint64_t> s_event_head{0};

bool is_tap(int tap) { return tap >= 0 && tap < AUDIO_TRACE_TAPS; }

}  // namespace

extern "C" {

void audio_trace_init(void) {
    for (Tap &t : s_taps) {
        t.frames.exchange(0);
        store(t.with_sound, uint64_t(0));
        store(t.loud, uint64_t(0));
        store(t.peak, 0);
    }
    // With the head at 0, audio_trace_events_get clamps its count to 0, so records still lying in
    // the ring cannot be reached.
    s_event_head.exchange(0);
    s_frame.exchange(0);
    Counters &c = s_counters;
    for (std::atomic<uint64_t> *n : {&c.pump_calls, &c.pump_skips, &c.underruns, &c.mutes, &c.unmutes}) store(*n, uint64_t(0));
    store(c.queue_high, 0);
    store(c.queue_low, -1);
}

void audio_trace_set_tap_rate(int tap, uint32_t rate) {
    if (is_tap(tap) && rate != 0) store(s_tap_rate[tap], rate);
}

uint32_t audio_trace_tap_rate(int tap) { return is_tap(tap) ? load(s_tap_rate[tap]) : AUDIO_TRACE_DEFAULT_RATE; }

void audio_trace_note_frame(uint32_t frame) { store(s_frame, frame); }

void audio_trace_pcm(int tap, const int16_t *frames, int count) {
    if (!is_tap(tap) || !frames || count <= 0) return;
    uint64_t sound = 0, loud = 0;
    int32_t peak = 0;
    for (int i = 0; i < count; ++i) {
        // Widened to 32 bits before negating, so -32,768 becomes 32,768 instead of overflowing.
        const int32_t l = frames[2 * i], r = frames[2 * i + 1];
        const int32_t ml = l < 0 ? -l : l, mr = r < 0 ? -r : r;
        const int32_t m = ml > mr ? ml : mr;
        // The OR is 0 only when both sides are 0. A frame of (-300, 5) has magnitude 300 and
        // counts as sound and loud; (256, 0) counts as sound only.
        sound += (l | r) != 0;
        loud += m > kLoud;
        peak = m > peak ? m : peak;
    }
    Tap &t = s_taps[tap];
    add(t.frames, uint64_t(count));
    add(t.with_sound, sound);
    add(t.loud, loud);
    // Load, compare and store are separate steps, which holds only while the tap has a single
    // writer.
    if (peak > load(t.peak)) store(t.peak, peak);
}

void audio_trace_event(int kind, int32_t value, uint32_t extra) {
    const uint64_t seq = load(s_event_head);
    // Sequence 524,289 masks to slot 1 and overwrites the record of sequence 1.
    AudioTraceEvent &e = s_events[seq & (kRing - 1)];
    put(e.seq, seq);
    put(e.tap0_frames, load(s_taps[AUDIO_TAP_SPU_OUT].frames));
    put(e.frame, load(s_frame));
    put(e.kind, uint16_t(kind));
    put(e.zero, uint16_t(0));
    put(e.value, value);
    put(e.extra, extra);
    s_event_head.store(seq + 1, std::memory_order_release);

    Counters &c = s_counters;
    switch (kind) {
    case AUDIO_EVENT_PUMP: {
        add(c.pump_calls, uint64_t(1));
        const int32_t fill = int32_t(extra);
        if (fill > load(c.queue_high)) store(c.queue_high, fill);
        const int32_t low = load(c.queue_low);
        // The negative start value lets the first fill set the low water. Fills of 900, 300 and
        // 700 leave high 900 and low 300.
        if (low < 0 || fill < low) store(c.queue_low, fill);
        break;
    }
    case AUDIO_EVENT_PUMP_SKIP: add(c.pump_skips, uint64_t(1)); break;
    case AUDIO_EVENT_UNDERRUN: add(c.underruns, uint64_t(1)); break;
    case AUDIO_EVENT_MUTE: add(c.mutes, uint64_t(1)); break;
    case AUDIO_EVENT_UNMUTE: add(c.unmutes, uint64_t(1)); break;
    // Other kinds are only recorded in the ring.
    default: break;
    }
}

void audio_trace_get_stats(AudioTraceStats *out) {
    if (!out) return;
    for (int i = 0; i < AUDIO_TRACE_TAPS; ++i) {
        const Tap &t = s_taps[i];
        out->frames[i] = load(t.frames);
        out->frames_with_sound[i] = load(t.with_sound);
        out->loud_frames[i] = load(t.loud);
        out->peak[i] = load(t.peak);
    }
    const Counters &c = s_counters;
    out->pump_calls = load(c.pump_calls);
    out->pump_skips = load(c.pump_skips);
    out->underruns = load(c.underruns);
    out->queue_high = load(c.queue_high);
    const int32_t low = load(c.queue_low);
    out->queue_low = low < 0 ? 0 : low;
    out->mutes = load(c.mutes);
    out->unmutes = load(c.unmutes);
    out->events = s_event_head.load(std::memory_order_acquire);
}

uint64_t audio_trace_tap_total(int tap) { return is_tap(tap) ? load(s_taps[tap].frames) : 0; }

uint64_t audio_trace_events_total(void) { return s_event_head.load(std::memory_order_acquire); }

uint32_t audio_trace_events_get(AudioTraceEvent *out, uint32_t count) {
    if (!out || count == 0) return 0;
    const uint64_t head = s_event_head.load(std::memory_order_acquire);
    uint64_t n = count;
    if (n > head) n = head;
    if (n > kRing) n = kRing;
    for (uint64_t i = 0; i < n; ++i) {
        // n is at most head, so the subtraction cannot go below 0. With head 524,290 and a count
        // of 1,000,000, n is 524,288 and copying starts at sequence 2, the oldest record left.
        AudioTraceEvent &e = s_events[(head - n + i) & (kRing - 1)];
        AudioTraceEvent &o = out[i];
        o.seq = get(e.seq);
        o.tap0_frames = get(e.tap0_frames);
        o.frame = get(e.frame);
        o.kind = get(e.kind);
        o.zero = get(e.zero);
        o.value = get(e.value);
        o.extra = get(e.extra);
    }
    return uint32_t(n);
}

int64_t audio_trace_dump_wav(int, const char *, int64_t, uint64_t) { return -1; }

}  // extern "C"
