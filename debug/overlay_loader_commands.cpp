// The native overlay loader's commands: its status, candidate tables,
// native-call ring, shadow reports and fingerprint file, and the switches
// it keeps (native execution, the block list, diff mode, interrupt
// suppression, the continuation probe) with the core's event stepping.
// The loader's own JSON is inserted unchanged; the texts echoed from it
// are escaped. Replies marked as ending a block carry their own line feed.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/interrupts.h"
#include "core/psx_runtime.h"
#include "debug/command_keys.h"
#include "debug/debug_json.h"
#include "debug/debug_server_io.h"
#include "debug/overlay_commands.h"
#include "debug/reply_text.h"
#include "overlays/overlay_diagnostics.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_messages.h"
#include "overlays/overlay_shadow.h"

namespace {

// The status text is put together in one stack buffer of this size, in several appends that share
// one write position.
constexpr size_t kStatusReply = 4096;
constexpr size_t kCandidatesBuffer = 65536;
// 2 MiB, that is 2,097,152 bytes. The ring's text sits in static storage because it is far too
// large for a stack, and the reply that wraps it goes to the heap for the same reason.
constexpr size_t kNativeRingBuffer = 2u << 20;
constexpr size_t kShadowBuffer = 262144;
constexpr size_t kShadowDetailBuffer = 8192;
constexpr size_t kBlockReply = 1200;
// Bounds both the array handed to the loader and the number of addresses echoed, so the two uses
// must stay the same constant.
constexpr int kBlockMax = 64;
// Longest path in characters; the buffers add one byte for the terminator.
constexpr size_t kPathMax = 511;

// The loader's dumps are written into these and reused by every call.
char s_candidates[kCandidatesBuffer];
char s_native_ring[kNativeRingBuffer];
char s_shadow[kShadowBuffer];
char s_shadow_detail[kShadowDetailBuffer];

// {"id":N,"ok":true,"key":<json>} with its own line feed.
void reply_inserted(int id, const char *key, const char *json) {
    // The json text goes in raw, so it must already be a complete JSON value. An empty string
    // would leave the key without a value, which is why the callers put "[]" or "{}" in its place.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%s}\n", id, key, json);
}

}  // namespace

extern "C" {

// Builds one flat JSON object from several loader queries and one interrupt query. Each append
// continues at pos, and only the last one closes the object, so a new field has to go in before
// that closing brace and must start with its own comma.
void cmd_overlay_loader_status(int id, const char *) {
    uint32_t active = 0, checked[8] = {}, last_crc = 0, file_found = 0;
    int registered = 0, regions_checked = 0, checked_n = 0;
    char cache_dir[768] = "", game_id[64] = "";
    // The 8 is the capacity of checked and has to follow the array's size. The two text buffers
    // are passed with their sizes and start out empty, so they are valid strings even if nothing
    // is written to them.
    overlay_loader_get_status(&active, &registered, &regions_checked, cache_dir, int(sizeof cache_dir), game_id,
                              int(sizeof game_id), checked, 8, &checked_n, &last_crc, &file_found);
    char cache_esc[1024], game_esc[384], msg_esc[600];
    json_escape_string(cache_esc, sizeof cache_esc, cache_dir);
    json_escape_string(game_esc, sizeof game_esc, game_id);
    // The last message is free text, so it is escaped like the folder and the game id; a quote or
    // a backslash in it would otherwise end the JSON string early.
    json_escape_string(msg_esc, sizeof msg_esc, overlay_loader_last_msg());

    char out[kStatusReply];
    size_t pos = 0;
    reply_text_put(out, sizeof out, &pos,
                   "{\"id\":%d,\"ok\":true,\"active\":%u,\"registered\":%d,\"regions_checked\":%d,"
                   "\"last_crc\":\"0x%08X\",\"file_found\":%u,\"cache_dir\":\"%s\",\"game_id\":\"%s\","
                   "\"last_msg\":\"%s\"",
                   id, active, registered, regions_checked, last_crc, file_found, cache_esc, game_esc, msg_esc);
    // The key is left out altogether when nothing was checked, so a client has to treat it as
    // optional. The count is cut to 8 before the array is read: a reported 11 would still list
    // only the 8 words that checked can hold.
    if (checked_n > 0) {
        reply_text_put(out, sizeof out, &pos, ",\"checked\":");
        append_word_array(out, sizeof out, &pos, checked, checked_n < 8 ? checked_n : 8);
    }

    int loads = 0, invalidations = 0, unregistered = 0, regions = 0, revalidations = 0;
    uint64_t dispatch_native = 0, dispatch_interp = 0, stale_blocked = 0;
    uint32_t write_pc = 0, write_addr = 0, write_size = 0;
    // The results come back through pointers in an order that differs from the reply: regions and
    // revalidations are last here, while the text prints regions first and revalidations fourth.
    // Match them by name when adding one.
    overlay_loader_get_counters(&loads, &invalidations, &unregistered, &dispatch_native, &dispatch_interp,
                                &stale_blocked, &write_pc, &write_addr, &write_size, &regions, &revalidations);
    reply_text_put(out, sizeof out, &pos,
                   ",\"regions\":%d,\"loads\":%d,\"invalidations\":%d,\"revalidations\":%d,\"unregistered_funcs\":%d,"
                   "\"dispatch_native\":%" PRIu64 ",\"dispatch_interp_fallback\":%" PRIu64
                   ",\"stale_blocked\":%" PRIu64
                   ",\"last_write_pc\":\"0x%08X\",\"last_write_addr\":\"0x%08X\",\"last_write_size\":%u",
                   regions, loads, invalidations, revalidations, unregistered, dispatch_native, dispatch_interp,
                   stale_blocked, write_pc, write_addr, write_size);

    int valid = 0, candidates = 0, loaded = 0;
    uint64_t selfmod = 0, rehashes = 0, rehash_miss = 0;
    uint32_t crc_live = 0, crc_again = 0;
    // Several reply keys differ from these local names: selfmod is sent as
    // r0_writes_since_invalid, candidates and loaded as r0_fn_lo and r0_fn_hi, rehashes as
    // reval_attempts, rehash_miss as reval_crc_miss and crc_again as last_reval_crc.
    overlay_loader_get_reload_debug(&valid, &selfmod, &candidates, &loaded, &crc_live, &rehashes, &rehash_miss,
                                    &crc_again);
    reply_text_put(out, sizeof out, &pos,
                   ",\"r0_valid\":%d,\"r0_writes_since_invalid\":%" PRIu64
                   ",\"r0_fn_lo\":%d,\"r0_fn_hi\":%d,\"r0_crc_live\":\"0x%08X\",\"reval_attempts\":%" PRIu64
                   ",\"reval_crc_miss\":%" PRIu64 ",\"last_reval_crc\":\"0x%08X\"",
                   valid, selfmod, candidates, loaded, crc_live, rehashes, rehash_miss, crc_again);
    // These values each have their own getter, called as arguments in the order of the format. A
    // 64-bit count needs PRIu64 and an int needs %d; a mismatch would garble the fields after it
    // as well.
    reply_text_put(out, sizeof out, &pos,
                   ",\"gen_fastpath\":%" PRIu64
                   ",\"range_links\":%d,\"range_index_overflow\":%d,\"lazy_manifests\":%d,"
                   "\"lazy_manifest_overflow\":%d,\"candidate_overflow\":%" PRIu64 ",\"pair_aliases\":%" PRIu64
                   ",\"segment_alias_interp\":%" PRIu64 ",\"segment_native\":%" PRIu64,
                   overlay_loader_gen_fastpath(), overlay_loader_range_link_count(),
                   overlay_loader_range_index_overflow(), overlay_loader_lazy_manifest_count(),
                   overlay_loader_lazy_manifest_overflow(), overlay_loader_candidate_overflow(),
                   overlay_loader_pair_aliases(), overlay_loader_segment_alias_interp(),
                   overlay_loader_segment_native());

    uint64_t defer = 0, delivery = 0, skip_none = 0, skip_sr = 0, skip_cooldown = 0, skip_nested = 0;
    // The interrupt counters come from the core and not from the loader. They are appended last,
    // together with the two image counts, which are cast to long to fit %ld.
    psx_interrupt_delivery_diag(&defer, &delivery, &skip_none, &skip_sr, &skip_cooldown, &skip_nested);
    reply_text_put(out, sizeof out, &pos,
                   ",\"irq_need_defer\":%" PRIu64 ",\"irq_need_delivery\":%" PRIu64 ",\"irq_skip_none\":%" PRIu64
                   ",\"irq_skip_sr\":%" PRIu64 ",\"irq_skip_cooldown\":%" PRIu64 ",\"irq_skip_nested\":%" PRIu64
                   ",\"image_warm_loaded\":%ld,\"image_warm_pending\":%ld}\n",
                   defer, delivery, skip_none, skip_sr, skip_cooldown, skip_nested,
                   long(g_overlay_image_warm_loaded), long(g_overlay_image_warm_pending));
    debug_server_send_line(out);
}

// Three dumps share one reply: without a pc the whole table, with a pc the candidates at that
// address, and with a pc and a nonzero lazy the lazy entries there. A lazy given without a pc has
// no effect.
void cmd_overlay_candidates(int id, const char *request) {
    uint32_t pc = 0;
    // The buffer outlives the call, so its first byte is cleared. Without that, a dump that writes
    // nothing would send the previous request's text again in place of "[]".
    s_candidates[0] = '\0';
    if (!command_hex_key(request, "pc", &pc))
        overlay_loader_dump_candidates(s_candidates, sizeof s_candidates);
    else if (json_get_int(request, "lazy", 0) != 0)
        overlay_loader_dump_lazy_at(pc, s_candidates, sizeof s_candidates);
    else
        overlay_loader_dump_candidates_at(pc, s_candidates, sizeof s_candidates);
    reply_inserted(id, "candidates", s_candidates[0] ? s_candidates : "[]");
}

// Answers every request with the same error, whatever the request holds; no loader state is read.
void cmd_overlay_static_entries(int id, const char *) {
    command_reply_error(id, "no static overlay dispatcher linked (GAME_OVERLAY_STATIC_C unset)");
}

void cmd_overlay_native_ring(int id, const char *) {
    s_native_ring[0] = '\0';
    overlay_loader_dump_native_ring(s_native_ring, sizeof s_native_ring);
    // The 128 extra bytes hold the text around the ring. With the longest id, 11 characters, that
    // text takes 36 characters and the terminator, so even a full ring buffer is not cut.
    const size_t size = kNativeRingBuffer + 128;
    char *out = static_cast<char *>(std::malloc(size));
    // The static dump has been refreshed by now, but without a buffer for the wrapped text only
    // this short error goes out.
    if (!out) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id);
        return;
    }
    std::snprintf(out, size, "{\"id\":%d,\"ok\":true,\"ring\":%s}", id, s_native_ring[0] ? s_native_ring : "{}");
    debug_server_send_line(out);
    std::free(out);
}

void cmd_overlay_irq_suppress_on(int id, const char *) {
    // Suppression without a rate: the second argument is 0 here, a value that
    // cmd_overlay_irq_ratelimit cannot send because it raises its number to at least 1.
    overlay_loader_set_irq_suppress(1, 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":1}\n", id);
}

void cmd_overlay_irq_suppress_off(int id, const char *) {
    uint64_t suppressed = 0;
    // The count is read before the switch is turned off, so the reply gives it as it stood before
    // this command touched the setting. The two results that are not needed are passed as null.
    overlay_loader_get_irq_suppress(nullptr, nullptr, &suppressed);
    overlay_loader_set_irq_suppress(0, 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":0,\"was_suppressed\":%" PRIu64 "}\n", id,
                          suppressed);
}

void cmd_overlay_irq_ratelimit(int id, const char *request) {
    int n = json_get_int(request, "n", 1);
    // Clamped before the cast to unsigned: n = -5 becomes 1, where the bare cast would give
    // 4294967291. A missing n is also 1.
    if (n < 1) n = 1;
    overlay_loader_set_irq_suppress(1, uint32_t(n));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":1,\"ratelimit\":%d}\n", id, n);
}

void cmd_overlay_native_event_granularity(int id, const char *request) {
    char mode[32];
    // A missing mode is an error and leaves the stepping flag alone. A mode that is present always
    // sets it, and any text other than "conservative" selects normal, so "Conservative" or a
    // misspelling switches the conservative stepping off.
    if (!json_get_str(request, "mode", mode, sizeof mode))
        return command_reply_error(id, "missing mode (conservative|normal)");
    const bool conservative = std::strcmp(mode, "conservative") == 0;  // letter case counts
    g_event_step_conservative = conservative ? 1 : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"event_granularity\":\"%s\"}\n", id,
                          conservative ? "conservative" : "normal");
}

void cmd_overlay_diff_on(int id, const char *) {
    overlay_loader_set_diff_mode(1);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"diff_mode\":1}\n", id);
}

void cmd_overlay_diff_off(int id, const char *) {
    overlay_loader_set_diff_mode(0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"diff_mode\":0}\n", id);
}

void cmd_overlay_shadow_dump(int id, const char *) {
    s_shadow[0] = '\0';
    overlay_loader_dump_shadow(s_shadow, sizeof s_shadow);
    reply_inserted(id, "shadow", s_shadow[0] ? s_shadow : "{}");
}

void cmd_overlay_shadow_detail(int id, const char *) {
    s_shadow_detail[0] = '\0';
    overlay_loader_dump_shadow_detail(s_shadow_detail, sizeof s_shadow_detail);
    reply_inserted(id, "detail", s_shadow_detail[0] ? s_shadow_detail : "{}");
}

void cmd_overlay_fp_dump(int id, const char *request) {
    char path[kPathMax + 1];
    // Without a path the file goes to a relative name, so it lands in the process's working
    // folder.
    if (!json_get_str(request, "path", path, sizeof path)) std::snprintf(path, sizeof path, "overlay_fp.json");
    const int entries = overlay_loader_write_fp_file(path);
    // The loader writes the file whole: a failed write left the old one.
    if (entries < 0) return command_reply_error(id, "cannot write fingerprint file");
    char file[kPathMax * 6 + 1];
    json_escape_string(file, sizeof file, path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}\n", id, file, entries);
}

void cmd_overlay_native_on(int id, const char *) {
    overlay_loader_set_native_exec(1);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"native_exec\":1}\n", id);
}

void cmd_overlay_native_off(int id, const char *) {
    overlay_loader_set_native_exec(0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"native_exec\":0}\n", id);
}

void cmd_overlay_native_block(int id, const char *request) {
    // Clearing comes before adding, so a request with both clear and addr replaces the whole list
    // by that one address. In the other order the new address would be wiped as well.
    if (json_get_int(request, "clear", 0) != 0) overlay_loader_native_block_clear();
    uint32_t address = 0;
    if (command_hex_key(request, "addr", &address)) overlay_loader_native_block_add(address);
    uint32_t blocked[kBlockMax];
    // The list is read back after the changes, so a request with neither key serves as a plain
    // query.
    int count = overlay_loader_native_block_list(blocked, kBlockMax);
    char out[kBlockReply];
    size_t pos = 0;
    reply_text_put(out, sizeof out, &pos, "{\"id\":%d,\"ok\":true,\"count\":%d,\"hits\":%" PRIu64 ",\"blocked\":",
                   id, count, overlay_loader_native_block_hits());
    // The count field above carries the loader's number as it is, while at most 64 addresses are
    // read from the array.
    append_word_array(out, sizeof out, &pos, blocked, count < kBlockMax ? count : kBlockMax);
    reply_text_put(out, sizeof out, &pos, "}\n");
    debug_server_send_line(out);
}

void cmd_overlay_cps_probe(int id, const char *request) {
    uint32_t address = 0;
    // The probe address is set before the results are fetched, so the reply describes the probe as
    // this request left it. Without addr the current probe is only read.
    if (command_hex_key(request, "addr", &address)) overlay_loader_cps_probe_set(address);
    uint32_t pc = 0, chosen = 0;
    uint64_t count = 0;
    int ci = 0, nranges = 0, matched = 0, outcome = 0, in_range = 0;
    // in_range is the last result here but is printed before matched and outcome, so the argument
    // order below differs on purpose of the format.
    overlay_loader_cps_probe_get(&pc, &count, &chosen, &ci, &nranges, &matched, &outcome, &in_range);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"probe_pc\":\"0x%08X\",\"count\":%" PRIu64
                          ",\"chosen_addr\":\"0x%08X\",\"ci\":%d,\"chosen_nranges\":%d,\"cands_in_range\":%d,"
                          "\"crc_matched\":%d,\"outcome\":%d}\n",
                          id, pc, count, chosen, ci, nranges, in_range, matched, outcome);
}

void cmd_overlay_rescan(int id, const char *) {
    // The rescan hands back no result, so the ok says only that the call returned; its effect
    // shows in the status command.
    overlay_loader_rescan();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

}  // extern "C"
