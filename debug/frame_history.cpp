// The frame recorder and its rings: the frame history (the store start-up
// allocates), the display ring, the fingerprint ring, the frame-read
// capture's buffer and the freeze marker.
#include "debug/frame_history.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fntrace.h"
#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "debug/debug_server_start.h"
#include "devices/sio.h"
#include "gpu/gpu.h"
#include "gpu/gpu_vram_dirty.h"
#include "renderers/gl_renderer_debug.h"

extern "C" {

// Turns each finished frame into records in fixed rings. debug_server_record_frame drives this: it
// fills a history slot and a display slot, then moves the shared frame and history counters on,
// and last stamps the s_fp accumulators into the fingerprint ring. Slots are reused, so
// debug_frame_held checks the span and the frame number stored in the slot before handing out a
// record. The read capture runs beside this, appending to s_rec_buf while the frame counter equals
// the armed frame.
uint64_t s_fp[DEBUG_FP_VALUES] = {DEBUG_FP_HASH_START, DEBUG_FP_HASH_START, 0, DEBUG_FP_HASH_START, 0, 0,
                                  DEBUG_FP_HASH_START, 0, 0};
DebugFpRecord s_fp_ring[DEBUG_FP_RECORDS];
// The slot written next, which is also the oldest once the ring is full.
uint32_t s_fp_head = 0;
// Counts every stamp since the last reset, so it can exceed the ring size.
uint64_t s_fp_total = 0;
int s_fp_reset_on_load = 0;

DebugDispSlot s_disp_ring[DEBUG_DISP_SLOTS];
uint16_t *s_disp_ring_px = nullptr;

DebugRecRecord s_rec_buf[DEBUG_REC_RECORDS];
uint32_t g_capture_freeze_frame = 0;

}  // extern "C"

namespace {

constexpr uint32_t kVramW = 1024, kVramH = 512;
constexpr uint32_t kSnapshotBytes = 128;

int s_disp_ring_allowed = -1;  // PSX_DISPLAY_RING, read at the first recorded frame

// Has to agree with the initializer of s_fp, or a run after a reset would not compare with a fresh
// one.
void fp_start_values() {
    for (int i = 0; i < DEBUG_FP_VALUES; ++i) s_fp[i] = 0;
    s_fp[0] = s_fp[1] = s_fp[3] = s_fp[6] = DEBUG_FP_HASH_START;  // wr, pc, ws, sp
}

void write_history(uint32_t frame, const CPUState *cpu, const GpuDisplayInfo &disp) {
    DebugFrameRecord &r = s_frame_history[frame % DEBUG_FRAME_HISTORY];
    // Clears the bytes of the frame that used this slot before, so a switched-off window does not
    // show old data.
    std::memset(&r, 0, sizeof r);
    r.frame = frame;
    r.verify = -1;
    r.diff_count = 0;
    std::memcpy(r.gpr, cpu->gpr, sizeof r.gpr);
    r.hi = cpu->hi;
    r.lo = cpu->lo;
    r.sr = cpu->cop0[12];
    r.cause = cpu->cop0[13];
    r.epc = cpu->cop0[14];
    r.i_stat = i_stat;
    r.i_mask = i_mask;
    r.disp_x = uint16_t(disp.display_x);
    r.disp_y = uint16_t(disp.display_y);
    r.disp_w = uint16_t(disp.width);
    r.disp_h = uint16_t(disp.height);
    r.disp_disabled = uint8_t(disp.disabled ? 1 : 0);
    r.pad_buttons = sio_get_pad_buttons();
    sio_get_freeze_diag(nullptr, nullptr, &r.sio_stat, &r.sio_ctrl, nullptr);
    r.dispatch_count = 0;
    r.total_dispatches = s_frame_count;
    // The text must not be empty: debug_frame_held takes an empty last_func as a slot never
    // written.
    std::snprintf(r.last_func, sizeof r.last_func, "%s", "(no tracking)");
    for (int s = 0; s < DEBUG_SNAPSHOT_SLOTS; ++s) {
        r.snapshot_addr[s] = s_snapshot_addrs[s];
        // Side-effect free: a slot on a device register reads nothing.
        if (s_snapshot_active[s] && s_snapshot_addrs[s])
            memory_peek_guest(s_snapshot_addrs[s], r.snapshot_data[s], kSnapshotBytes);
    }
}

bool display_ring_allowed() {
    if (s_disp_ring_allowed < 0) {
        const char *v = std::getenv("PSX_DISPLAY_RING");
        // Only a value beginning with 0 turns the ring off; unset or empty leaves it on. The
        // answer is kept for the rest of the run.
        s_disp_ring_allowed = !(v && v[0] == '0');
    }
    return s_disp_ring_allowed != 0;
}

void record_display(uint32_t frame, const GpuDisplayInfo &disp) {
    if (!display_ring_allowed()) return;
    if (!s_disp_ring_px) {
        s_disp_ring_px = static_cast<uint16_t *>(std::calloc(size_t(DEBUG_DISP_SLOTS) * DEBUG_DISP_SLOT_WORDS, 2));
        if (!s_disp_ring_px) return;  // tried again next frame
    }
    // The mask works as a remainder because 64 is a power of two: frame 70 goes to slot 6.
    const uint32_t slot = frame & (DEBUG_DISP_SLOTS - 1);
    DebugDispSlot &d = s_disp_ring[slot];
    d.frame = frame;
    // Cleared first and set again only after the pixels are in place. A disabled display still
    // ends up valid, with width and height 0.
    d.valid = 0;
    d.width = d.height = 0;
    d.depth24 = 0;
    if (!disp.disabled && disp.width && disp.height) {
        const uint32_t w = disp.width < DEBUG_DISP_MAX_W ? disp.width : DEBUG_DISP_MAX_W;
        const uint32_t h = disp.height < DEBUG_DISP_MAX_H ? disp.height : DEBUG_DISP_MAX_H;
        d.width = uint16_t(w);
        d.height = uint16_t(h);
        d.depth24 = uint8_t(disp.depth24 ? 1 : 0);
        uint16_t *px = debug_disp_slot_pixels(slot);
        // A picture that crosses the edge of VRAM, such as x 800 with width 320, is not asked of
        // the renderer but read pixel by pixel.
        const bool inside = disp.display_x + w <= kVramW && disp.display_y + h <= kVramH;
        if (!inside || !gl_renderer_fbo_peek(int(disp.display_x), int(disp.display_y), int(w), int(h), px)) {
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) px[y * w + x] = gpu_vram_peek(disp.display_x + x, disp.display_y + y);
        }
    }
    uint16_t *vram = debug_disp_slot_vram(slot);
    // The renderer's copy is preferred, then the software VRAM; zeros come last, so the slot never
    // keeps an older frame's image.
    if (!gl_renderer_fbo_peek(0, 0, int(kVramW), int(kVramH), vram)) {
        const uint16_t *soft = gpu_get_vram();
        if (soft)
            std::memcpy(vram, soft, size_t(kVramW) * kVramH * 2);
        else
            std::memset(vram, 0, size_t(kVramW) * kVramH * 2);
    }
    d.valid = 1;
}

}  // namespace

extern "C" {

uint16_t *debug_disp_slot_pixels(uint32_t slot) {
    return s_disp_ring_px ? s_disp_ring_px + size_t(slot % DEBUG_DISP_SLOTS) * DEBUG_DISP_SLOT_WORDS : nullptr;
}
// The VRAM copy follows the 640 x 256 picture area, 163,840 words into the slot, whatever size the
// picture has.
uint16_t *debug_disp_slot_vram(uint32_t slot) {
    uint16_t *px = debug_disp_slot_pixels(slot);
    return px ? px + DEBUG_DISP_MAX_W * DEBUG_DISP_MAX_H : nullptr;
}

const DebugFrameRecord *debug_frame_held(uint64_t frame) {
    if (!s_frame_history) return nullptr;
    const uint64_t oldest = s_history_count > DEBUG_FRAME_HISTORY ? s_history_count - DEBUG_FRAME_HISTORY : 0;
    if (frame < oldest || frame >= s_history_count) return nullptr;
    const DebugFrameRecord &r = s_frame_history[frame % DEBUG_FRAME_HISTORY];
    // The number test rejects a slot still holding an older frame, which happens when quiet video
    // moved the counter without writing.
    return r.frame == uint32_t(frame) && r.last_func[0] ? &r : nullptr;
}

void debug_server_record_frame(void) {
    const uint64_t frame = s_frame_count;
    if (debug_server_fmv_quiet()) {
        s_frame_count = frame + 1;
        s_history_count = frame + 1;
        return;
    }
    CPUState *cpu = debug_cpu_ptr;
    // Here the counters stay put, so frame numbers do not advance without a store and a CPU.
    if (!s_frame_history || !cpu) return;
    GpuDisplayInfo disp;
    std::memset(&disp, 0, sizeof disp);
    gpu_get_display_info(&disp);
    write_history(uint32_t(frame), cpu, disp);
    record_display(uint32_t(frame), disp);

    // Moved only after the slots are filled, because write_history reads the counter and
    // debug_frame_held trusts it.
    s_frame_count = frame + 1;
    s_history_count = frame + 1;
    DebugFpRecord &f = s_fp_ring[s_fp_head];
    f.frame = uint32_t(frame + 1);
    std::memcpy(f.v, s_fp, sizeof f.v);
    f.cyc = parity_host_cycle();
    ++s_fp_total;
    s_fp_head = (s_fp_head + 1) % DEBUG_FP_RECORDS;
}

int debug_server_note_savestate_loaded(void) {
    if (!s_fp_reset_on_load) return 0;
    s_fp_reset_on_load = 0;
    // The old records stay in the ring, but a total of 0 hides them from readers.
    fp_start_values();
    s_fp_head = 0;
    s_fp_total = 0;
    return 1;
}

void debug_server_rec_append(uint8_t kind, uint32_t address, uint32_t value, uint32_t pc, uint32_t ra) {
    // The sign is tested before the cast, which would turn -1 into a huge frame number.
    if (s_rec_frame < 0 || uint64_t(s_rec_frame) != s_frame_count) return;
    // When the buffer is full the earliest records are kept and later ones are only counted.
    if (s_rec_count >= DEBUG_REC_RECORDS) {
        ++s_rec_overflow;
        return;
    }
    DebugRecRecord &r = s_rec_buf[s_rec_count++];
    r.kind = kind;
    r.addr = address;
    r.val = value;
    r.pc = pc;
    r.ra = ra;
    r.cyc = parity_host_cycle();
}

const char *debug_rec_kind_str(unsigned kind) {
    static const char *const kNames[] = {"ramw", "spw", "mmiow", "mmior", "ramr"};
    return kind < 5 ? kNames[kind] : "?";
}

}  // extern "C"
