// The GPU's debug commands: its register state (gpu_state), the GP0
// command counters, the GP0 word ring (empty in this build) and the GP1
// trace, the shaded-quad capture and the VRAM peek. They leave the GPU as
// it was: the status word is peeked, not read as the guest reads it (that
// read counts toward the status-poll counter and may raise a vblank).
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "debug/command_keys.h"
#include "debug/debug_stores.h"
#include "debug/gpu_commands.h"
#include "debug/ring_window.h"
#include "gpu/gpu.h"
#include "gpu/gpu_vram_dirty.h"
#include "gpu/gpu_ws.h"

namespace {

// One record of the GP0 word ring as its frame dump hands it out: the
// sequence (low word first), command byte, word count, guest address,
// ordering-table depth, the CPU's pc, function and ra, the first command
// words and, for a 0x80 copy, up to 6 further words.
struct Gp0RingRecord {
    // gpu_gp0_ring_dump_frame fills these records through a plain uint32_t pointer, so the order
    // and size of the fields are a layout shared with it. With only 32-bit members there is no
    // padding: 9 + 12 + 7 makes 28 words, or 112 bytes. Adding or moving a field here alone would
    // shift every value after it.
    uint32_t seq_lo, seq_hi, op, n, src, ot, pc, func, ra;
    uint32_t w[12];
    // The first word is printed on its own as "csp"; the other six are the candidates for the
    // "bld" list.
    uint32_t extra[7];
};
// Reply bytes budgeted per listed record, used both to size the buffer and to decide when to stop.
constexpr size_t kFrameEntryBytes = 400;

// The GP1 listing: bytes per record, the text after it, the buffer's cap.
constexpr size_t kGp1EntryBytes = 512;
// Kept out of the entries' budget so that the closing bracket and the emitted count still fit
// after the last record.
constexpr size_t kGp1Tail = 256;
constexpr size_t kGp1BufferCap = size_t(128) << 20;

// The shaded-quad reply.
constexpr size_t kQuadReplyBytes = 8192;
// 256 bytes below the buffer's size. A quad with every number at its longest takes 154 characters,
// so one begun at 7,935 ends by 8,089 and leaves room for the closing "]}".
constexpr size_t kQuadStopAt = 7936;

constexpr int kVramWidth = 1024, kVramHeight = 512;

// uint64_t is not unsigned long long on every platform, and %llu needs exactly that type.
unsigned long long u(uint64_t v) { return (unsigned long long)v; }

}  // namespace

extern "C" {

// Collects all values first, then formats them into one line. The structures and counters start at
// zero, so a getter that leaves one untouched shows up as 0 and not as stack contents.
void cmd_gpu_state(int id, const char *) {
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    const uint32_t gpustat = gpu_peek_gpustat();
    uint32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, hres1 = 0, hres2 = 0;
    gpu_get_crtc_debug(&x1, &x2, &y1, &y2, &hres1, &hres2);
    GpuDrawAreaInfo area{};
    gpu_get_draw_area(&area);
    uint64_t nop = 0, fill = 0, draw = 0, env = 0, copy = 0;
    gpu_get_gp0_stats(&nop, &fill, &draw, &env, &copy);
    uint32_t split_active = 0, left_age = 0, right_age = 0;
    gpu_vertical_split_debug(&split_active, &left_age, &right_age);
    GpuWsDebugInfo ws{};
    gpu_ws_get_debug(&ws);
    const uint64_t writes = gpu_get_gp0_count();

    char buf[4096];
    size_t pos = 0;
    // The reply is built from three appends that share pos, and the JSON is complete only after
    // the third. This one ends in a comma with the outer object still open. The colour depth is
    // given twice, as 24 or 15 and as a 0/1 flag.
    reply_text_put(buf, sizeof buf, &pos,
                   "{\"id\":%d,\"ok\":true,\"display_x\":%u,\"display_y\":%u,\"width\":%u,\"height\":%u,"
                   "\"screen_offset_y\":%d,\"depth\":%d,\"depth24\":%u,\"disabled\":%u,\"h_display\":[%u,%u],"
                   "\"v_display\":[%u,%u],\"hres1\":%u,\"hres2\":%u,\"gpustat\":\"0x%08X\",\"gp0_writes\":%llu,"
                   "\"gp0_nop\":%llu,\"gp0_fill\":%llu,\"gp0_draw\":%llu,\"gp0_env\":%llu,\"gp0_copy\":%llu,"
                   "\"draw_area\":[%u,%u,%u,%u],\"draw_offset\":[%d,%d],"
                   "\"vertical_split\":{\"active\":%u,\"left_age\":%u,\"right_age\":%u},",
                   id, d.display_x, d.display_y, d.width, d.height, int32_t(d.screen_offset_y), d.depth24 ? 24 : 15,
                   d.depth24 ? 1u : 0u, d.disabled ? 1u : 0u, x1, x2, y1, y2, hres1, hres2, gpustat, u(writes),
                   u(nop), u(fill), u(draw), u(env), u(copy), area.left, area.top, area.right, area.bottom,
                   area.offset_x, area.offset_y, split_active, left_age, right_age);
    // Opens "ws" and leaves it open; the next append adds its nested objects.
    reply_text_put(buf, sizeof buf, &pos,
                   "\"ws\":{\"configured\":%d,\"active\":%d,\"game_mode\":%d,\"present_native_43\":%d,"
                   "\"x_margin\":%d,\"activation_margin\":%d,\"squash\":[%d,%d],\"mode\":%d,\"nw_extra\":%d,"
                   "\"view_anchor\":%d,\"view_left\":%d,\"view_right\":%d,\"view_shift\":%d,\"view_padding\":[%d,%d],"
                   "\"bg2d_generations\":%u,\"cur_frame\":%u,\"last_tag_frame\":%u,\"last_3d_frame\":%u,"
                   "\"gte_verts\":%u,\"last_world3d_frame\":%u,\"ovh_prims\":%u,\"last_ovh_frame\":%u,",
                   ws.configured, ws.active, ws.game_mode, ws.present_native_43, ws.x_margin, ws.activation_margin,
                   ws.squash[0], ws.squash[1], ws.mode, ws.nw_extra, ws.view_anchor, ws.view_left, ws.view_right,
                   ws.view_shift, ws.view_padding[0], ws.view_padding[1], ws.bg2d_generations, ws.cur_frame,
                   ws.last_tag_frame, ws.last_3d_frame, ws.gte_verts, ws.last_world3d_frame, ws.ovh_prims,
                   ws.last_ovh_frame);
    // The three closing braces at the end of this format close "terrain_angle", "ws" and the whole
    // reply, in that order.
    reply_text_put(buf, sizeof buf, &pos,
                   "\"auto_ui\":{\"configured\":%d,\"dense\":%d,\"ot_rank\":%u,\"candidates\":%llu,"
                   "\"transforms\":%llu},\"aspect_cone\":{\"calls\":%llu,\"identity_43\":%llu,\"vanilla_keep\":%llu,"
                   "\"visible_keep\":%llu,\"guard_keep\":%llu,\"hysteresis_keep\":%llu,\"outside_reject\":%llu,"
                   "\"queue_reject\":%llu,\"queue_highwater\":[%u,%u,%u]},\"terrain_angle\":{\"calls\":%llu,"
                   "\"identity_43\":%llu,\"max_vanilla\":%d,\"max_widened\":%d}}}",
                   ws.auto_ui.configured, ws.auto_ui.dense, uint32_t(ws.auto_ui.ot_rank), u(ws.auto_ui.candidates),
                   u(ws.auto_ui.transforms), u(ws.aspect_cone.calls), u(ws.aspect_cone.identity_43),
                   u(ws.aspect_cone.vanilla_keep), u(ws.aspect_cone.visible_keep), u(ws.aspect_cone.guard_keep),
                   u(ws.aspect_cone.hysteresis_keep), u(ws.aspect_cone.outside_reject),
                   u(ws.aspect_cone.queue_reject), ws.aspect_cone.queue_highwater[0],
                   ws.aspect_cone.queue_highwater[1], ws.aspect_cone.queue_highwater[2], u(ws.terrain_angle.calls),
                   u(ws.terrain_angle.identity_43), ws.terrain_angle.max_vanilla, ws.terrain_angle.max_widened);
    debug_server_send_line(buf);
}

void cmd_gpu_opcodes(int id, const char *) {
    char buf[4096];
    size_t pos = 0;
    reply_text_put(buf, sizeof buf, &pos, "{\"id\":%d,\"ok\":true,\"opcodes\":{", id);
    // Opcodes that were never counted are left out, so the comma depends on what has been written
    // and not on op: if the first counted opcode is 0x20, it must come without one.
    bool first = true;
    for (unsigned op = 0; op < 256; ++op) {
        const uint32_t n = gpu_get_opcode_count(op);
        if (!n) continue;
        reply_text_put(buf, sizeof buf, &pos, "%s\"0x%02X\":%u", first ? "" : ",", op, n);
        first = false;
    }
    reply_text_put(buf, sizeof buf, &pos, "}}");
    debug_server_send_line(buf);
}

void cmd_gpu_ring_stats(int id, const char *) {
    uint32_t first = 0, last = 0;
    gpu_gp0_ring_frame_span(&first, &last);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"max_words\":%u,"
                          "\"oldest_frame\":%u,\"newest_frame\":%u}",
                          id, u(gpu_gp0_ring_total()), gpu_gp0_ring_capacity(), gpu_gp0_ring_max_words(), first,
                          last);
}

void cmd_gpu_frame_dump(int id, const char *request) {
    int frame = 0;
    // The frame has no default, and a negative one is refused here because it would turn into a
    // huge number in the unsigned cast below.
    if (!command_required_int(request, "frame", &frame) || frame < 0) {
        command_reply_error(id, "missing frame");
        return;
    }
    const int count = command_clamp(json_get_int(request, "count", 8192), 1, 65536);
    // calloc matters here: words the dump does not fill stay zero, and the scan of the extra words
    // stops at a zero. The memory comes from calloc, so the deleter has to be free.
    std::unique_ptr<Gp0RingRecord, void (*)(void *)> records(
        static_cast<Gp0RingRecord *>(std::calloc(size_t(count), sizeof(Gp0RingRecord))), std::free);
    ReplyBuffer reply;
    // Both buffers are obtained before any reply text is written, so a failure can still be
    // answered with a clean error line. At the largest count, 65,536, the reply buffer is
    // 26,214,656 bytes.
    if (!records || !reply.open(size_t(count) * kFrameEntryBytes + 256)) {
        command_reply_error(id, "alloc failed");
        return;
    }
    int n = gpu_gp0_ring_dump_frame(uint32_t(frame), reinterpret_cast<uint32_t *>(records.get()), count);
    // Holding n between 0 and count keeps the loop inside the allocated records whatever the dump
    // returns.
    if (n < 0) n = 0;
    if (n > count) n = count;
    const uint32_t max_words = gpu_gp0_ring_max_words();
    reply.put("{\"id\":%d,\"ok\":true,\"frame\":%d,\"count\":%d,\"max_words\":%u,\"entries\":[", id, frame, n,
              max_words);
    const size_t stop_at = size_t(n) * kFrameEntryBytes;
    for (int i = 0; i < n && reply.pos() < stop_at; ++i) {
        const Gp0RingRecord &r = records.get()[i];
        reply.put("%s{\"seq\":%llu,\"op\":\"0x%02X\",\"n\":%u,\"src\":\"0x%08X\",\"ot\":%u,\"pc\":\"0x%08X\","
                  "\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"w\":",
                  i ? "," : "", u((uint64_t(r.seq_hi) << 32) | r.seq_lo), r.op & 0xFFu, r.n, r.src, r.ot, r.pc,
                  r.func, r.ra);
        // A command can be longer than the 12 words kept with it. "n" reports its real length,
        // while "w" lists only what the record holds.
        const uint32_t words = r.n < 12 ? r.n : 12;
        append_word_array(reply.text(), reply.size(), reply.pos_ptr(), r.w, int(words));
        if ((r.op & 0xFFu) == 0x80) {
            // The bound is tested before the word is read, so the highest index touched is
            // extra[6], the last one. The first zero ends the list, which means a zero word also
            // hides the ones after it.
            int extra = 0;
            while (extra < 6 && r.extra[1 + extra]) ++extra;
            reply.put(",\"csp\":\"0x%08X\",\"bld\":", r.extra[0]);
            append_word_array(reply.text(), reply.size(), reply.pos_ptr(), r.extra + 1, extra);
        }
        reply.put("}");
    }
    reply.put("]}");
    debug_server_send_line(reply.text());
}

// Scans the GP1 ring from its oldest or its newest end, keeps the records whose frame lies in the
// inclusive range, and stops at count records or when the text budget is used up.
void cmd_gp1_dump(int id, const char *request) {
    if (!s_gp1_trace) {
        command_reply_error(id, "gp1 trace not initialized");
        return;
    }
    // The bounds are 64-bit signed so that a negative one compares correctly with the records'
    // unsigned frame numbers.
    const int64_t frame_lo = json_get_int(request, "frame_lo", 0);
    const int64_t frame_hi = json_get_int(request, "frame_hi", INT_MAX);
    const uint64_t count = uint64_t(command_clamp(json_get_int(request, "count", 4096), 1, int(DEBUG_GP1_RECORDS)));
    const bool newest = json_get_int(request, "newest", 0) != 0;
    const uint64_t total = s_gp1_trace_seq;
    const uint64_t available = total < DEBUG_GP1_RECORDS ? total : DEBUG_GP1_RECORDS;
    // Sized for what can be listed, within the cap.
    const uint64_t listed = count < available ? count : available;
    // The default 4,096 records, if available, give 2,097,152 bytes plus the tail. The cap takes
    // over from 262,144 records, and the listing may then end early on space.
    size_t budget = size_t(listed) * kGp1EntryBytes;
    if (budget + kGp1Tail > kGp1BufferCap) budget = kGp1BufferCap - kGp1Tail;
    ReplyBuffer reply;
    if (!reply.open(budget + kGp1Tail)) {
        command_reply_error(id, "oom");
        return;
    }
    reply.put("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, u(total), u(available));
    // Until the ring has wrapped, the oldest record is in slot 0. Afterwards it is in the slot the
    // head points at, the next one to be overwritten.
    const uint64_t start = total <= DEBUG_GP1_RECORDS ? 0 : s_gp1_trace_head % DEBUG_GP1_RECORDS;
    uint64_t emitted = 0;
    // Runs over every available record and not just count of them, because those outside the frame
    // range are passed over without using up the count.
    for (uint64_t k = 0; k < available && emitted < count && reply.pos() < budget; ++k) {
        // With 5 records available, newest visits steps 4, 3, 2, 1, 0, counted from the oldest;
        // otherwise the order is 0 to 4.
        const uint64_t step = newest ? available - 1 - k : k;
        const DebugGp1Record &r = s_gp1_trace[(start + step) % DEBUG_GP1_RECORDS];
        if (int64_t(r.frame) < frame_lo || int64_t(r.frame) > frame_hi) continue;
        // A refused entry ends the listing and is not counted, so "emitted" matches the entries in
        // the array.
        if (!reply.entry(kGp1Tail,
                         "%s{\"seq\":%llu,\"val\":\"0x%08X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"cpu_pc\":\"0x%08X\","
                         "\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"sr\":\"0x%08X\","
                         "\"epc\":\"0x%08X\",\"frame\":%u}",
                         emitted ? "," : "", u(r.seq), r.val, r.func, r.pc, r.cpu_pc, r.ra, r.sp, r.a0, r.a1, r.sr,
                         r.epc, r.frame))
            break;
        ++emitted;
    }
    // Comes after the array because the number is known only once the scan is over.
    reply.put("],\"emitted\":%llu}", u(emitted));
    debug_server_send_line(reply.text());
}

// Only arms the capture and replies at once; the quads themselves are fetched with cmd_get_quads.
void cmd_capture_quads(int id, const char *) {
    gpu_arm_shaded_quad_capture();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void cmd_get_quads(int id, const char *) {
    const GpuShadedQuadCapture *quads = nullptr;
    // The array belongs to the GPU code and is only read here, never freed. A null pointer or a
    // negative count is reported as an empty list.
    int n = gpu_get_shaded_quad_capture(&quads);
    if (!quads || n < 0) n = 0;
    char buf[kQuadReplyBytes];
    size_t pos = 0;
    reply_text_put(buf, sizeof buf, &pos, "{\"id\":%d,\"ok\":true,\"count\":%d,\"quads\":[", id, n);
    for (int i = 0; i < n && pos < kQuadStopAt; ++i) {
        const GpuShadedQuadCapture &q = quads[i];
        // The masks keep the low 24 bits of each colour, so %06X always gives exactly six digits.
        reply_text_put(buf, sizeof buf, &pos,
                       "%s{\"v\":[%d,%d,%d,%d,%d,%d,%d,%d],\"c\":[\"0x%06X\",\"0x%06X\",\"0x%06X\",\"0x%06X\"]}",
                       i ? "," : "", q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3],
                       q.colour[0] & 0xFFFFFFu, q.colour[1] & 0xFFFFFFu, q.colour[2] & 0xFFFFFFu,
                       q.colour[3] & 0xFFFFFFu);
    }
    reply_text_put(buf, sizeof buf, &pos, "]}");
    debug_server_send_line(buf);
}

void cmd_vram_peek(int id, const char *request) {
    // x and y are not clamped, unlike the size; each pixel is tested on its own in the loop.
    const int x = json_get_int(request, "x", 0), y = json_get_int(request, "y", 0);
    const int w = command_clamp(json_get_int(request, "w", 8), 1, 128);
    const int h = command_clamp(json_get_int(request, "h", 1), 1, 128);
    ReplyBuffer reply;
    // Four hex digits per pixel plus room for the header and the end; the largest block, 128 by
    // 128, needs 65,792 bytes.
    if (!reply.open(size_t(w) * size_t(h) * 4 + 256)) {
        command_reply_error(id, "oom");
        return;
    }
    reply.put("{\"id\":%d,\"ok\":true,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"hex\":\"", id, x, y, w, h);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            // Added in 64 bits, because an x or y close to INT_MAX would overflow an int.
            const int64_t px = int64_t(x) + col, py = int64_t(y) + row;
            const bool inside = px >= 0 && py >= 0 && px < kVramWidth && py < kVramHeight;
            // Pixels outside VRAM are written as 0000 without being read, so the text is always w
            // x h x 4 digits, row by row. With x 1022 and w 4, the last two columns of each row
            // are zeros.
            reply.put("%04x", inside ? unsigned(gpu_vram_peek(unsigned(px), unsigned(py))) : 0u);
        }
    reply.put("\"}");
    debug_server_send_line(reply.text());
}

}  // extern "C"
