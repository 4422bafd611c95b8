// The runtime event ring (its file, its newest records, its clearing) and
// the host frame's load transitions, printed in pieces: the opening, one
// line per edge and the closing, which together are one JSON value.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "debug/command_keys.h"
#include "debug/debug_json.h"
#include "debug/debug_server_io.h"
#include "debug/event_ring.h"
#include "debug/overlay_commands.h"
#include "host/load_transitions.h"

namespace {

constexpr int kTailDefault = 64, kTailMax = 4000;
constexpr size_t kTailRoomPerEvent = 256, kDumpReserve = 600;
constexpr int kEdgesDefault = 128;
constexpr size_t kEventPathMax = 255;

}  // namespace

extern "C" {

void cmd_load_transitions(int id, const char *request) {
    const int count = command_clamp(json_get_int(request, "count", kEdgesDefault), 1, int(LOAD_TRANSITION_ENTRIES));
    const uint64_t total = load_transition_total();
    const uint64_t n = uint64_t(count) < total ? uint64_t(count) : total;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%" PRIu64 ",\"edges\":[", id, total);
    bool first = true;
    for (uint64_t seq = total - n; seq < total; ++seq) {
        LoadTransitionEntry e{};
        if (!load_transition_get(seq, &e)) continue;
        debug_server_send_fmt("%s{\"seq\":%" PRIu64 ",\"frame\":%u,\"host_ms\":%u,\"read\":%u,\"load\":%u,"
                              "\"turbo\":%u,\"load_run\":%u}",
                              first ? "" : ",", seq, e.frame, e.ticks_ms, unsigned(e.reading), unsigned(e.loading),
                              unsigned(e.turbo), unsigned(e.load_run));
        first = false;
    }
    debug_server_send_fmt("]}\n");
}

void cmd_event_ring_dump(int id, const char *request) {
    char path[kEventPathMax + 1];
    if (!json_get_str(request, "path", path, sizeof path) || !path[0])
        std::snprintf(path, sizeof path, "event_ring.json");
    const int entries = event_ring_dump_file(path);
    if (entries < 0) return command_reply_error(id, "event_ring file open failed");
    char file[kEventPathMax * 6 + 1];
    json_escape_string(file, sizeof file, path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}\n", id, file, entries);
}

void cmd_event_ring_tail(int id, const char *request) {
    const int n = command_clamp(json_get_int(request, "n", kTailDefault), 1, kTailMax);
    // The dump keeps 600 characters to spare after its last record: without
    // them added, a tail of one or two would list nothing.
    const size_t size = size_t(n + 2) * kTailRoomPerEvent + kDumpReserve;
    char *ring = static_cast<char *>(std::malloc(size));
    if (!ring) return command_reply_error(id, "alloc failed");
    if (event_ring_dump_json(ring, int(size), n) <= 0) std::snprintf(ring, size, "{}");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"ring\":%s}", id, ring);
    std::free(ring);
}

void cmd_event_ring_clear(int id, const char *) {
    event_ring_clear();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"cleared\":true}\n", id);
}

}  // extern "C"
