// The frame-history commands: the frame counter and history span, the
// frame-read capture and its dumps, fingerprints, single records, ranges
// and time series, the first failing frame, snapshot windows and slots,
// and the freeze marker.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/psx_neighbours.h"
#include "debug/debug_json.h"
#include "debug/debug_server_io.h"
#include "debug/frame_history.h"
#include "debug/reply_text.h"
#include "debug/trace_commands.h"

namespace {

// Answers the frame commands of the debug server. Each handler reads its keys from the JSON
// request, checks them, and sends one JSON reply: short ones straight through
// debug_server_send_fmt, long ones built with reply_text_put in a heap buffer that Text frees on
// return. Records are looked up through held_frame, so a frame that has left the ring, or was
// never written, comes back as null and not as another frame's data. The handlers that change
// state only arm or mark something that the recorder, the read capture or the savestate
// notification picks up later.
constexpr uint32_t kSnapshotBytes = 128;
constexpr int kRangeSpan = 199;  // end - start at most 198: up to 199 frames a request

// The text buffers come from malloc, so unique_ptr has to release them with free; its default
// deleter would use delete, which does not pair with malloc.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using Text = std::unique_ptr<char, FreeDeleter>;

// The error text goes into the JSON as it is, without escaping, so pass only text free of quotes
// and backslashes, like the literals used here.
void reply_error(int id, const char *error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// A number key that must be present: false when it is absent or not a number.
bool required_int(const char *request, const char *key, int *out) {
    // The key is read twice with different defaults. A number that is present gives the same value
    // both times, while a missing one gives INT_MIN and then INT_MAX, so even a real INT_MIN is
    // told apart from an absent key.
    const int a = json_get_int(request, key, INT_MIN);
    const int b = json_get_int(request, key, INT_MAX);
    if (a == INT_MIN && b == INT_MAX) return false;
    *out = a;
    return true;
}

// A hexadecimal address string (a leading 0x or 0X skipped); false when absent.
bool hex_key(const char *request, const char *key, uint32_t *out) {
    char text[32];
    if (!json_get_str(request, key, text, sizeof text)) return false;
    const char *p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    *out = uint32_t(std::strtoul(p, nullptr, 16));
    // True says only that the key was there: text without hexadecimal digits has become address 0
    // by now.
    return true;
}

// Needs lo <= hi, because the lower bound is tested first.
int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The held record of a frame, or null.
const DebugFrameRecord *held_frame(long long frame) { return frame < 0 ? nullptr : debug_frame_held(uint64_t(frame)); }

// "start" and "end" checked; false when an error was sent.
bool frame_span(int id, const char *request, int *start, int *end) {
    // The short-circuit order matters: both values are filled in before their signs are tested. A
    // negative number gets the same error as a missing one.
    if (!required_int(request, "start", start) || !required_int(request, "end", end) || *start < 0 || *end < 0) {
        reply_error(id, "missing start/end");
        return false;
    }
    // Neither value is negative here, so the subtraction cannot overflow. An end before start
    // gives a negative difference and passes; the callers' loops then run zero times and reply
    // with an empty list.
    if (*end - *start >= kRangeSpan) {
        reply_error(id, "max 200 frames per request");
        return false;
    }
    return true;
}

// Returns a null Text when malloc fails, so callers test it before writing. The memory is not
// cleared; the first reply_text_put starts the text at position 0.
Text alloc_text(size_t size) { return Text(static_cast<char *>(std::malloc(size))); }

}  // namespace

extern "C" {

// The counter is the number debug_server_record_frame gives to the next frame it records, so the
// last finished frame is one less.
void cmd_frame(int id, const char *) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu}", id, (unsigned long long)s_frame_count);
}

void cmd_history(int id, const char *) {
    // With 36,010 frames counted and a ring of 36,000, oldest is 10 and newest 36,009. A count of
    // 0 reports 0 for both, so a client has to look at count first. Frames passed during quiet
    // video are inside this span although no record was written for them.
    const uint64_t n = s_history_count;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%llu,\"oldest\":%llu,\"newest\":%llu}", id,
                          (unsigned long long)n,
                          (unsigned long long)(n > DEBUG_FRAME_HISTORY ? n - DEBUG_FRAME_HISTORY : 0),
                          (unsigned long long)(n ? n - 1 : 0));
}

// Arms debug_server_rec_append, which stores only while the frame counter equals s_rec_frame. Arm
// a frame that is still to come: one already passed captures nothing. A missing or negative frame
// disarms the capture.
void cmd_record_frame(int id, const char *request) {
    const int frame = json_get_int(request, "frame", -1);
    s_rec_frame = frame < 0 ? -1 : frame;
    // Resetting the count is enough to empty the buffer, since the dumps stop at s_rec_count. It
    // also happens when disarming, so dump the records before sending this command again.
    s_rec_count = 0;
    s_rec_overflow = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed_frame\":%lld,\"cur_frame\":%llu}", id,
                          (long long)s_rec_frame, (unsigned long long)s_frame_count);
}

// Pages through the capture by buffer index. The offset counts records of every kind, before the
// kind filter, so a client continues with the last "i" it received plus one.
void cmd_record_frame_dump(int id, const char *request) {
    int offset = json_get_int(request, "offset", 0);
    if (offset < 0) offset = 0;
    const int count = clamp(json_get_int(request, "count", 1500), 1, 4000);
    const int kind = json_get_int(request, "kind", -1);
    // An entry takes at most 134 characters, with ten digits of index and twenty of cycle count,
    // so 160 each leaves a margin; the extra 512 hold the header and the closing text. The largest
    // request, 4,000 entries, allocates 640,512 bytes.
    const size_t size = size_t(count) * 160 + 512;
    Text text = alloc_text(size);
    if (!text) {
        reply_error(id, "oom");
        return;
    }
    char *buf = text.get();
    size_t pos = 0;
    reply_text_put(buf, size, &pos,
                   "{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%u,\"overflow\":%u,\"offset\":%d,\"entries\":[", id,
                   (long long)s_rec_frame, s_rec_count, s_rec_overflow, offset);
    int listed = 0;
    for (uint32_t i = uint32_t(offset); i < s_rec_count && listed < count; ++i) {
        const DebugRecRecord &r = s_rec_buf[i];
        // Skipped records do not use up count, and a negative kind lists them all. The total in
        // the header still counts the unfiltered buffer.
        if (kind >= 0 && r.kind != uint32_t(kind)) continue;
        reply_text_put(buf, size, &pos,
                       "%s{\"i\":%u,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x%08X\","
                       "\"ra\":\"0x%08X\",\"cyc\":%llu}",
                       listed ? "," : "", i, debug_rec_kind_str(r.kind), r.addr, r.val, r.pc, r.ra,
                       (unsigned long long)r.cyc);
        ++listed;
    }
    reply_text_put(buf, size, &pos, "]}\n");
    debug_server_send_line(buf);
}

// Unlike cmd_record_frame_dump, the offset here counts matching records, not buffer indexes, so
// each page walks the buffer again from the start.
void cmd_record_reads_dump(int id, const char *request) {
    const int offset = json_get_int(request, "offset", 0);
    const int count = clamp(json_get_int(request, "count", 1500), 1, 4000);
    const size_t size = size_t(count) * 112 + 512;
    Text text = alloc_text(size);
    if (!text) {
        reply_error(id, "oom");
        return;
    }
    char *buf = text.get();
    size_t pos = 0;
    reply_text_put(buf, size, &pos, "{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%u,\"offset\":%d,\"entries\":[", id,
                   (long long)s_rec_frame, s_rec_count, offset);
    int seen = 0, listed = 0;
    for (uint32_t i = 0; i < s_rec_count && listed < count; ++i) {
        const DebugRecRecord &r = s_rec_buf[i];
        // Kind 3 is the one debug_rec_kind_str calls "mmior".
        if (r.kind != 3) continue;
        // The old value of seen is compared and then raised. With offset 2 the first two matches
        // compare as 0 and 1 and are skipped, and the third compares as 2 and is listed. A
        // negative offset skips nothing.
        if (seen++ < offset) continue;
        reply_text_put(buf, size, &pos, "%s{\"i\":%u,\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x%08X\"}",
                       listed ? "," : "", i, r.addr, r.val, r.pc);
        ++listed;
    }
    reply_text_put(buf, size, &pos, "]}\n");
    debug_server_send_line(buf);
}

void cmd_frame_fingerprint(int id, const char *request) {
    if (json_get_int(request, "reset_on_load", 0)) {
        // This only arms the reset. The ring and accumulators stay as they are until
        // debug_server_note_savestate_loaded runs, which clears the flag again.
        s_fp_reset_on_load = 1;
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1}", id);
        return;
    }
    const int count = clamp(json_get_int(request, "count", 1024), 1, int(DEBUG_FP_RECORDS));
    // A bound left at -1 is not applied. Both bounds are inclusive and may be used alone.
    const long long lo = json_get_int(request, "frame_lo", -1);
    const long long hi = json_get_int(request, "frame_hi", -1);
    // The widest entry is 284 characters, so 320 each is enough even for all 32,768 records, a
    // buffer of 10,486,272 bytes.
    const size_t size = size_t(count) * 320 + 512;
    Text text = alloc_text(size);
    if (!text) {
        reply_error(id, "oom");
        return;
    }
    const uint64_t available = s_fp_total < DEBUG_FP_RECORDS ? s_fp_total : DEBUG_FP_RECORDS;
    // Until the ring has filled, the oldest record is in slot 0; after that it is in the slot
    // about to be overwritten. With 32,770 stamped, the head is 2: the walk starts at slot 2 and
    // ends at slot 1, the newest.
    const uint32_t first = s_fp_total < DEBUG_FP_RECORDS ? 0 : s_fp_head;
    char *buf = text.get();
    size_t pos = 0;
    reply_text_put(buf, size, &pos, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id,
                   (unsigned long long)s_fp_total, (unsigned long long)available);
    int listed = 0;
    // The walk runs from oldest to newest, so when more records match than count allows, the
    // newest are left out; raise frame_lo to reach them.
    for (uint64_t k = 0; k < available && listed < count; ++k) {
        const DebugFpRecord &r = s_fp_ring[(first + k) % DEBUG_FP_RECORDS];
        // Records carry the counter after the frame was recorded: the fingerprint of history frame
        // 10 is stored, and matched here, as 11.
        if (lo >= 0 && r.frame < uint64_t(lo)) continue;
        if (hi >= 0 && r.frame > uint64_t(hi)) continue;
        const unsigned long long *v = reinterpret_cast<const unsigned long long *>(r.v);
        reply_text_put(buf, size, &pos,
                       "%s{\"frame\":%u,\"wr\":\"0x%016llx\",\"pc\":\"0x%016llx\",\"wc\":%llu,\"ws\":\"0x%016llx\","
                       "\"mmio\":\"0x%016llx\",\"mc\":%llu,\"sp\":\"0x%016llx\",\"sc\":%llu,\"qc\":%llu,\"cyc\":%llu}",
                       listed ? "," : "", r.frame, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                       (unsigned long long)r.cyc);
        ++listed;
    }
    reply_text_put(buf, size, &pos, "]}\n");
    debug_server_send_line(buf);
}

void cmd_get_frame(int id, const char *request) {
    int frame = 0;
    if (!required_int(request, "frame", &frame)) {
        reply_error(id, "missing frame");
        return;
    }
    if (!s_frame_history || frame < 0) {
        reply_error(id, "frame not in buffer");
        return;
    }
    const uint64_t oldest = s_history_count > DEBUG_FRAME_HISTORY ? s_history_count - DEBUG_FRAME_HISTORY : 0;
    // held_frame makes this test too, but its null does not say why. Testing the span first keeps
    // "not in buffer" for frames outside it and leaves "mismatch" for a frame inside it whose slot
    // was not written, as after quiet video.
    if (uint64_t(frame) < oldest || uint64_t(frame) >= s_history_count) {
        reply_error(id, "frame not in buffer");
        return;
    }
    const DebugFrameRecord *held = held_frame(frame);
    if (!held) {
        reply_error(id, "frame record mismatch");
        return;
    }
    const DebugFrameRecord &r = *held;
    const size_t size = 8192;
    Text text = alloc_text(size);
    if (!text) {
        reply_error(id, "alloc failed");
        return;
    }
    char *buf = text.get();
    size_t pos = 0;
    char last_func[32];
    // strnlen stops at 14 characters, so the copy does not rely on a terminator in the record. The
    // temporary string lives until the call has returned.
    json_escape_string(last_func, sizeof last_func, std::string(r.last_func, strnlen(r.last_func, 14)).c_str());
    // In a record as write_history leaves it, verify is -1, diff_count and dispatch_count are 0,
    // and total_dispatches repeats the frame number.
    reply_text_put(buf, size, &pos,
                   "{\"id\":%d,\"ok\":true,\"frame\":%u,\"verify_pass\":%d,\"diff_count\":%d,\"cop0_sr\":\"0x%08X\","
                   "\"cop0_cause\":\"0x%08X\",\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\","
                   "\"display\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"disabled\":%d},\"pad_buttons\":\"0x%04X\","
                   "\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"dispatch_count\":%u,\"total_dispatches\":%llu,"
                   "\"last_func\":\"%s\",\"gpr\":[",
                   id, r.frame, r.verify, r.diff_count, r.sr, r.cause, r.epc, r.i_stat, r.i_mask, r.disp_x, r.disp_y,
                   r.disp_w, r.disp_h, r.disp_disabled, r.pad_buttons, r.sio_stat, r.sio_ctrl, r.dispatch_count,
                   (unsigned long long)r.total_dispatches, last_func);
    for (int i = 0; i < 32; ++i) reply_text_put(buf, size, &pos, "%s\"0x%08X\"", i ? "," : "", r.gpr[i]);
    reply_text_put(buf, size, &pos, "]}");
    debug_server_send_line(buf);
}

void cmd_frame_range(int id, const char *request) {
    int start = 0, end = 0;
    if (!frame_span(id, request, &start, &end)) return;
    // frame_span lets at most 199 frames through, and an entry is about 100 characters at its
    // longest, so a full reply needs some 20,000 bytes of this.
    const size_t size = 51456;
    Text text = alloc_text(size);
    if (!text) {
        reply_error(id, "alloc failed");
        return;
    }
    char *buf = text.get();
    size_t pos = 0;
    reply_text_put(buf, size, &pos, "{\"id\":%d,\"ok\":true,\"frames\":[", id);
    for (int f = start; f <= end; ++f) {
        const char *sep = f > start ? "," : "";
        // A frame without a record still gets an entry, so the list has one element for each frame
        // asked for, in order.
        if (const DebugFrameRecord *r = held_frame(f))
            reply_text_put(buf, size, &pos,
                           "%s{\"frame\":%u,\"verify\":%d,\"sr\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"pad\":\"0x%04X\"}",
                           sep, r->frame, r->verify, r->sr, r->i_stat, r->pad_buttons);
        else
            reply_text_put(buf, size, &pos, "%s{\"frame\":%d,\"available\":false}", sep, f);
    }
    reply_text_put(buf, size, &pos, "]}");
    debug_server_send_line(buf);
}

void cmd_frame_timeseries(int id, const char *request) {
    int start = 0, end = 0;
    if (!frame_span(id, request, &start, &end)) return;
    const size_t size = 64256;
    Text text = alloc_text(size);
    if (!text) {
        reply_error(id, "alloc failed");
        return;
    }
    char *buf = text.get();
    size_t pos = 0;
    reply_text_put(buf, size, &pos, "{\"id\":%d,\"ok\":true,\"ts\":[", id);
    for (int f = start; f <= end; ++f) {
        const char *sep = f > start ? "," : "";
        // Missing frames become null to hold their place: element i always belongs to frame start
        // + i.
        if (const DebugFrameRecord *r = held_frame(f))
            reply_text_put(buf, size, &pos,
                           "%s{\"f\":%u,\"v\":%d,\"sr\":\"0x%08X\",\"ist\":\"0x%08X\",\"imk\":\"0x%08X\",\"pad\":\"0x%04X\","
                           "\"dc\":%u}",
                           sep, r->frame, r->verify, r->sr, r->i_stat, r->i_mask, r->pad_buttons, r->dispatch_count);
        else
            reply_text_put(buf, size, &pos, "%snull", sep);
    }
    reply_text_put(buf, size, &pos, "]}");
    debug_server_send_line(buf);
}

void cmd_first_failure(int id, const char *) {
    if (s_frame_history) {
        const uint64_t n = s_history_count;
        // The scan goes upward from the oldest frame the ring can hold, so the first hit is the
        // earliest failure still held, not necessarily the first of the run.
        for (uint64_t f = n > DEBUG_FRAME_HISTORY ? n - DEBUG_FRAME_HISTORY : 0; f < n; ++f) {
            const DebugFrameRecord *r = held_frame((long long)f);
            // Only 0 counts as a failure; the -1 that write_history stores does not. Gaps in the
            // history come back as null and are passed over.
            if (r && r->verify == 0) {
                debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%u,\"diff_count\":%d}", id, r->frame,
                                      r->diff_count);
                return;
            }
        }
    }
    // Finding nothing is a successful answer with frame -1, and a history store that was not
    // allocated gives the same reply.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":-1,\"message\":\"no failures found\"}", id);
}

// Reads guest bytes as they were when the frame was recorded, not as they are now. The data exists
// only if cmd_set_snapshot had pointed a slot at the address before that frame, because
// write_history copies the windows into each record.
void cmd_read_frame_ram(int id, const char *request) {
    int frame = 0;
    if (!required_int(request, "frame", &frame)) {
        reply_error(id, "missing frame");
        return;
    }
    if (!s_frame_history) {
        reply_error(id, "ring buffer not allocated");
        return;
    }
    uint32_t addr = 0;
    if (!hex_key(request, "addr", &addr)) {
        reply_error(id, "missing addr");
        return;
    }
    const DebugFrameRecord *r = held_frame(frame);
    if (!r) {
        reply_error(id, "frame not in buffer");
        return;
    }
    // The limit of 128 keeps the hex text within its 257-byte array.
    const int len = clamp(json_get_int(request, "len", 1), 1, int(kSnapshotBytes));
    for (int s = 0; s < DEBUG_SNAPSHOT_SLOTS; ++s) {
        // The whole range must lie in one window; neighbouring windows are not joined. For a
        // window at 0x80010000, address 0x80010070 with len 16 ends exactly at its edge and fits,
        // while len 17 does not and the next slot is tried. Addresses are compared as given, so
        // 0x00010000 does not match that window. Address 0 marks an unused slot.
        const uint64_t a = r->snapshot_addr[s];
        // In 64 bits: an address near the top cannot wrap into a block.
        if (!a || a > addr || uint64_t(addr) + uint64_t(len) > a + kSnapshotBytes) continue;
        char hex[2 * kSnapshotBytes + 1];
        // Each snprintf writes two digits and a terminator, which the next pair overwrites.
        for (int i = 0; i < len; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", r->snapshot_data[s][uint64_t(addr) - a + uint64_t(i)]);
        hex[2 * len] = '\0';
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%u,\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"%s\"}", id,
                              r->frame, addr, len, hex);
        return;
    }
    reply_error(id, "address not in any snapshot region for this frame");
}

// Takes effect with the next recorded frame. Older records keep the address and bytes they were
// written with, since each record stores its own copy of both.
void cmd_set_snapshot(int id, const char *request) {
    // The default of -1 sends a missing slot to the same error as one out of range.
    const int slot = json_get_int(request, "slot", -1);
    if (slot < 0 || slot >= DEBUG_SNAPSHOT_SLOTS) {
        reply_error(id, "invalid slot (0-3)");
        return;
    }
    uint32_t addr = 0;
    if (!hex_key(request, "addr", &addr)) {
        reply_error(id, "missing addr");
        return;
    }
    s_snapshot_addrs[slot] = addr;
    // Address 0 turns the slot off, so this is also the way to clear one.
    s_snapshot_active[slot] = addr != 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, slot, addr);
}

void cmd_get_snapshots(int id, const char *) {
    // An entry is at most 42 characters, so four slots take 168 and fit with the terminator.
    char list[256];
    size_t pos = 0;
    for (int s = 0; s < DEBUG_SNAPSHOT_SLOTS; ++s)
        reply_text_put(list, sizeof list, &pos, "%s{\"slot\":%d,\"addr\":\"0x%08X\",\"active\":%d}", s ? "," : "", s,
                       s_snapshot_addrs[s], s_snapshot_active[s] ? 1 : 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"snapshots\":[%s]}", id, list);
}

// Without a frame, or with a negative one, this only reports the marker. Frame 0 clears it,
// because 0 stands for no marker.
void cmd_capture_freeze(int id, const char *request) {
    const int frame = json_get_int(request, "frame", -1);
    if (frame >= 0) g_capture_freeze_frame = uint32_t(frame);
    // The marker has 32 bits, so the counter is cut to the same width before the two are compared.
    const uint32_t cur = uint32_t(s_frame_count);
    // With the marker at 500, frozen is 0 at frame 499 and 1 from frame 500 on.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_frame\":%u,\"cur_frame\":%u,\"frozen\":%d}", id,
                          g_capture_freeze_frame, cur, g_capture_freeze_frame && cur >= g_capture_freeze_frame ? 1 : 0);
}

}  // extern "C"
