// Rewind (see state/rewind.h): the settings and their resolution, the
// captures and loads at the safe points, the thumbnail list beside the
// snapshot ring, the strip's navigation, slide and image.
#include "state/rewind.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cdrom/cdrom.h"
#include "core/interrupts.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "core/traps.h"
#include "devices/mdec.h"
#include "gpu/gpu.h"
#include "host/bringup_neighbours.h"
#include "host/host_frame_neighbours.h"
#include "host/host_services.h"
#include "host/present_neighbours.h"
#include "state/boot_state.h"
#include "state/host_keymap.h"
#include "state/netplay.h"
#include "state/overlay_font.h"
#include "state/savestate.h"
#include "state/snap_ring.h"

namespace {

// Records machine snapshots at intervals during play and puts one back when the player picks it.
// psx_rewind_note_frame counts frames and marks a capture due; psx_rewind_poll, which is given the
// CPU state, then does the capture or a requested load. The strip's functions move a selection and
// request a load by tick, while psx_rewind_present_tick moves the slide and
// psx_rewind_overlay_image supplies the panel. A snapshot in the ring and its thumbnail in the
// list are matched by tick, so capture and load update both. Nothing is recorded until
// psx_rewind_configure has succeeded.
constexpr uint32_t kThumbW = SAVESTATE_THUMB_W, kThumbH = SAVESTATE_THUMB_H;
constexpr uint32_t kThumbPixels = kThumbW * kThumbH;
// That is 12289 words, so a depth of 50 takes about 2.5 million bytes for thumbnails.
constexpr uint32_t kEntryWords = 1 + kThumbPixels;  // the tick, then the pixels
constexpr uint32_t kNone = 0xFFFFFFFFu;

constexpr uint32_t kIntervals[] = {1, 4, 8, 12, 15};
constexpr uint32_t kDepths[] = {50, 100, 150, 200};

constexpr uint32_t kRepeatFirstMs = 280, kRepeatNextMs = 70;
constexpr float kSlideMs = 180.0f;

// ---- settings ------------------------------------------------------------------------------

int s_enabled = -1;
// In the preferences -1 means that none was set; in s_enabled it means that resolve() has not run
// yet.
int s_enabled_pref = -1;
int s_interval_pref = -1;
int s_depth_pref = -1;
uint32_t s_interval = 15;
uint32_t s_fmv_interval = 4;
uint32_t s_depth = 50;

// ---- run state -----------------------------------------------------------------------------

int s_configured = 0;
uint32_t s_bios = 0, s_entry = 0;
RbeSnapRing *s_ring = nullptr;
// s_depth thumbnail entries (a tick, then 128 x 96 ARGB pixels). List entry
// i, oldest first, lives in store entry s_slot[i] with its tick in
// s_ticks[i]; s_slot is a permutation of the store's entries whose tail
// past s_count names the free ones, so dropping the oldest moves indices.
uint32_t *s_thumbs = nullptr;
uint32_t *s_ticks = nullptr;
uint32_t *s_slot = nullptr;
int s_count = 0;
int s_sel = 0;
// Counts played frames and is the key of a capture. A load sets it back to the loaded tick, so the
// same numbers can come round again with new contents.
uint32_t s_frame = 0;
uint32_t s_last_capture_frame = kNone;
int s_capture_due = 0;

int s_open = 0;
int s_anim_dir = 0;
// 0 means that the slide has not been timed yet: the next psx_rewind_present_tick notes the start,
// with a real tick of 0 noted as 1.
uint32_t s_anim_t0 = 0;
float s_slide = 0.0f;
int s_load_pending = 0;
uint32_t s_load_tick = 0;

int s_left_was = 0, s_right_was = 0, s_acc_was = 0, s_can_was = 0;
int s_rep_dir = 0;
uint32_t s_rep_next = 0;

uint32_t s_panel[REWIND_STRIP_W * REWIND_STRIP_H];
int s_panel_dirty = 1;

// The accepted value nearest to v, a tie going to the smaller.
template <size_t N>
uint32_t snap(long long v, const uint32_t (&accepted)[N]) {
    uint32_t best = accepted[0];
    // -1 marks that nothing was compared yet. The strict < below keeps the earlier, smaller value
    // on a tie: 10 lies 2 from both 8 and 12 and gives 8.
    long long best_distance = -1;
    for (uint32_t a : accepted) {
        const long long d = v > a ? v - a : a - v;
        if (best_distance < 0 || d < best_distance) {
            best = a;
            best_distance = d;
        }
    }
    return best;
}

// The variable as a decimal number when set and non-empty.
bool env_number(const char *name, long long &out) {
    const char *text = std::getenv(name);
    if (!text || !*text) return false;
    // Text that does not start with a number reads as 0, which resolve() treats like a written 0.
    out = std::strtoll(text, nullptr, 10);
    return true;
}

bool env_rewind_set() {
    const char *text = std::getenv("PSX_REWIND");
    return text && *text;
}

void resolve() {
    // Later calls keep what the first one found, so a change of the variables during a run has no
    // effect on these values.
    if (s_enabled != -1) return;
    // A set variable wins over the preference, and its first character decides: '0' is off,
    // anything else is on. With neither set, rewind is off.
    s_enabled = env_rewind_set() ? std::getenv("PSX_REWIND")[0] != '0' : s_enabled_pref == 1;
    long long v = 0;
    // Numbers out of range are pulled in before the snap: 0 becomes 1, while -5 or 90 becomes 60
    // and then 15, the nearest accepted interval.
    if (env_number("PSX_REWIND_INTERVAL", v))
        s_interval = snap(v == 0 ? 1 : (v < 0 || v > 60) ? 60 : v, kIntervals);
    else
        s_interval = s_interval_pref >= 0 ? uint32_t(s_interval_pref) : 15;
    if (env_number("PSX_REWIND_FMV_INTERVAL", v))
        s_fmv_interval = uint32_t(v == 0 ? 1 : (v < 0 || v > 16) ? 16 : v);
    else
        s_fmv_interval = 4;
    // A negative number or one above 200 gives 200; one below 4 gives 4 and so 50; 125 is a tie
    // and gives 100.
    if (env_number("PSX_REWIND_DEPTH", v))
        s_depth = snap(v < 0 || v > 200 ? 200 : v < 4 ? 4 : v, kDepths);
    else
        s_depth = s_depth_pref >= 0 ? uint32_t(s_depth_pref) : 50;
}

bool active() { return s_enabled == 1 && s_configured && s_ring; }

// Leaves s_count alone, so it is paired with forget_run(): a count above 0 with null arrays would
// make the list functions read through them.
void free_store() {
    rbe_snap_ring_destroy(s_ring);
    s_ring = nullptr;
    std::free(s_thumbs);
    std::free(s_ticks);
    std::free(s_slot);
    s_thumbs = s_ticks = s_slot = nullptr;
}

void forget_run() {
    s_count = 0;
    s_sel = 0;
    s_configured = 0;
    s_open = 0;
    s_slide = 0.0f;
    s_anim_dir = 0;
    s_anim_t0 = 0;
    s_load_pending = 0;
    s_capture_due = 0;
    s_panel_dirty = 1;
}

uint32_t *thumb_of(int entry) { return s_thumbs + size_t(s_slot[entry]) * kEntryWords; }

// Input and captures go by s_open and so change at once, while the slide down is still to be
// drawn.
void close_strip() {
    s_open = 0;
    s_anim_dir = -1;
    s_anim_t0 = 0;
}

void move_selection(int delta) {
    if (s_count == 0) return;
    int sel = s_sel + delta;
    if (sel > s_count - 1) sel = s_count - 1;
    if (sel < 0) sel = 0;
    s_sel = sel;
    s_panel_dirty = 1;
}

// ---- captures ------------------------------------------------------------------------------

// The list entry that takes a capture of tick: the one with that tick, the
// next free one, or (at capacity) the oldest's moved to the end.
int entry_for(uint32_t tick) {
    // A tick can come twice: s_capture_due survives a load, so the next poll may capture at the
    // tick just loaded. Reusing its entry keeps the ticks unique and rising.
    for (int i = 0; i < s_count; ++i)
        if (s_ticks[i] == tick) return i;
    if (uint32_t(s_count) == s_depth) {
        // The oldest capture's store entry is reused for the newest: slots 7, 8, 9 become 8, 9, 7,
        // and no pixels are moved. The last tick is stale until capture() writes it.
        const uint32_t oldest = s_slot[0];
        std::memmove(s_ticks, s_ticks + 1, sizeof *s_ticks * (s_count - 1));
        std::memmove(s_slot, s_slot + 1, sizeof *s_slot * (s_count - 1));
        s_slot[s_count - 1] = oldest;
        return s_count - 1;
    }
    // The slot at s_count is the first free one of the permutation, so raising the count is what
    // claims it.
    return s_count++;
}

void capture(CPUState *cpu, uint32_t hint) {
    if (!cpu) return;
    const uint32_t pc = savestate_choose_resume_pc(cpu, hint);
    if (!pc || !psx_irq_resume_context_snapshot_safe_at(pc)) return;  // still due: the next poll tries again
    const uint32_t tick = s_frame;
    // The snapshot must hold the chosen resume address while the running CPU stays as it is, so
    // the pc is set in a copy.
    CPUState copy = *cpu;
    copy.pc = pc;
    uint8_t *data = nullptr;
    size_t length = 0;
    if (!boot_state_save_buffer_raw(&copy, s_bios, s_entry, &data, &length)) return;
    // Stored before the list is touched, so a refusal leaves the list as it was. s_capture_due
    // then stays set and the next poll tries again.
    if (!rbe_snap_ring_store(s_ring, tick, data, length)) {
        std::free(data);
        return;
    }
    const int entry = entry_for(tick);
    s_ticks[entry] = tick;
    uint32_t *thumb = thumb_of(entry);
    thumb[0] = tick;
    savestate_sample_thumb(thumb + 1, 0x00000000u);  // a display that is off: transparent
    // Captures run with the strip closed, so this does not pull the selection away from a player
    // who is browsing.
    s_sel = entry;
    s_panel_dirty = 1;
    s_capture_due = 0;
    s_last_capture_frame = tick;
}

// ---- loads ---------------------------------------------------------------------------------

void load(CPUState *cpu) {
    // Cleared first, so a load refused below is given up and not tried again at the next poll.
    s_load_pending = 0;
    close_strip();
    if (!cpu) return;
    if (!psx_hle_scheduler_enabled()) {
        std::fputs("tolvane: rewind load needs HLE scheduler\n", stderr);
        return;
    }
    const uint32_t tick = s_load_tick;
    uint64_t length = 0;
    const uint8_t *data = rbe_snap_ring_peek(s_ring, tick, &length);
    if (!data || length == 0) return;
    // Refused before anything is applied when it would resume where the
    // guest cannot run; a snapshot the reader refuses leaves the machine
    // as it was.
    uint32_t pc = 0;
    if (!boot_state_peek_resume_pc(data, size_t(length), &pc) || !savestate_resume_pc_usable(pc)) return;
    if (!boot_state_load_buffer(data, size_t(length), s_bios, s_entry, cpu)) return;

    // The future is gone: snapshots and thumbnails after the loaded tick.
    rbe_snap_ring_drop_after(s_ring, tick);
    // Kept entries stay in front and dropped slots end up behind them, which keeps s_slot a
    // permutation. Loading tick 30 from 15, 30, 45, 60 leaves a count of 2, with the last two
    // slots free again.
    int kept = 0;
    for (int i = 0; i < s_count; ++i) {
        if (s_ticks[i] > tick) continue;
        const uint32_t slot = s_slot[i];
        s_slot[i] = s_slot[kept];
        s_slot[kept] = slot;
        s_ticks[kept++] = s_ticks[i];
    }
    s_count = kept;
    if (s_sel > s_count - 1) s_sel = s_count > 0 ? s_count - 1 : 0;
    // Counting goes on from the loaded tick: after loading 30 with an interval of 15, the next
    // regular capture is due at 45.
    s_frame = tick;
    s_last_capture_frame = tick;
    s_panel_dirty = 1;

    // The order matters: the machine is already restored here, and the resume at the end must find
    // the cycles and the interrupts resynced to it.
    psx_cycles_resync_after_restore(cpu);
    interrupts_resync_after_restore();
    cdrom_accelerate_after_savestate();
    psx_frontend_on_savestate_loaded();
    host_osd_push("Rewind loaded", 1200);
    psx_scheduler_resume_at(cpu->pc);
}

// ---- the strip image -----------------------------------------------------------------------

constexpr int kW = REWIND_STRIP_W, kH = REWIND_STRIP_H;
// Alpha 0xE0 lets a little of the game picture show through the panel; the other colours are
// opaque.
constexpr uint32_t kBackground = 0xE0101218u, kGold = 0xFFFFD24Du, kText = 0xFFE8E8E8u;
constexpr uint32_t kDim = 0xFF888888u, kWord = 0xFFE2E5EBu, kMenu = 0xFFAAAAAAu, kEdge = 0xFF3A3A3Au;
constexpr uint32_t kPad = 0xFFD7DCE6u, kCross = 0xFF5FA8FFu, kCircle = 0xFFFF6B6Bu;

void put(int x, int y, uint32_t argb) {
    if (x >= 0 && x < kW && y >= 0 && y < kH) s_panel[y * kW + x] = argb;
}

void fill(int x0, int y0, int x1, int y1, uint32_t argb) {  // inclusive corners
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) put(x, y, argb);
}

void text(int x, int y, const char *s, uint32_t argb) { overlay_font_draw(s_panel, kW, kH, x, y, s, argb, 1); }

// A thumbnail drawn w x h at (x, y) inside a frame `edge` pixels wide.
void draw_thumb(const uint32_t *pixels, int x, int y, int w, int h, int edge, uint32_t frame) {
    // Thumbnails wholly beside the strip are skipped here, and those cut by its edge are tested
    // pixel by pixel below. Rows are not tested in that copy, so y to y + h must lie within the
    // strip, which the fixed positions in redraw() see to.
    if (x + w + edge <= 0 || x - edge >= kW) return;
    fill(x - edge, y - edge, x + w + edge - 1, y - 1, frame);
    fill(x - edge, y + h, x + w + edge - 1, y + h + edge - 1, frame);
    fill(x - edge, y, x - 1, y + h - 1, frame);
    fill(x + w, y, x + w + edge - 1, y + h - 1, frame);
    for (int r = 0; r < h; ++r) {
        // Nearest-row sampling: for h = 72, row 71 reads source row 71 x 96 / 72 = 94. The
        // multiplication comes first, as r / h alone would be 0 for each row.
        const uint32_t *row = pixels + size_t(r * int(kThumbH) / h) * kThumbW;
        for (int c = 0; c < w; ++c)
            if (x + c >= 0 && x + c < kW) s_panel[(y + r) * kW + x + c] = row[c * int(kThumbW) / w];
    }
}

void redraw() {
    for (uint32_t &p : s_panel) p = kBackground;
    text(12, 8, "REWIND", kGold);
    char line[64];
    if (s_count > 0) {
        std::snprintf(line, sizeof line, "%d / %u   F%u", s_sel + 1, unsigned(s_count), unsigned(s_ticks[s_sel]));
        text(120, 8, line, kText);
    } else {
        text(120, 8, "NO SNAPSHOTS YET", kDim);
    }

    // The legend's glyphs, their boxes' tops at y 155.
    overlay_glyph_pad(s_panel, kW, kH, 12, 155, kPad);
    text(36, 159, "SEEK", kWord);
    overlay_glyph_cross(s_panel, kW, kH, 116, 155, kCross);
    text(140, 159, "LOAD", kWord);
    overlay_glyph_circle(s_panel, kW, kH, 216, 155, kCircle);
    text(240, 159, "CLOSE", kWord);
    char label[32];
    host_keymap_label(HOST_ACTION_REWIND, label, sizeof label);
    std::snprintf(line, sizeof line, "%s MENU", label[0] ? label : "F8");
    text(512, 159, line, kMenu);

    for (int i = 0; i < s_count; ++i) {
        // The selected one stands at 260 and is 120 wide, the others 96, so those to its right
        // move by the extra 24. Its neighbours cover 154 to 250 and 390 to 486, 10 pixels away on
        // either side.
        const int x = 260 + (i - s_sel) * 106;
        const uint32_t *pixels = thumb_of(i) + 1;
        if (i == s_sel)
            draw_thumb(pixels, x, 20, 120, 90, 3, kGold);
        else
            draw_thumb(pixels, i > s_sel ? x + 24 : x, 28, 96, 72, 1, kEdge);
    }
    s_panel_dirty = 0;
}

}  // namespace

extern "C" {

// ---- settings and set-up -------------------------------------------------------------------

void psx_rewind_set_enabled(int on) {
    s_enabled_pref = on ? 1 : 0;
    // The preference is kept for a later resolve(); it acts at once if the settings are already
    // resolved and the variable does not overrule it.
    if (s_enabled != -1 && !env_rewind_set()) s_enabled = s_enabled_pref;
}

void psx_rewind_set_interval(int frames) {
    s_interval_pref = int(snap(frames, kIntervals));
    if (s_enabled != -1) s_interval = uint32_t(s_interval_pref);
}

void psx_rewind_set_depth(int snapshots) {
    s_depth_pref = int(snap(snapshots, kDepths));
    if (s_enabled != -1) s_depth = uint32_t(s_depth_pref);
}

int psx_rewind_configure(uint32_t bios_checksum, uint32_t entry_pc) {
    resolve();
    if (s_enabled != 1) return 0;
    free_store();
    forget_run();
    s_bios = bios_checksum;
    s_entry = entry_pc;
    s_ring = rbe_snap_ring_create(s_depth);
    s_thumbs = static_cast<uint32_t *>(std::calloc(size_t(s_depth) * kEntryWords, sizeof(uint32_t)));
    s_ticks = static_cast<uint32_t *>(std::calloc(s_depth, sizeof(uint32_t)));
    s_slot = static_cast<uint32_t *>(std::calloc(s_depth, sizeof(uint32_t)));
    if (!s_ring || !s_thumbs || !s_ticks || !s_slot) {
        free_store();
        std::fputs("tolvane: rewind alloc failed \xE2\x80\x94 disabled\n", stderr);
        // From here on a configure returns early, until the setting is switched on again.
        s_enabled = 0;
        return 0;
    }
    // Entry i starts with store entry i; captures and loads then only reorder these numbers.
    for (uint32_t i = 0; i < s_depth; ++i) s_slot[i] = i;
    // Set after the allocations, because active() takes it as leave to use them.
    s_configured = 1;
    s_frame = 0;
    s_last_capture_frame = kNone;
    // The seconds assume 60 frames a second: 15 x 50 / 60 gives 12.5.
    std::fprintf(stderr, "tolvane: rewind on (interval=%u fmv=%u depth=%u ~%.1fs) \xE2\x80\x94 F8 / View / L3\n",
                 unsigned(s_interval), unsigned(s_fmv_interval), unsigned(s_depth), s_interval * s_depth / 60.0);
    return 1;
}

void psx_rewind_shutdown(void) {
    free_store();
    forget_run();
}

int psx_rewind_enabled(void) {
    resolve();
    return active() ? 1 : 0;
}

// ---- the frame and the poll ----------------------------------------------------------------

void psx_rewind_note_frame(void) {
    resolve();
    // The count stands still while the strip is open, so time spent browsing adds nothing to the
    // ticks.
    if (!active() || s_open || psx_netplay_active()) return;
    ++s_frame;
    const bool video = gpu_display_is_depth24() || mdec_recently_active(8) || cdrom_xa_stream_active();
    // Video can shorten the interval but not lengthen it: with 4 and 15 it is 4, while a set
    // interval of 1 stays 1.
    const uint32_t interval = video && s_fmv_interval < s_interval ? s_fmv_interval : s_interval;
    // kNone is tested apart because the unsigned difference from it is small: frame 1 minus kNone
    // is 2, which would put off the first capture.
    if (s_last_capture_frame == kNone || s_frame - s_last_capture_frame >= interval) s_capture_due = 1;
}

void psx_rewind_poll(CPUState *cpu, uint32_t pc) {
    resolve();
    if (!active()) return;
    // A load goes first and ends the poll even when a capture is due, since it replaces the state
    // that would be captured.
    if (s_load_pending) {
        load(cpu);
        return;
    }
    if (s_capture_due && !s_open && !psx_netplay_active()) capture(cpu, pc);
}

// ---- the strip -----------------------------------------------------------------------------

int psx_rewind_toggle(void) {
    resolve();
    if (!active()) {
        host_osd_push("Rewind is off \xE2\x80\x94 enable it in Settings", 1800);
        return 0;
    }
    if (psx_netplay_active()) {
        host_osd_push("Rewind off during netplay", 1500);
        return 0;
    }
    if (s_open) {
        close_strip();
        return 1;
    }
    s_open = 1;
    s_anim_dir = 1;
    s_anim_t0 = 0;
    // Inputs held as the strip opens count only once released.
    s_left_was = s_right_was = s_acc_was = s_can_was = 1;
    s_rep_dir = 0;
    if (s_count > 0) {
        s_sel = s_count - 1;
        host_osd_push("Rewind", 1200);
    } else {
        host_osd_push("Rewind (no snaps yet)", 1200);
    }
    s_panel_dirty = 1;
    return 1;
}

int psx_rewind_is_open(void) { return s_open; }

void psx_rewind_nav_held(int left, int right, int accept, int cancel, uint64_t now_ms) {
    if (!s_open) return;
    const uint32_t now = uint32_t(now_ms);
    left = left != 0;
    right = right != 0;
    accept = accept != 0;
    cancel = cancel != 0;
    const bool left_edge = left && !s_left_was, right_edge = right && !s_right_was;
    const bool cancel_edge = cancel && !s_can_was, accept_edge = accept && !s_acc_was;
    // Stored before the early returns: an accept with no snapshots leaves the strip open, and the
    // button still held must not count as a new press at the next call.
    s_left_was = left;
    s_right_was = right;
    s_acc_was = accept;
    s_can_was = cancel;
    // Looked at before accept, so cancel wins when both arrive in one call.
    if (cancel_edge) {
        close_strip();
        return;
    }
    if (accept_edge) {
        if (s_count > 0) {
            // The load itself waits for the next psx_rewind_poll, as the CPU state is not at hand
            // here.
            s_load_tick = s_ticks[s_sel];
            s_load_pending = 1;
            close_strip();
        }
        return;
    }
    if (left_edge || right_edge) {
        // Left wins when both edges come in the same call.
        s_rep_dir = left_edge ? -1 : 1;
        move_selection(s_rep_dir);
        s_rep_next = now + kRepeatFirstMs;
    } else if (!left && !right) {
        s_rep_dir = 0;
    } else if ((left ? -1 : 1) == s_rep_dir && int32_t(now - s_rep_next) >= 0) {
        // Pressed at 1000 ms and held, a direction repeats from 1280 on, then at steps of 70 ms.
        // The next time is counted from this call, so a late call makes a single step and no
        // burst. With both held, left is the one compared, so a right pressed second repeats only
        // after left is released.
        move_selection(s_rep_dir);
        s_rep_next = now + kRepeatNextMs;
    }
}

void psx_rewind_present_tick(uint64_t now_ms) {
    if (!s_anim_dir) return;
    const uint32_t now = uint32_t(now_ms);
    if (!s_anim_t0) s_anim_t0 = now ? now : 1;
    const float t = float(uint32_t(now - s_anim_t0)) / kSlideMs;
    bool done = t > 1.0f;
    if (!done) {
        // Eases out: halfway in time e is 0.75, so the strip is three quarters up when opening and
        // one quarter up when closing.
        const float e = 1.0f - (1.0f - t) * (1.0f - t);
        s_slide = s_anim_dir > 0 ? e : 1.0f - e;
        done = s_anim_dir > 0 ? e >= 0.999f : s_slide <= 0.001f;
    }
    if (done) {
        s_slide = s_anim_dir > 0 ? 1.0f : 0.0f;
        s_anim_dir = 0;
        s_anim_t0 = 0;
    }
}

float psx_rewind_slide(void) { return s_slide; }

// s_slide can still be 0 just after opening, so the other two conditions must count or the start
// of the slide would not be asked for.
int psx_rewind_needs_present(void) { return s_slide > 0.01f || s_open || s_anim_dir != 0 ? 1 : 0; }

int psx_rewind_cancel(void) {
    if (!s_open) return 0;
    close_strip();
    return 1;
}

int psx_rewind_accept(void) {
    if (!s_open || s_count == 0) return 0;
    s_load_tick = s_ticks[s_sel];
    s_load_pending = 1;
    close_strip();
    return 1;
}

int psx_rewind_move(int delta) {
    if (!s_open) return 0;
    move_selection(delta);
    return 1;
}

int psx_rewind_overlay_image(const uint32_t **pixels, int *width, int *height) {
    // Tested before the redraw, so a hidden strip costs no drawing and stays dirty until it is
    // seen.
    if (s_slide <= 0.01f) return overlay_image_none(pixels, width, height);
    if (s_panel_dirty) redraw();
    if (pixels) *pixels = s_panel;
    if (width) *width = kW;
    if (height) *height = kH;
    return 1;
}

void psx_rewind_reset_for_tests(void) {
    psx_rewind_shutdown();
    // Back to unresolved, so the next use reads the variables again.
    s_enabled = s_enabled_pref = s_interval_pref = s_depth_pref = -1;
    s_interval = 15;
    s_fmv_interval = 4;
    s_depth = 50;
    s_frame = 0;
    s_last_capture_frame = kNone;
    s_left_was = s_right_was = s_acc_was = s_can_was = 0;
    s_rep_dir = 0;
    s_rep_next = 0;
}

RewindTestView psx_rewind_view_for_tests(void) {
    // The list and the ring are handed out by pointer, so the view must not be used after a
    // configure, shutdown or reset, which can free them.
    return {s_frame, s_count, s_sel, s_ticks, s_load_pending, s_load_tick, s_ring};
}

}  // extern "C"
