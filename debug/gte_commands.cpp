// The GTE's debug commands: its registers (gte_state), the four trace-ring
// dumps, the precise-geometry switches (pgxp) and the geometry- and
// texture-correction counters (geom_correction). Only pgxp changes
// anything: the correction switches, which stay until changed again.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "debug/command_keys.h"
#include "debug/gpu_commands.h"
#include "debug/ring_window.h"
#include "devices/gte.h"
#include "devices/gte_ws.h"
#include "devices/pgxp.h"
#include "gpu/gpu_vram_dirty.h"

namespace {

// The shape shared by the ring writers: they get a buffer and its size, and the result is taken as
// the length of the text written. No record count is passed, so a caller's count acts only through
// the buffer size it leads to.
typedef int (*GteRingDump)(char *out, size_t size);

// The ring's records as JSON text between the brackets of `list`: the
// text buffer is count x entry_bytes + 256, the reply that much and 256
// more.
void ring_dump_reply(int id, const char *total_key, uint32_t total, const char *list, int count,
                     size_t entry_bytes, GteRingDump dump, const int *offset) {
    // For 64 records of 720 bytes this is 46,336 bytes, and the reply buffer is 46,592; the extra
    // 256 hold the header fields and closing brackets.
    const size_t text_size = size_t(count) * entry_bytes + 256;
    std::unique_ptr<char, void (*)(void *)> text(static_cast<char *>(std::malloc(text_size)), std::free);
    ReplyBuffer reply;
    if (!text || !reply.open(text_size + 256)) {
        command_reply_error(id, "oom");
        return;
    }
    int n = dump(text.get(), text_size);
    // A negative length, or one that would not fit the buffer, is treated as no text at all. This
    // also keeps the terminator below inside the buffer.
    if (n < 0 || size_t(n) >= text_size) n = 0;
    text.get()[n] = '\0';
    // The dump's text is a list of objects; its count is what it holds.
    uint32_t emitted = 0;
    int depth = 0;
    for (int i = 0; i < n; ++i) {
        // depth rises at every opening brace, but only those met at depth 0 are counted, so nested
        // objects do not add to the total: {"a":{}},{} counts as 2. The scan knows nothing of
        // strings, so the writers must not put braces inside them.
        if (text.get()[i] == '{' && depth++ == 0) ++emitted;
        if (text.get()[i] == '}') --depth;
    }
    const char *body = text.get();
    size_t len = size_t(n);
    // The reply's format supplies its own brackets, so leaving these in would nest the list in a
    // second array. A bare "[]" becomes an empty body.
    if (len >= 2 && body[0] == '[' && body[len - 1] == ']') {  // a bracketed list: its inside
        ++body;
        len -= 2;
    }
    // A null total_key is how a caller leaves the total out of its reply.
    if (total_key) reply.put("{\"id\":%d,\"ok\":true,\"%s\":%u,\"emitted\":%u,", id, total_key, total, emitted);
    else reply.put("{\"id\":%d,\"ok\":true,\"emitted\":%u,", id, emitted);
    if (offset) reply.put("\"offset\":%d,", *offset);
    // The explicit length is needed because body has no terminator at its new end: after the
    // trimming, the old closing bracket still follows it.
    reply.put("\"%s\":[%.*s]}", list, int(len), body);
    debug_server_send_line(reply.text());
}

// After "key": spaces, quotes and colons skipped; a number from there when
// it starts with a digit, "-" or ".".
bool tolerance_key(const char *request, double *out) {
    // Searches for the name with its quotes, so a longer key that merely contains the word does
    // not match.
    const char *p = std::strstr(request, "\"tolerance\"");
    if (!p) return false;
    p += std::strlen("\"tolerance\"");
    while (*p == ' ' || *p == '"' || *p == ':') ++p;
    // strtod returns 0 when it finds no number, which would look like a requested tolerance of 0.
    // Such text is refused here and *out stays as it was. A quoted value works too: in
    // "tolerance":"0.5" the skipping above stops at the 0. The cast is there because isdigit is
    // undefined for negative char values.
    if (!(std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '.')) return false;
    *out = std::strtod(p, nullptr);
    return true;
}

}  // namespace

extern "C" {

void cmd_gte_state(int id, const char *) {
    const CPUState *cpu = debug_cpu_ptr;
    // Without a CPU state there are no registers to read, so an error line is sent instead.
    if (!cpu) {
        command_reply_error(id, "no cpu");
        return;
    }
    char buf[2048];
    size_t pos = 0;
    reply_text_put(buf, sizeof buf, &pos, "{\"id\":%d,\"ok\":true,\"gte_exec\":%u,\"gte_ctrl\":", id,
                   gte_get_exec_count());
    // Control and data registers are two banks of 32 words, each appended as its own array
    // straight from the CPU state.
    append_word_array(buf, sizeof buf, &pos, cpu->gte_ctrl, 32);
    reply_text_put(buf, sizeof buf, &pos, ",\"gte_data\":");
    append_word_array(buf, sizeof buf, &pos, cpu->gte_data, 32);
    reply_text_put(buf, sizeof buf, &pos, "}");
    debug_server_send_line(buf);
}

void cmd_gte_ring_dump(int id, const char *request) {
    const int count = command_clamp(json_get_int(request, "count", 64), 1, 512);
    // At the limit of 512 records the text buffer is 368,896 bytes.
    ring_dump_reply(id, "total", gte_rtp_ring_total(), "entries", count, 720, gte_rtp_ring_dump_json, nullptr);
}

void cmd_gte_intpl_dump(int id, const char *request) {
    const int count = command_clamp(json_get_int(request, "count", 64), 1, 512);
    int offset = json_get_int(request, "offset", 0);
    if (offset < 0) offset = 0;
    ring_dump_reply(id, "total", gte_intpl_ring_total(), "entries", count, 420, gte_intpl_ring_dump_json, &offset);
}

void cmd_gte_latch_dump(int id, const char *request) {
    // The limit here is 256, half that of the other rings.
    const int count = command_clamp(json_get_int(request, "count", 64), 1, 256);
    ring_dump_reply(id, "latch_total", gte_latch_total(), "entries", count, 720, gte_latch_dump_json, nullptr);
}

void cmd_gte_frame_stats(int id, const char *request) {
    const int frames = command_clamp(json_get_int(request, "frames", 120), 1, 512);
    // Has no running total, hence the null key. The default of 120 frames gives a text buffer of
    // 11,776 bytes.
    ring_dump_reply(id, nullptr, 0, "frames", frames, 96, gte_fstat_dump_json, nullptr);
}

void cmd_pgxp(int id, const char *request) {
    // -1 stands for a key that was not given and leaves that setting alone, so a request without
    // any keys simply reports the current state.
    const int geometry = json_get_int(request, "geometry", -1);
    const int texture = json_get_int(request, "texture", -1);
    const int cpu_mode = json_get_int(request, "cpu_mode", -1);
    // The geometry switch is set before the texture one. With geometry alone in the request, the
    // texture setting is applied again at its current value; with texture alone, only that setter
    // runs.
    if (geometry >= 0) {
        gte_geometry_correction_set(geometry != 0);
        // Set again so precise tracking follows both switches.
        gpu_texture_correction_set(texture >= 0 ? texture != 0 : gpu_texture_correction_enabled());
    } else if (texture >= 0) {
        gpu_texture_correction_set(texture != 0);
    }
    if (cpu_mode >= 0) pgxp_set_cpu_mode(cpu_mode != 0);
    double tolerance = 0;
    if (tolerance_key(request, &tolerance)) pgxp_set_tolerance(float(tolerance));
    // Read back after the changes above, so the reply shows the values now in force and not the
    // ones asked for.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"cpu_mode\":%d,\"tolerance\":%.3f,"
                          "\"suppress\":%d,\"active\":%d}",
                          id, pgxp_enabled(), pgxp_cpu_mode(), double(pgxp_tolerance()), pgxp_test_suppress_depth(),
                          pgxp_test_active());
}

// Read-only: gathers three sets of counters and sends them as one line.
void cmd_geom_correction(int id, const char *) {
    uint32_t lookups = 0, hits = 0, miss_unrecorded = 0, miss_ambiguous = 0;
    gte_geometry_correction_stats(&lookups, &hits, &miss_unrecorded, &miss_ambiguous);
    uint64_t considered = 0, corrected = 0, off = 0, no_source = 0, no_depth = 0;
    gpu_texture_correction_stats(&considered, &corrected, &off, &no_source, &no_depth);
    PgxpStats p{};
    pgxp_get_stats(&p);
    auto u = [](uint64_t v) { return (unsigned long long)v; };
    // Several reply keys differ from the counters behind them, so the arguments must be matched by
    // position. In "texcorr", attempts, armed and no_correction are considered, corrected and off.
    // In "pgxp", dataflow_hit is shadow_hits, fallback_hit is cache_hits, native is fallbacks,
    // value_mismatch is shadow_unusable, trunc_reject is position_mismatches, w_valid is
    // depth_hits, produced is sxy_pushes and swc2_stores is gte_stores.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"geometry_correction\":%d,\"geometry_vertex_hits\":%u,"
        "\"perspective_triangles\":%u,\"texcorr\":{\"attempts\":%llu,\"armed\":%llu,\"no_correction\":%llu,"
        "\"no_source\":%llu,\"no_depth\":%llu},\"lookups\":%u,\"miss_unrecorded\":%u,\"miss_ambiguous\":%u,"
        "\"pgxp\":{\"enabled\":%d,\"cpu_mode\":%d,\"tolerance\":%.3f,\"lookups\":%llu,\"dataflow_hit\":%llu,"
        "\"fallback_hit\":%llu,\"native\":%llu,\"value_mismatch\":%llu,\"trunc_reject\":%llu,"
        "\"tolerance_reject\":%llu,\"w_valid\":%llu,\"produced\":%llu,\"swc2_stores\":%llu}}",
        id, gte_geometry_correction_enabled(), hits, gpu_texture_correction_hits(), u(considered), u(corrected),
        u(off), u(no_source), u(no_depth), lookups, miss_unrecorded, miss_ambiguous, pgxp_enabled(), pgxp_cpu_mode(),
        double(pgxp_tolerance()), u(p.lookups), u(p.shadow_hits), u(p.cache_hits), u(p.fallbacks),
        u(p.shadow_unusable), u(p.position_mismatches), u(p.tolerance_rejects), u(p.depth_hits), u(p.sxy_pushes),
        u(p.gte_stores));
}

}  // extern "C"
