// Overlay capture, data shards and background compilation: a capture
// snapshot on request, the data-shard switch with its statistics, the
// automatic capture's and the compiler's status, and a compile run asked
// of the active code provider.
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "core/data_shards.h"
#include "debug/command_keys.h"
#include "debug/debug_json.h"
#include "debug/debug_server_io.h"
#include "debug/overlay_commands.h"
#include "overlays/autocompile.h"
#include "overlays/overlay_capture.h"

namespace {

// Sizes of the stack buffers that the statistics writers fill; each writer is given its buffer's
// size as the limit.
constexpr size_t kShardStats = 1024;
constexpr size_t kCompileStatus = 4096;
// Automatic capture counts as wedged when enabled and its last sample is
// older than this.
constexpr uint64_t kWedgedMs = 30000;

}  // namespace

extern "C" {

// The snapshot is written before the count is read, and the reply is ok whether or not anything
// was written.
void cmd_overlay_capture_dump(int id, const char *) {
    overlay_capture_write_json();  // nothing while capture is inactive
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"capture_entries\":%d}\n", id, overlay_capture_count());
}

void cmd_data_shards(int id, const char *request) {
    // With the key absent, enable is -1 and the command only reports. Values other than 0 and 1
    // also leave the switch as it is.
    const int enable = json_get_int(request, "enable", -1);
    if (enable == 0 || enable == 1) ds_set_enabled(enable);
    char stats[kShardStats] = "";
    ds_stats_json(stats, sizeof stats);
    // The statistics are spliced in as bare members of the reply object, so they need a comma
    // before them, and none when the text is empty.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, stats[0] ? "," : "", stats);
}

// Collects the status through several separate calls, so the figures are not one atomic snapshot.
// Every out variable starts at zero.
void cmd_autocompile_status(int id, const char *) {
    int enabled = 0;
    uint32_t triggers = 0, backoff = 0, futile = 0;
    uint64_t pressure = 0;
    overlay_autocapture_get_status(&enabled, &triggers, &pressure);
    overlay_autocapture_get_futility(&backoff, &futile);
    const uint64_t insns_pressure = overlay_autocapture_last_insns_delta();
    const uint64_t since = overlay_autocapture_ms_since_sample();
    int active = 0, write_state = 0, job_pending = 0, provider_pending = 0;
    uint32_t job_attempts = 0, provider_attempts = 0;
    overlay_autocapture_get_gates(&active, &write_state, &job_pending, &job_attempts, &provider_pending,
                                  &provider_attempts);
    char compile[kCompileStatus] = "";
    autocompile_status_json(compile, sizeof compile);
    // "wedged" needs automatic capture enabled and a sample age strictly above kWedgedMs: an age
    // of 30000 gives 0, 30001 gives 1, and a disabled capture gives 0 at any age. Unlike the shard
    // statistics, the compiler's status is a complete JSON value after its key, so an empty text
    // has to become "{}" to keep the reply valid.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"autocapture_enabled\":%d,\"triggers\":%u,\"futile_skips\":%u,\"backoff_mult\":%u,"
        "\"last_pressure\":%" PRIu64 ",\"last_insns_pressure\":%" PRIu64
        ",\"autocapture\":{\"wedged\":%d,\"gate\":\"%s\",\"ms_since_sample\":%" PRIu64
        ",\"capture_active\":%d,\"write_state\":%d,\"write_job_pending\":%d,\"write_job_attempts\":%u,"
        "\"provider_pending\":%d,\"provider_attempts\":%u},\"compile\":%s}\n",
        id, enabled, triggers, futile, backoff, pressure, insns_pressure, enabled && since > kWedgedMs ? 1 : 0,
        overlay_autocapture_gate_name(), since, active, write_state, job_pending, job_attempts, provider_pending,
        provider_attempts, compile[0] ? compile : "{}");
}

void cmd_autocompile_run(int id, const char *) {
    const CodeProvider *provider = code_provider_active();
    // A provider may have no request function; "started" is then 0, the same as when the request
    // returns false. A 1 says only that the request was accepted, not that a compilation has
    // finished.
    const int started = provider->request ? (provider->request() ? 1 : 0) : 0;
    char backend[96];
    // The name may be null, and it is escaped because it goes inside a quoted JSON string.
    json_escape_string(backend, sizeof backend, provider->name ? provider->name : "");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"started\":%d,\"backend\":\"%s\"}\n", id, started, backend);
}

}  // extern "C"
