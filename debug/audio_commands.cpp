// The audio path's diagnostics: the audio trace's taps and counters with
// the host output's figures, its event ring, and a tap written as a WAV
// file. The trace's counters are also written by the host audio thread and
// read here without a lock, so one reply may mix nearby moments.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "debug/command_keys.h"
#include "debug/debug_json.h"
#include "debug/debug_server_io.h"
#include "debug/reply_text.h"
#include "debug/sound_commands.h"
#include "devices/audio_trace.h"
#include "host/audio_output.h"

namespace {

// A request's count is clamped to 1 through kEventsMax, so the buffer sizes computed from it in
// cmd_audio_events are bounded and nonzero.
constexpr int kEventsDefault = 256, kEventsMax = 8192;
// kEventRoom is both the size of the buffer one event is formatted in and its share of the reply,
// so raising one raises the other. At the default count the list buffer takes 256 * 192 + 256 =
// 49408 bytes.
constexpr size_t kEventRoom = 192, kEventsSpare = 256;
constexpr size_t kPathMax = 511;
constexpr size_t kStatsReply = 2048;

// The event buffers come from malloc, so the unique_ptrs must release them with free; the default
// deleter would call delete on memory that new did not allocate.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// The names are indexed by the kind number, so their order must follow the numbering of the trace.
// The parameter is unsigned, which makes the single upper bound enough: 10 gives SINK_DROP, and 11
// or more gives "?".
const char *audio_event_kind(unsigned kind) {
    static const char *const kNames[] = {"?",      "REG",     "RENDER", "SKIP", "UNDERRUN",  "MUTE",
                                         "UNMUTE", "CD_PUSH", "DMA",    "XA_ZERO", "SINK_DROP"};
    return kind <= 10 ? kNames[kind] : "?";
}

// A 64-bit key, quoted (base detected) or bare; fallback when absent.
bool key_i64(const char *request, const char *key, long long *out) {
    char text[32];
    // Base 0 takes the base from the prefix: "0x10" is 16, "010" is 8 and "10" is 10.
    if (!json_get_str(request, key, text, sizeof text)) return false;
    *out = std::strtoll(text, nullptr, 0);
    return true;
}

// The unsigned twin of key_i64. It needs strtoull because strtoll would clamp values above 2^63 -
// 1.
bool key_u64(const char *request, const char *key, unsigned long long *out) {
    char text[32];
    if (!json_get_str(request, key, text, sizeof text)) return false;
    *out = std::strtoull(text, nullptr, 0);
    return true;
}

}  // namespace

extern "C" {

// Builds one JSON object in pieces, with pos carrying the write position from call to call; the
// taps array, the trace totals and the nested "out" object must therefore be put in this order for
// the brackets to close.
void cmd_audio_stats(int id, const char *) {
    // The position in this table is the tap number used for the arrays of the statistics and for
    // audio_trace_tap_rate, and it is also what the "tap" key of cmd_audio_wav selects: 0 is
    // spu_out, 2 is host.
    static const char *const kTapNames[] = {"spu_out", "cd_in", "host"};
    AudioTraceStats s{};
    audio_trace_get_stats(&s);
    char out[kStatsReply];
    size_t pos = 0;
    reply_text_put(out, sizeof out, &pos, "{\"id\":%d,\"ok\":true,\"taps\":[", id);
    for (int t = 0; t < 3; ++t)
        reply_text_put(out, sizeof out, &pos,
                       "%s{\"name\":\"%s\",\"frames\":%" PRIu64 ",\"nonzero\":%" PRIu64 ",\"audible\":%" PRIu64
                       ",\"peak\":%d,\"rate\":%u}",
                       t ? "," : "", kTapNames[t], s.frames[t], s.frames_with_sound[t], s.loud_frames[t], s.peak[t],
                       audio_trace_tap_rate(t));
    reply_text_put(out, sizeof out, &pos,
                   "],\"pump_calls\":%" PRIu64 ",\"pump_skips\":%" PRIu64 ",\"underruns\":%" PRIu64
                   ",\"queue_hiwater\":%d,\"queue_lowater\":%d,\"mutes\":%" PRIu64 ",\"unmutes\":%" PRIu64
                   ",\"events_total\":%" PRIu64,
                   s.pump_calls, s.pump_skips, s.underruns, s.queue_high, s.queue_low, s.mutes, s.unmutes, s.events);
    double fill = 0, target = 0, correction = 0;
    uint64_t underruns = 0, drops = 0;
    int legacy = 0, rate = 0;
    // These figures come from the host output, not from the trace, so "underruns" inside "out" is
    // a separate count from the top-level one. The variables start at zero so that the reply has
    // defined values whatever the call fills in.
    const int active = psx_audio_out_stats(&fill, &target, &underruns, &drops, &correction, &legacy, &rate);
    reply_text_put(out, sizeof out, &pos,
                   ",\"out\":{\"active\":%d,\"mode\":\"%s\",\"host_rate\":%d,\"fill_ms\":%.1f,\"target_ms\":%.1f,"
                   "\"underruns\":%" PRIu64 ",\"overflow_drops\":%" PRIu64 ",\"correction\":%.5f}}",
                   active, legacy ? "legacy-push" : "bridge-pull", rate, fill, target, underruns, drops, correction);
    debug_server_send_line(out);
}

// Copies the events into a heap array, formats them one at a time into a second buffer and sends
// that as the list. Both buffers belong to unique_ptrs, so the early return releases whichever of
// them was allocated.
void cmd_audio_events(int id, const char *request) {
    const int count = command_clamp(json_get_int(request, "count", kEventsDefault), 1, kEventsMax);
    std::unique_ptr<AudioTraceEvent, FreeDeleter> events(
        static_cast<AudioTraceEvent *>(std::malloc(sizeof(AudioTraceEvent) * size_t(count))));
    const size_t size = size_t(count) * kEventRoom + kEventsSpare;
    std::unique_ptr<char, FreeDeleter> text(static_cast<char *>(std::malloc(size)));
    if (!events || !text) return sound_reply_err(id, "alloc");
    // Read before the copy, so an event recorded between the two calls can be listed without being
    // part of this total.
    const uint64_t total = audio_trace_events_total();
    const uint32_t got = audio_trace_events_get(events.get(), uint32_t(count));
    char *list = text.get();
    size_t pos = 0;
    uint32_t listed = 0;
    for (uint32_t i = 0; i < got; ++i) {
        const AudioTraceEvent &e = events.get()[i];
        char one[kEventRoom];
        // The leading comma depends on listed, not on i, so an event that is left out leaves no
        // stray comma behind.
        const int n = std::snprintf(one, sizeof one,
                                    "%s{\"seq\":%" PRIu64 ",\"smp\":%" PRIu64
                                    ",\"frame\":%u,\"kind\":\"%s\",\"a\":\"0x%X\",\"b\":\"0x%X\"}",
                                    listed ? "," : "", e.seq, e.tap0_frames, e.frame, audio_event_kind(e.kind),
                                    uint32_t(e.value), e.extra);
        // snprintf returns the length it wanted to write, so a value of kEventRoom or more means
        // the text was cut. Such an event is dropped whole, because half an object would break the
        // JSON of the entire reply.
        if (n <= 0 || size_t(n) >= sizeof one || pos + size_t(n) + 1 >= size) continue;  // left out
        reply_text_put(list, size, &pos, "%s", one);
        ++listed;
    }
    // "count" is the number of events actually listed, which can be lower than the number copied.
    // With none listed, the malloc'd buffer was never written, so an empty string is sent in its
    // place.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%" PRIu64 ",\"count\":%u,\"events\":[%s]}", id, total,
                          listed, pos ? list : "");
}

void cmd_audio_wav(int id, const char *request) {
    char path[kPathMax + 1];
    if (!json_get_str(request, "path", path, sizeof path)) return sound_reply_err(id, "missing path");
    const int tap = json_get_int(request, "tap", 0);
    // These defaults reach audio_trace_dump_wav unchanged when the keys are absent, as the two
    // readers leave them alone then.
    long long start = -1;
    unsigned long long count = 0;
    key_i64(request, "start", &start);
    key_u64(request, "count", &count);
    const int64_t frames = audio_trace_dump_wav(tap, path, int64_t(start), uint64_t(count));
    // Only a negative result is a failure; a dump of 0 frames is still answered as ok with
    // "frames":0.
    if (frames < 0) return sound_reply_err(id, "dump failed (bad tap/path or empty ring)");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"tap\":%d,\"frames\":%" PRId64 ",\"rate\":%u,\"tap_total\":%" PRIu64
                          "}",
                          id, tap, frames, audio_trace_tap_rate(tap), audio_trace_tap_total(tap));
}

}  // extern "C"
