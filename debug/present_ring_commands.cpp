// The debug commands over the presentation and timing rings: the latency
// ring's summary and frames, the host's present ring, OpenGL's present and
// coherence rings, the dispatch tail and the starvation ring. Each covers
// the newest sequence numbers asked for, skips what its ring no longer
// holds and lists only entries that fit whole.
#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/fntrace.h"
#include "core/starvation_ring.h"
#include "debug/command_keys.h"
#include "debug/gpu_commands.h"
#include "debug/latency_ring.h"
#include "debug/ring_window.h"
#include "host/present_ring.h"
#include "renderers/gl_renderer_debug.h"

namespace {

// Bytes allowed for one row when a listing's buffer is sized from its entry count. The two present
// listings share it, so 300 rows get 33600 bytes plus 96 for the text around them.
constexpr size_t kPresentEntryBytes = 112;
constexpr size_t kCohEntryBytes = 64;
// A dispatch entry with 20-digit seq and cycle takes 116 characters with its comma, so 130 leaves
// room for each one.
constexpr size_t kDispEntryBytes = 130;
constexpr int kLatencySummaryBytes = 2048, kLatencyFramesBytes = 16384;
// At eight bytes a sequence number the static selection takes 16 KiB. It is shared by every call
// of cmd_starv_ring, so that handler must not run twice at once.
constexpr uint32_t kStarvSelection = 2048;

// The starvation listing's selection, newest first.
uint64_t s_starv_selected[kStarvSelection];

// uint64_t is unsigned long on some platforms, while %llu needs unsigned long long; the cast makes
// the formats right on both.
unsigned long long u(uint64_t v) { return (unsigned long long)v; }

// The bound is written out here, so a new name needs the 4 raised with it; until then its kind
// prints "?".
const char *present_path_name(uint8_t kind) {
    static const char *const names[] = {"blank", "native43", "wide", "canonical"};
    return kind < 4 ? names[kind] : "?";
}

const char *gl_present_path_name(uint8_t kind) {
    static const char *const names[] = {"vram", "wide", "cpu", "blank", "interp"};
    return kind < 5 ? names[kind] : "?";
}

// Slot 0 is itself "?", so named kinds start at 1. The bound follows the array, so appending a
// name is enough.
const char *coh_kind_name(uint8_t kind) {
    static const char *const names[] = {"?",     "flush", "fill",    "copy_src", "copy", "draw",
                                        "pack",  "ensure", "present", "upload",   "peek", "diff"};
    return kind < sizeof names / sizeof names[0] ? names[kind] : "?";
}

// The "n" of a ring listing: default, at least 1, at most `most`.
int ring_n(const char *request, int fallback, int most) {
    // The fallback is clamped too. With at least one row, size_t(n) * kPresentEntryBytes minus a
    // small margin cannot wrap below zero; "n":0 becomes 1, and 9000 asked of cmd_gl_coh_ring
    // becomes 8192.
    return command_clamp(json_get_int(request, "n", fallback), 1, most);
}

}  // namespace

extern "C" {

void cmd_latency(int id, const char *request) {
    const int window = json_get_int(request, "window", 240);
    const bool raw = json_get_int(request, "raw", 0) != 0;
    const int count = json_get_int(request, "count", 120);
    std::unique_ptr<char, void (*)(void *)> summary(static_cast<char *>(std::malloc(kLatencySummaryBytes)), std::free);
    // Without raw a single byte is allocated, so a null pointer means a failed allocation in both
    // cases.
    std::unique_ptr<char, void (*)(void *)> frames(
        static_cast<char *>(raw ? std::malloc(kLatencyFramesBytes) : std::malloc(1)), std::free);
    ReplyBuffer reply;
    if (!summary || !frames || !reply.open(size_t(kLatencySummaryBytes) + (raw ? kLatencyFramesBytes : 0) + 128)) {
        command_reply_error(id, "oom");
        return;
    }
    // The summary goes into the reply unquoted, as a JSON value. A failed call leaves an empty
    // string here, which the reply turns into null so that it still parses.
    if (latency_ring_summary_json(summary.get(), kLatencySummaryBytes, window) <= 0) {
        summary.get()[0] = '\0';
    }
    reply.put("{\"id\":%d,\"ok\":true,\"summary\":%s", id, summary.get()[0] ? summary.get() : "null");
    if (raw) {
        if (latency_ring_dump_json(frames.get(), kLatencyFramesBytes, count) <= 0) frames.get()[0] = '\0';
        reply.put(",\"frames\":%s", frames.get()[0] ? frames.get() : "[]");
    }
    reply.put("}");
    debug_server_send_line(reply.text());
}

// Takes the total once and walks upward from total - n: with 1000 recorded and n 300, sequences
// 700 to 999. Records added during the walk are not listed, and if the text budget runs out it is
// the newest rows that are missing.
void cmd_present_ring(int id, const char *request) {
    const int n = ring_n(request, 300, int(kPresentRingEntries));
    const uint64_t total = present_ring_total();
    ReplyBuffer reply;
    if (!reply.open(size_t(n) * kPresentEntryBytes + 96)) {
        command_reply_error(id, "alloc failed");
        return;
    }
    reply.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id, u(total));
    // The buffer is n * 112 + 96 bytes, so stopping here leaves 128 bytes for a last row and the
    // closing text.
    const size_t stop_at = size_t(n) * kPresentEntryBytes - 32;
    bool first = true;
    for (uint64_t s = total > uint64_t(n) ? total - uint64_t(n) : 0; s < total && reply.pos() < stop_at; ++s) {
        PresentRingEntry e{};
        // A gap does not end the walk, because later sequences may still be held.
        if (!present_ring_get(s, &e)) continue;
        // Readers find values by position, so the order must stay. The ninth column is a constant
        // 0 that holds its place.
        if (!reply.entry(8, "%s[%llu,%u,\"%s\",%u,%u,%u,%u,%u,0,%d,%u,%u,%u]", first ? "" : ",", u(s), e.frame,
                         present_path_name(e.kind), e.out_w, e.display_w, e.out_h, e.ws_game_mode, e.ws_native_43,
                         e.frames_since_tag, e.nw_extra, e.gte_verts, e.ovh_prims))
            break;
        // Cleared only after a row went in, since skipped sequences make the loop counter useless
        // for placing commas.
        first = false;
    }
    reply.put("]}");
    debug_server_send_line(reply.text());
}

void cmd_gl_present_ring(int id, const char *request) {
    const int n = ring_n(request, 300, 4096);
    const uint64_t total = gl_renderer_pres_total();
    ReplyBuffer reply;
    if (!reply.open(size_t(n) * kPresentEntryBytes + 96)) {
        command_reply_error(id, "alloc failed");
        return;
    }
    // now_ms is the milliseconds since SDL was initialised, read as the reply is built.
    reply.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"now_ms\":%llu,\"events\":[", id, u(total),
              u(uint64_t(SDL_GetTicks())));
    const size_t stop_at = size_t(n) * kPresentEntryBytes - 64;
    bool first = true;
    for (uint64_t s = total > uint64_t(n) ? total - uint64_t(n) : 0; s < total && reply.pos() < stop_at; ++s) {
        GlPresentProbeEntry e{};
        if (!gl_renderer_pres_get(s, &e)) continue;
        if (!reply.entry(8, "%s[%llu,%u,\"%s\",%u,[%d,%d,%d,%d],[%d,%d,%d,%d],[%u,%u,%u],%u,[%u,%u,%u,%u]]",
                         first ? "" : ",", u(s), e.frame, gl_present_path_name(e.kind), e.ms, e.sx, e.sy, e.sw, e.sh,
                         e.tx, e.ty, e.tw, e.th, e.target_rgb[0], e.target_rgb[1], e.target_rgb[2], e.gl_error,
                         e.source_rgb[0], e.source_rgb[1], e.source_rgb[2], e.source_valid))
            break;
        first = false;
    }
    reply.put("]}");
    debug_server_send_line(reply.text());
}

// frame_min filters inside the newest n sequences and does not reach further back: with a total of
// 5000 and n 200 only 4800 to 4999 are looked at, so fewer than n rows may come out. A negative
// value turns the filter off.
void cmd_gl_coh_ring(int id, const char *request) {
    const int n = ring_n(request, 200, 8192);
    const int frame_min = json_get_int(request, "frame_min", -1);
    const uint64_t total = gl_renderer_coh_total();
    const size_t size = (size_t(n) + 1) * kCohEntryBytes;
    ReplyBuffer reply;
    if (!reply.open(size)) {
        command_reply_error(id, "alloc failed");
        return;
    }
    reply.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id, u(total));
    bool first = true;
    for (uint64_t s = total > uint64_t(n) ? total - uint64_t(n) : 0; s < total; ++s) {
        GlCoherenceEntry e{};
        if (!gl_renderer_coh_get(s, &e)) continue;
        if (frame_min >= 0 && e.frame < uint32_t(frame_min)) continue;
        // The int16_t casts show coordinates as signed: 0xFFF0 prints as -16.
        if (!reply.entry(128, "%s[%llu,%u,\"%s\",%d,%d,%d,%d]", first ? "" : ",", u(s), e.frame, coh_kind_name(e.kind),
                         int16_t(e.x0), int16_t(e.y0), int16_t(e.x1), int16_t(e.y1)))
            break;
        first = false;
    }
    reply.put("]}");
    debug_server_send_line(reply.text());
}

void cmd_disp_ring(int id, const char *request) {
    const uint64_t count = uint64_t(command_clamp(json_get_int(request, "count", 64), 1, int(FNTRACE_DISP_TAIL)));
    const uint64_t total = g_disp_tail_seq;
    uint64_t k = count < total ? count : total;
    if (k > FNTRACE_DISP_TAIL) k = FNTRACE_DISP_TAIL;
    ReplyBuffer reply;
    if (!reply.open(size_t(k) * kDispEntryBytes + 256)) {
        command_reply_error(id, "oom");
        return;
    }
    reply.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, u(total));
    for (uint64_t s = total - k; s < total; ++s) {
        // The mask equals a modulo only while FNTRACE_DISP_TAIL is a power of two. The slot's
        // sequence is not checked; k being no larger than the ring keeps the walk off overwritten
        // slots.
        const FntraceDispatchTail &t = g_disp_tail[s & (FNTRACE_DISP_TAIL - 1)];
        if (!reply.entry(8, "%s{\"seq\":%llu,\"cycle\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\"}",
                         s == total - k ? "" : ",", u(s), u(t.cycle), t.target, t.ra, t.sp))
            break;
    }
    reply.put("]}");
    debug_server_send_line(reply.text());
}

// Works in two passes: sequence numbers are picked newest first, then read again in reverse, so
// the reply runs from oldest to newest.
void cmd_starv_ring(int id, const char *request) {
    const uint32_t count = uint32_t(command_clamp(json_get_int(request, "count", 128), 1, int(kStarvSelection)));
    const int kind = json_get_int(request, "kind", -1);
    const uint64_t total = starvation_ring_total();
    // Newest first, as long as the ring holds them.
    uint32_t selected = 0;
    // s stays one above the sequence it reads, so the unsigned counter can stop at 0 without
    // wrapping.
    for (uint64_t s = total; s > 0 && selected < count; --s) {
        StarvationRecord r{};
        // Going downward, the first record no longer held means the older ones are gone too.
        if (!starvation_ring_get(s - 1, &r)) break;
        // A record of another kind does not count towards count, so the search goes on further
        // back.
        if (kind >= 0 && r.kind != uint32_t(kind)) continue;
        s_starv_selected[selected++] = s - 1;
    }
    ReplyBuffer reply;
    if (!reply.open(size_t(selected) * 192 + 256)) {
        command_reply_error(id, "oom");
        return;
    }
    reply.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"returned\":%u,\"entries\":[", id, u(total), selected);
    for (uint32_t i = 0; i < selected; ++i) {
        StarvationRecord r{};
        starvation_ring_get(s_starv_selected[selected - 1 - i], &r);
        // An entry needs at most 164 of its 192 bytes, so each one fits and "returned", written
        // before the loop, matches the list.
        reply.entry(8, "%s{\"seq\":%llu,\"kind\":%u,\"cyc\":%llu,\"us\":%llu,\"func\":\"0x%08X\",\"store_pc\":\"0x%08X\","
                       "\"in_exc\":%u}",
                    i ? "," : "", u(r.seq), r.kind, u(r.cycle), u(r.micros), r.func_addr, r.last_store_pc,
                    r.in_exception);
    }
    reply.put("]}");
    debug_server_send_line(reply.text());
}

}  // extern "C"
