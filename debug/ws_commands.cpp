// The widescreen retuning commands: each reads one setting of the GPU's
// widescreen machinery, the GTE's projection, the host's presentation or
// the backdrop stretching, or changes it through its owner's setter or
// global, and reports the value in force afterwards. Nothing is saved: a
// change lasts until the next one or the end of the process.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "debug/command_keys.h"
#include "debug/debug_json.h"
#include "debug/debug_server_io.h"
#include "debug/picture_commands.h"
#include "debug/reply_text.h"
#include "devices/gte_ws.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_bg2d.h"
#include "gpu/gpu_ws_sites.h"
#include "gpu/gpu_ws_state.h"
#include "host/display_aspect.h"
#include "host/host_services.h"
#include "renderers/gl_wide.h"

namespace {

// Default for keys where a negative number has no meaning. The handlers test for >= 0, so a
// negative value sent by the client counts as absent too.
constexpr int kAbsent = -1;
constexpr size_t kUiGroupsReply = 524288;
constexpr size_t kBackdropRingReply = 65536;
constexpr int kDomeRecords = 48;
// A record takes at most 57 characters, so an entry begun below 4016 still fits with the closing
// brackets. All 48 come to 2736, which means the stop matters only if kDomeRecords or the entry
// text grows.
constexpr size_t kDomeReply = 4096, kDomeStop = 4016;

// Lets unique_ptr own memory that came from malloc, which must be released with free.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// A key that may be absent: false then (a present key that is not a
// number is absent too).
bool present_int(const char *request, const char *key, int *out) { return command_required_int(request, key, out); }

// The order of the tests matters, because -2 must be caught before the general negative case. So
// -2 gives "adaptive", -1 and -3 give "whole-row", 0 gives "off" and 5 gives "widen-cols".
const char *backdrop_margin_mode(int m) {
    if (m == -2) return "adaptive";  // follows the widescreen x-margin
    if (m < 0) return "whole-row";   // bounds open to the whole row
    return m == 0 ? "off" : "widen-cols";
}

// The JSON members a writer puts into the rest of a buffer of size bytes,
// between the id and ok keys and the closing brace.
void reply_members(int id, size_t size, int (*write)(char *, int)) {
    std::unique_ptr<char, FreeDeleter> text(static_cast<char *>(std::malloc(size)));
    if (!text) return command_reply_error(id, "alloc failed");
    char *buf = text.get();
    // The writer starts right after this head. For id 7 the head is 18 characters long, so the
    // members begin at buf + 18.
    const int head = std::snprintf(buf, size, "{\"id\":%d,\"ok\":true,", id);
    // Four bytes are held back from the writer, enough for the closing brace and the terminator. A
    // negative result means failure; otherwise it must be the number of characters stored, since
    // the brace is placed at that offset.
    const int n = write(buf + head, int(size - size_t(head) - 4));
    if (n < 0) return command_reply_error(id, "alloc failed");
    std::snprintf(buf + head + n, size - size_t(head) - size_t(n), "}");
    debug_server_send_line(buf);
}

}  // namespace

extern "C" {

void cmd_ws_aspect(int id, const char *request) {
    const int num = json_get_int(request, "num", kAbsent), den = json_get_int(request, "den", kAbsent);
    // Both keys are required, and zero or negative values are refused before they reach the ratio.
    if (num <= 0 || den <= 0) return command_reply_error(id, "need num>0 den>0 (4 3 = squash off)");
    // For 16:9 this is 36:48, or 3:4, a squash to three quarters of the width. For 4:3 it is
    // 12:12, which leaves the width alone.
    gte_set_display_aspect(num, den);  // squash (4 den) : (3 num) in lowest terms
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%d,\"den\":%d}", id, num, den);
}

void cmd_display_aspect(int id, const char *request) {
    const int num = json_get_int(request, "num", kAbsent), den = json_get_int(request, "den", kAbsent);
    const int adaptive = json_get_int(request, "adaptive", 0) != 0;
    // The range check is left to this call, and a zero result becomes the error reply. The handler
    // itself does not look for missing keys; an absent num goes in as -1 converted to unsigned,
    // 4294967295.
    if (!psx_debug_display_aspect(uint32_t(num), den, adaptive))
        return command_reply_error(id, "invalid display aspect (4:3 through 32:9)");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%d,\"den\":%d,\"adaptive\":%d}", id, num, den, adaptive);
}

void cmd_ws_nw(int id, const char *request) {
    const int on = json_get_int(request, "on", kAbsent);
    // Without "on" the command only reads. The state is fetched after the setter, so the reply
    // shows what took effect rather than what was asked for.
    if (on >= 0) psx_ws_set_native_wide(on != 0);
    GpuWsDebugInfo info;
    gpu_ws_get_debug(&info);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"native_wide\":%d,\"mode\":%d,\"nw_extra\":%d}", id,
                          psx_ws_get_native_wide(), info.mode, info.nw_extra);
}

void cmd_ws_margin(int id, const char *request) {
    // The default is -2 rather than kAbsent because -1 is a real value here: it clears the
    // override.
    const int value = json_get_int(request, "value", -2);
    if (value < -1) return command_reply_error(id, "missing value (>=0 to force, -1 to clear)");
    gpu_ws_set_margin_override(value);
    GpuWsDebugInfo info;
    // Read after the override is set, so the margins in the reply come from the state that follows
    // the change.
    gpu_ws_get_debug(&info);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"override\":%d,\"x_margin\":%d,\"activation_margin\":%d,\"active\":%d}", id, value,
        info.x_margin, info.activation_margin, info.active);
}

void cmd_ws_hud_mode(int id, const char *request) {
    const int tag_rects = json_get_int(request, "tag_rects", kAbsent);
    // There is no query form; a request without the key is an error. Any positive value counts as
    // 1, both for the setter and in the reply.
    if (tag_rects < 0) return command_reply_error(id, "missing tag_rects (0|1)");
    gpu_ws_set_nw_hud_tag_rects(tag_rects != 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"tag_rects\":%d}", id, tag_rects != 0);
}

void cmd_ws_aspect_cone_site(int id, const char *request) {
    uint32_t address = 0;
    if (!command_hex_key(request, "address", &address)) return command_reply_error(id, "missing address");
    WsAspectConeSiteDebug site;
    // Sites are looked up by physical address, and the reply sets the top bit again to show the
    // cached view: 0x80012340 is looked up as 0x00012340 and printed as 0x80012340.
    if (!gpu_ws_get_aspect_cone_site_debug(address & 0x1FFFFFFFu, &site))
        return command_reply_error(id, "aspect-cone site not configured");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"address\":\"0x%08X\",\"calls\":%llu,\"identity_43\":%llu,"
                          "\"vanilla_keep\":%llu,\"visible_keep\":%llu,\"guard_keep\":%llu,\"hysteresis_keep\":%llu,"
                          "\"outside_reject\":%llu,\"queue_reject\":%llu}",
                          id, site.address | 0x80000000u, (unsigned long long)site.calls,
                          (unsigned long long)site.identity_43, (unsigned long long)site.vanilla_keep,
                          (unsigned long long)site.visible_keep, (unsigned long long)site.guard_keep,
                          (unsigned long long)site.hysteresis_keep, (unsigned long long)site.outside_reject,
                          (unsigned long long)site.queue_reject);
}

void cmd_ws_census(int id, const char *request) {
    // Starts as an empty string so that the comparisons below have terminated text to read when
    // the key is missing.
    char action[16] = "";
    json_get_str(request, "action", action, sizeof action);
    if (!std::strcmp(action, "on") || !std::strcmp(action, "off")) {
        // Only "on" and "off" get here, and their second letters tell them apart.
        const int on = action[1] == 'n';
        gpu_ws_census_set(on);
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"seq\":%llu}", id, on,
                              (unsigned long long)gpu_ws_census_seq());
        return;
    }
    // Any other action, or none, asks for a dump, which needs both ends of the range. Zero is
    // valid, so only negative or missing values are refused.
    const int start = json_get_int(request, "start", kAbsent), end = json_get_int(request, "end", kAbsent);
    if (start < 0 || end < 0) return command_reply_error(id, "missing start/end (or action on|off)");
    char out[256];
    if (!json_get_str(request, "out", out, sizeof out)) std::snprintf(out, sizeof out, "psx_census.csv");
    // The census writer takes a bare name in the working directory and
    // never replaces a file.
    const int rows = gpu_ws_census_dump(uint32_t(start), uint32_t(end), out);
    if (rows < 0) return command_reply_error(id, "census dump: cannot open file");
    char escaped[sizeof out * 6 + 1];
    json_escape_string(escaped, sizeof escaped, out);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"rows\":%d,\"path\":\"%s\",\"seq\":%llu}", id, rows, escaped,
                          (unsigned long long)gpu_ws_census_seq());
}

void cmd_ws_ui_groups(int id, const char *) { reply_members(id, kUiGroupsReply, psx_ws_ui_groups_json); }

void cmd_ws_backdrop_ring(int id, const char *) { reply_members(id, kBackdropRingReply, psx_ws_backdrop_ring_json); }

void cmd_ws_backdrop_margin(int id, const char *request) {
    int m = 0;
    // Negative margins are valid modes, so presence is tested apart from the value, where a
    // kAbsent default would hide -1. Without "m" the command only reports.
    if (present_int(request, "m", &m)) g_ws_bd_margin = m;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"margin\":%d,\"mode\":\"%s\"}", id, g_ws_bd_margin,
                          backdrop_margin_mode(g_ws_bd_margin));
}

void cmd_ws_backdrop_stretch(int id, const char *request) {
    const int on = json_get_int(request, "on", kAbsent), pct = json_get_int(request, "pct", kAbsent);
    const int thresh = json_get_int(request, "thresh", kAbsent), mode = json_get_int(request, "mode", kAbsent);
    // Each key is applied on its own, and a missing one leaves its global alone, so one setting
    // can be tuned without resending the others. The values are stored as sent, and the reply
    // reads the globals back.
    if (on >= 0) g_ws_bd_stretch_on = on;
    if (pct >= 0) g_ws_bd_stretch_pct = pct;
    if (thresh >= 0) g_ws_bd_phase_thresh = thresh;
    if (mode >= 0) g_ws_bd_phase_mode = mode;
    // The OpenGL renderer's figures of the last presented frame: applied,
    // primitives, wide surface, base, width, offset.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"pct\":%d,\"thresh\":%d,\"mode\":%d,\"dbg\":{"
                          "\"applied\":%d,\"prims\":%d,\"wide_cur\":%d,\"base\":%d,\"wide_w\":%d,\"off\":%d,"
                          "\"bd_lo\":\"%08x\",\"bd_hi\":\"%08x\",\"src_lo\":\"%08x\",\"src_hi\":\"%08x\"}}",
                          id, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_ws_bd_phase_thresh, g_ws_bd_phase_mode,
                          g_bdg_applied, g_bdg_prims, g_bdg_cur, g_bdg_base, g_bdg_w, g_bdg_off, g_ws_backdrop_lo,
                          g_ws_backdrop_hi, g_bdg_src_lo, g_bdg_src_hi);
}

void cmd_ws_dbg_stretch(int id, const char *request) {
    const int mode = json_get_int(request, "mode", kAbsent), pct = json_get_int(request, "pct", kAbsent);
    // Choosing any mode, 0 included, also switches the backdrop stretch on and sets its phase mode
    // to 1. These globals are shared with cmd_ws_backdrop_stretch and keep their values until
    // changed again.
    if (mode >= 0) {
        g_dbg_mode = mode;
        g_ws_bd_stretch_on = 1;
        g_ws_bd_phase_mode = 1;
    }
    if (pct >= 0) g_ws_bd_stretch_pct = pct;
    char text[40];
    // The bounds are hex text with or without 0x, reduced to physical addresses: "80012345"
    // becomes 0x00012345. A missing key keeps the earlier bound.
    if (json_get_str(request, "lo", text, sizeof text)) g_dbg_lo = uint32_t(std::strtoul(text, nullptr, 16)) & 0x1FFFFFFFu;
    if (json_get_str(request, "hi", text, sizeof text)) g_dbg_hi = uint32_t(std::strtoul(text, nullptr, 16)) & 0x1FFFFFFFu;
    if (json_get_str(request, "clut", text, sizeof text)) g_dbg_clut = uint32_t(std::strtoul(text, nullptr, 16)) & 0xFFFFu;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"on\":%d,\"pct\":%d,\"lo\":\"%08x\",\"hi\":\"%08x\","
                          "\"clut\":\"%04x\",\"matched\":%u,\"matched_tagged\":%u,\"applied\":0}",
                          id, g_dbg_mode, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_dbg_lo, g_dbg_hi, g_dbg_clut,
                          g_dbg_match_n, g_dbg_match_tagged);
}

void cmd_ws_far_threshold(int id, const char *request) {
    int t = 0;
    // Zero and negative thresholds are passed on as well, since only a missing key means no
    // change.
    if (present_int(request, "t", &t)) gte_ws_set_far_threshold(t);
    uint32_t lo = 0, hi = 0, n = 0, far = 0;
    // Because of that restart, each reply covers only the time since the previous read. Two
    // clients polling this command would split the figures between them.
    gte_ws_get_sz_stats(&lo, &hi, &n, &far);  // the read restarts the statistics
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"threshold\":%d,\"sz_min\":%u,\"sz_max\":%u,\"sz_n\":%u,\"sz_far\":%u}", id,
        gte_ws_get_far_threshold(), lo, hi, n, far);
}

void cmd_ws_dome(int id, const char *request) {
    // Unlike most commands here, an empty request is not a query: the defaults turn the expansion
    // on at 16:9. Sending "on" as 0 turns it off, with num and den still passed along.
    const int on = json_get_int(request, "on", 1) != 0;
    const int num = json_get_int(request, "num", 16), den = json_get_int(request, "den", 9);
    gte_ws_set_dome_expand(on, num, den);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"num\":%d,\"den\":%d}", id, on, num, den);
}

void cmd_ws_dome_probe(int id, const char *request) {
    const int on = json_get_int(request, "on", kAbsent), thr = json_get_int(request, "thr", kAbsent);
    // Without "on" the probe is left as it is and only its records are reported. "thr" takes
    // effect only together with "on", and is passed as -1 when missing.
    if (on >= 0) gte_dome_probe(on != 0, thr);
    int32_t ra[kDomeRecords], count[kDomeRecords], max_sz[kDomeRecords];
    const int got = gte_dome_probe_dump(ra, count, max_sz, kDomeRecords);
    // Holds indexes into the three parallel arrays, so sorting moves one int per record and ra,
    // count and max_sz stay matched.
    int order[kDomeRecords];
    int n = 0;
    for (int i = 0; i < got && i < kDomeRecords; ++i) {
        // Records with a count of zero are left out, so "n" in the reply can be less than the
        // number dumped.
        if (count[i] == 0) continue;
        // Insertion by count, largest first; equal counts keep their order.
        int j = n++;
        // Counts 5, 0, 9, 5 give the order 0, then 2 0, then 2 0 3: index 1 is skipped, 9 moves
        // ahead of the first 5, and the second 5 stays behind it because the test is strict.
        while (j > 0 && count[order[j - 1]] < count[i]) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = i;
    }
    char buf[kDomeReply];
    size_t pos = 0;
    reply_text_put(buf, sizeof buf, &pos, "{\"id\":%d,\"ok\":true,\"n\":%d,\"funcs\":[", id, n);
    for (int k = 0; k < n && pos < kDomeStop; ++k) {
        const int i = order[k];
        reply_text_put(buf, sizeof buf, &pos, "%s{\"ra\":\"0x%08X\",\"n\":%d,\"max_sz\":%d}", k ? "," : "",
                       uint32_t(ra[i]), count[i], max_sz[i]);
    }
    reply_text_put(buf, sizeof buf, &pos, "]}");
    debug_server_send_line(buf);
}

void cmd_scanline(int id, const char *request) {
    const int on = json_get_int(request, "on", kAbsent), pct = json_get_int(request, "pct", kAbsent);
    float strength = 0.0f;
    // The present state is needed because the setter takes both values at once; a request with
    // only "pct" passes the current on/off state back in.
    const int was = psx_video_get_scanlines(&strength);
    // A strength outside 0..1 keeps the current one.
    psx_video_set_scanlines(on >= 0 ? on != 0 : was, pct >= 0 && pct <= 100 ? float(pct) / 100.0f : -1.0f);
    // Read again so the reply shows the values in force. Rounding matters for the percentage: 29
    // is stored as a float just under 0.29, and cutting off 28.999999 would report 28.
    const int now = psx_video_get_scanlines(&strength);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"scanlines\":%d,\"strength_pct\":%d}", id, now ? 1 : 0,
                          int(std::lround(double(strength) * 100.0)));
}

void cmd_vesk_freshfix(int id, const char *request) {
    const int on = json_get_int(request, "on", kAbsent);
    // Set before the validation below, so a request carrying both keys validates with the new
    // setting in force.
    if (on >= 0) gpu_ws_vesk_set_freshfix(on != 0);
    // A validate_bad of -1 means no validation ran, which keeps it apart from 0, a run without
    // mismatches. The wide type holds both -1 and the full range of the unsigned count.
    long long total = 0, bad = -1;
    if (json_get_int(request, "validate", 0) > 0) {
        uint32_t mismatches = 0;
        total = gpu_ws_vesk_validate(&mismatches);
        bad = mismatches;
    }
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"freshfix\":%d,\"last_refill_cols\":%u,\"validate_total\":%lld,\"validate_bad\":%lld}",
        id, gpu_ws_vesk_freshfix_get(), g_vesk_refill_cols, total, bad);
}

}  // extern "C"
