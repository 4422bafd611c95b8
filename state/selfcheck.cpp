// The determinism self-check (see state/selfcheck.h): the settings, the
// phases driven at every frame end, the snapshot and the reloads at the
// safe points, the comparisons and their lines, the mash generator. The
// phase, its queries and the poll's gate live in state/selfcheck_phase.cpp.
//
// A reload leaves through the scheduler's long jump, out of the host frame
// or the interrupt check that called it: no frame on the way to it holds
// an object with a destructor; texts live in fixed arrays.
#include "state/selfcheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_lockstep.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "core/traps.h"
#include "devices/sio.h"
#include "devices/spu.h"
#include "gpu/gpu.h"
#include "host/bringup_neighbours.h"
#include "host/host_frame_neighbours.h"
#include "host/host_services.h"
#include "input/input_neighbours.h"
#include "overlays/overlay_loader.h"
#include "state/boot_state.h"
#include "state/savestate.h"
#include "state/selfcheck_internal.h"
#include "state/state_digest.h"

// Tests whether the guest replays identically from a snapshot: a window records the digests and
// pads of a span of frames, then rewinds and reruns them. psx_selfcheck_finish_frame drives the
// phases from armed through snapshot, recording, reload and replay; sc_poll takes the snapshot
// between frame ends, and psx_selfcheck_flush_load makes the staged reload. Optional warm-up
// replays come first, then three counted ones, each begun by reloading the same blob. Only a
// difference between replays 2 and 3 fails a window; earlier ones are just reported.
// psx_selfcheck_init must run first, since the phases share the static state it sets up.
static_assert(sizeof(NetplayPadRecord) == 8, "a pad record is 8 bytes");
static_assert(sizeof(SelfCheckFrame) == 128, "a frame record is 128 bytes");

namespace {

constexpr uint32_t kFirstWindow = 900;      // boundaries after init before the first window
constexpr uint32_t kArmFrames = 10;         // frames a snapshot or reload may wait
constexpr uint32_t kPartsText = 128;
constexpr uint32_t kDriftText = 160;
constexpr uint32_t kGprText = 512;
constexpr uint32_t kGprListed = 12;

// Resume pcs the snapshot never takes: the exception vectors in RAM and,
// with the boot exception vectors selected, in ROM.
constexpr uint32_t kRefillVector = 0x80000000u, kExceptionVector = 0x80000080u;
constexpr uint32_t kRomException = 0xBFC00180u;
constexpr uint32_t kRomBase = 0xBFC00000u, kRomWindow = 0x00100000u;  // 1 MiB
constexpr uint32_t kLowPhysical = 0x1000u;  // the first 4 KiB: vectors and kernel variables

// ---- settings ----------------------------------------------------------------------------

uint32_t s_interval = 600;
uint32_t s_span = 32;
int s_fault = 0;
uint32_t s_prime = 1;
int s_mash = 0;
uint32_t s_mash_rate = 75;
uint32_t s_mash_seed = 12648430u;

// ---- module state ------------------------------------------------------------------------

CPUState *s_cpu = nullptr;
uint32_t s_bios_checksum = 0, s_entry_pc = 0;

// Counts frame ends and keeps rising through the replays: a reload puts back s_frame_count but not
// this, so deadlines and window starts stay in order.
uint32_t s_boundary = 0;
uint32_t s_next_window = kFirstWindow;
uint32_t s_window_no = 0;
uint32_t s_arm_deadline = 0;

// Heap memory owned here from take_snapshot until drop_blob; all replays of a window load from it.
uint8_t *s_blob = nullptr;
size_t s_blob_len = 0;
// Noted when the blob is made. sc_do_load puts the cycle count and the host frame back after each
// restore, and the recording's index counts from the boundary.
uint32_t s_snap_boundary = 0, s_snap_csv = 0;
uint64_t s_snap_host_frame = 0;

NetplayPadRecord s_staged[SELFCHECK_PAD_SLOTS];
SelfCheckFrame s_rec[SELFCHECK_MAX_SPAN];
// Holds the reference for the next comparison, not replay 1 alone: replay 2 is checked against
// replay 1 here and then overwrites it entry by entry, so replay 3 meets replay 2.
SelfCheckFrame s_r1[SELFCHECK_MAX_SPAN];
uint32_t s_r1_gpr[SELFCHECK_MAX_SPAN][32];
uint64_t s_r1_cyc[SELFCHECK_MAX_SPAN];
uint32_t s_r1_csv[SELFCHECK_MAX_SPAN];
uint32_t s_r1_pc[SELFCHECK_MAX_SPAN];

// Number of the counted replay, 1 to 3, raised by sc_do_load once a restore has succeeded; 0 from
// the end of the recording until the first counted replay.
uint32_t s_pass = 0;
int s_warming = 0;
uint32_t s_prime_left = 0;
uint32_t s_replay_idx = 0;
// Set by stage_reload; while it is set sc_poll leaves the reload to psx_selfcheck_flush_load.
int s_load_after_present = 0;

// Three separate counts of differing frames: drift is replay 1 against the recording, cold is
// replay 2 against replay 1, and s_mismatches is replay 3 against replay 2, the one that decides
// PASS or FAIL.
uint32_t s_drift = 0, s_drift_first_idx = 0;
char s_drift_parts[kPartsText];
uint32_t s_cold_mismatches = 0, s_cold_first_idx = 0;
uint32_t s_mismatches = 0, s_first_bad_idx = 0;
uint32_t s_windows_pass = 0, s_windows_fail = 0;

SelfCheckFrame s_post_load_r1;
uint32_t s_post_load_r1_gpr[32];
uint32_t s_post_load_r1_pc = 0;
uint64_t s_post_load_r1_cyc = 0, s_post_load_r1_host_frame = 0;
int s_post_load_r1_valid = 0;

uint32_t s_mash_rng = 12648430u;
uint16_t s_mash_word = 0xFFFF;
uint32_t s_mash_hold_left = 0;
// -1 equals no 32-bit boundary, so the first call latches even at boundary 0.
int64_t s_mash_latched_boundary = -1;
uint32_t s_mash_edges = 0;

// The pad buttons the mash presses, by draw.
constexpr uint16_t sc_mash_bits[12] = {
    0x0010, 0x0040, 0x0080, 0x0020,  // Up, Down, Left, Right
    0x1000, 0x2000, 0x4000, 0x8000,  // Triangle, Circle, Cross, Square
    0x0400, 0x0800, 0x0100, 0x0200,  // L1, R1, L2, R2
};
constexpr uint16_t kStart = 0x0008;

// ---- settings ----------------------------------------------------------------------------

// A decimal setting, or the default when unset or empty.
unsigned long long env_number(const char *name, unsigned long long fallback) {
    const char *v = std::getenv(name);
    if (!v || !v[0]) return fallback;
    // Text that is no number reads as 0 and "-1" as the largest value, so callers clamp the
    // result: an interval of "abc" becomes 120 and one of "-1" becomes 1000000.
    return std::strtoull(v, nullptr, 10);
}

// On for a non-empty value whose decimal value is not zero.
int env_flag(const char *name) {
    const char *v = std::getenv(name);
    return v && v[0] && std::strtoull(v, nullptr, 10) != 0 ? 1 : 0;
}

// Looks at the first character alone, unlike env_flag: "off" switches on here and "00" stays off,
// while env_flag reads "off" as 0.
int env_switch(const char *name) {
    const char *v = std::getenv(name);
    return v && v[0] && v[0] != '0' ? 1 : 0;
}

unsigned long long clamp(unsigned long long v, unsigned long long lo, unsigned long long hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void read_settings() {
    // Clamped before the cast, so 4294967297 becomes 1000000 and does not wrap to 1. The upper
    // limit on the span keeps the frame indices inside the record arrays.
    s_interval = uint32_t(clamp(env_number("PSX_RB_SELFCHECK_INTERVAL", 600), 120, 1000000));
    s_span = uint32_t(clamp(env_number("PSX_RB_SELFCHECK_SPAN", 32), 4, SELFCHECK_MAX_SPAN));
    s_fault = env_flag("PSX_RB_SELFCHECK_FAULT");
    s_prime = uint32_t(clamp(env_number("PSX_RB_SELFCHECK_PRIME", 1), 0, 4));
    s_mash = env_flag("PSX_RB_SELFCHECK_MASH");
    s_mash_rate = uint32_t(clamp(env_number("PSX_RB_SELFCHECK_MASH_RATE", 75), 1, 100));
    s_mash_seed = uint32_t(clamp(env_number("PSX_RB_SELFCHECK_MASH_SEED", 12648430u), 1, 0xFFFFFFFFu));
}

// ---- digests and their texts -------------------------------------------------------------

void sc_frame_take(const CPUState *cpu, SelfCheckFrame *f) {
    NetplayCoreDigest core = {};
    if (cpu) {
        CPUState copy = *cpu;
        copy.pc = 0;  // where the frame end happens to run does not count
        netplay_core_digest_parts(&copy, &core);
    }
    f->cpu = core.cpu;
    f->clk = core.clk;
    f->tim = core.tim;
    f->ram = core.ram;
    f->dirty = core.dirty;
    f->core = core.core;
    f->av = netplay_av_digest();
    f->aux = netplay_aux_digest();
    f->cd = netplay_cdrom_digest();
    f->spad = netplay_spad_digest();
    f->dma = netplay_dma_digest();
    uint32_t sio[5];
    netplay_sio_digest_parts(sio);
    f->sio_r = sio[0];
    f->sio_p = sio[1];
    f->sio_m = sio[2];
    f->sio_t = sio[3];
    f->sio_tail = sio[4];
}

// Appends text to a bounded text (cut at its end).
void append(char *out, size_t size, const char *text) {
    if (!out || size == 0) return;
    const size_t have = std::strlen(out);
    if (have + 1 >= size) return;
    std::snprintf(out + have, size - have, "%s", text);
}

int sc_diff_parts(const SelfCheckFrame *a, const SelfCheckFrame *b, char *out, size_t size) {
    struct Compared {
        const char *name;
        uint32_t SelfCheckFrame::*field;
    };
    // Neither core nor the pads are in this table, so a difference in those alone counts as equal.
    // The result is the number of differing parts, which stays right even when out is null or too
    // short for the names.
    static const Compared parts[] = {
        {"cpu", &SelfCheckFrame::cpu},     {"clk", &SelfCheckFrame::clk},   {"tim", &SelfCheckFrame::tim},
        {"ram", &SelfCheckFrame::ram},     {"dirty", &SelfCheckFrame::dirty}, {"av", &SelfCheckFrame::av},
        {"aux", &SelfCheckFrame::aux},     {"cd", &SelfCheckFrame::cd},     {"spad", &SelfCheckFrame::spad},
        {"dma", &SelfCheckFrame::dma},     {"sioR", &SelfCheckFrame::sio_r}, {"sioP", &SelfCheckFrame::sio_p},
        {"sioM", &SelfCheckFrame::sio_m},  {"sioT", &SelfCheckFrame::sio_t},
    };
    if (out && size) out[0] = '\0';
    int n = 0;
    for (const Compared &p : parts) {
        if (a->*p.field == b->*p.field) continue;
        if (n++) append(out, size, ",");
        append(out, size, p.name);
    }
    return n;
}

int sc_dump_gpr_diff(const uint32_t expected[32], const CPUState *cpu, const char *label) {
    char list[kGprText];
    list[0] = '\0';
    const char *ending = "";
    int n = 0;
    // A null cpu skips the loop and prints (none). The longest entry, a space and r31 with two
    // values, is 22 characters, so twelve take 264 of the 512.
    for (int r = 0; r < 32 && cpu; ++r) {
        if (expected[r] == cpu->gpr[r]) continue;
        char entry[40];
        std::snprintf(entry, sizeof entry, "%sr%d=%08x/%08x", n ? " " : "", r, expected[r], cpu->gpr[r]);
        append(list, sizeof list, entry);
        // Counting stops here as well, so n=12 means twelve or more.
        if (++n == int(kGprListed)) {
            ending = " ...";
            break;
        }
    }
    std::fprintf(stderr, "tolvane: selfcheck %s gpr_diff n=%d %s%s\n", label, n, n ? list : "(none)", ending);
    return n;
}

// ---- window bookkeeping ----------------------------------------------------------------

void clear_staged() { std::memset(s_staged, 0, sizeof s_staged); }

void drop_blob() {
    std::free(s_blob);
    s_blob = nullptr;
    s_blob_len = 0;
}

// Gives the window up without counting it as passed or failed and rearms for a later one: an abort
// at boundary 905 with an interval of 600 makes 1505 the next start. It works with or without a
// blob, since freeing null does nothing.
void sc_abort(const char *reason) {
    std::fprintf(stderr, "tolvane: selfcheck win#%u aborted (%s)\n", s_window_no, reason);
    drop_blob();
    overlay_loader_set_load_freeze(0);
    s_load_after_present = 0;
    s_warming = 0;
    selfcheck_phase_set(SELFCHECK_ARMED);
    s_next_window = s_boundary + s_interval;
}

// The wait is counted from b: staged at 932, the reload may still happen after boundary 942, and
// the frame end at 943 aborts the window.
void stage_reload(uint32_t b) {
    selfcheck_phase_set(SELFCHECK_LOAD_PENDING);
    s_load_after_present = 1;
    s_arm_deadline = b + kArmFrames;
}

void report_window() {
    char drift[kDriftText];
    int written;  // a part list too long for the text is cut
    if (s_drift)
        written = std::snprintf(drift, sizeof drift, "restore-drift %u/%u (first idx=%u parts=%s)", s_drift,
                                s_span, s_drift_first_idx, s_drift_parts);
    else
        written = std::snprintf(drift, sizeof drift, "restore-drift 0/%u", s_span);
    if (written < 0) drift[0] = '\0';
    // The line made whole first, then written at once.
    char line[512];
    // The tally goes up before the line is built, so the totals printed include this window. Cold
    // mismatches and drift are shown but do not turn a PASS into a FAIL.
    if (s_mismatches) {
        ++s_windows_fail;
        written = std::snprintf(line, sizeof line,
                                "tolvane: selfcheck win#%u FAIL warm-resim(#2vs#3) mismatched=%u/%u first_idx=%u; "
                                "cold(#1vs#2) mismatched=%u/%u first_idx=%u; %s (pass=%u fail=%u)",
                                s_window_no, s_mismatches, s_span, s_first_bad_idx, s_cold_mismatches, s_span,
                                s_cold_first_idx, drift, s_windows_pass, s_windows_fail);
    } else {
        ++s_windows_pass;
        written = std::snprintf(line, sizeof line,
                                "tolvane: selfcheck win#%u PASS warm-resim(#2vs#3) %u/%u; cold(#1vs#2) "
                                "mismatched=%u/%u; %s (pass=%u fail=%u)",
                                s_window_no, s_span, s_span, s_cold_mismatches, s_span, drift, s_windows_pass,
                                s_windows_fail);
    }
    if (written < 0) line[0] = '\0';
    char ending[32];
    if (s_mash)
        std::snprintf(ending, sizeof ending, " mash_edges=%u\n", s_mash_edges);
    else
        std::snprintf(ending, sizeof ending, "\n");
    std::fprintf(stderr, "%s%s", line, ending);
    overlay_loader_set_load_freeze(0);
    drop_blob();
    s_load_after_present = 0;
}

// The r1 arrays' entry i from this frame.
void keep_r1(uint32_t i, const SelfCheckFrame &cur) {
    s_r1[i] = cur;
    // sc_frame_take leaves the pads of cur unset, so they come from the recording.
    std::memcpy(s_r1[i].pads, s_rec[i].pads, sizeof s_r1[i].pads);
    std::memcpy(s_r1_gpr[i], s_cpu->gpr, sizeof s_r1_gpr[i]);
    s_r1_cyc[i] = psx_cycle_count;
    s_r1_csv[i] = interrupts_get_cycles_since_vblank();
    // Kept apart because the digest is taken with the pc cleared; it serves the log lines only.
    s_r1_pc[i] = s_cpu->pc;
}

void apply_recorded_pads(uint32_t i) {
    for (int slot = 0; slot < SELFCHECK_PAD_SLOTS; ++slot) {
        const NetplayPadRecord &p = s_rec[i].pads[slot];
        if (!p.valid) continue;
        if (sio_pad_on_multitap(slot)) sio_set_pad_config_capable(slot, 0);
        sio_set_pad_state_slot(slot, p.buttons);
        sio_set_pad_sticks(slot, p.sticks[0], p.sticks[1], p.sticks[2], p.sticks[3]);
        sio_request_pad_type(slot, p.analog != 0);
    }
}

// Counted replay 3 against replay 2 at frame i.
void compare_warm(uint32_t i, const SelfCheckFrame &cur, const char *parts) {
    const SelfCheckFrame &r2 = s_r1[i];
    const uint64_t cyc = psx_cycle_count;
    // In each pair replay 2 comes first and this replay second. The cycle difference is taken
    // unsigned and printed signed, so 1000 against 990 shows d_cyc=-10.
    std::fprintf(stderr,
                 "tolvane: selfcheck win#%u DIVERGE idx=%u parts=%s core=%08x/%08x ram=%08x/%08x cpu=%08x/%08x "
                 "clk=%08x/%08x av=%08x/%08x cd=%08x/%08x sioT=%08x/%08x cyc=%llu/%llu d_cyc=%lld csv=%u/%u "
                 "host_f=%llu raw_pc=%08x/%08x\n",
                 s_window_no, i, parts, r2.core, cur.core, r2.ram, cur.ram, r2.cpu, cur.cpu, r2.clk, cur.clk, r2.av,
                 cur.av, r2.cd, cur.cd, r2.sio_t, cur.sio_t, (unsigned long long)s_r1_cyc[i],
                 (unsigned long long)cyc, (long long)(cyc - s_r1_cyc[i]), s_r1_csv[i],
                 interrupts_get_cycles_since_vblank(), (unsigned long long)s_frame_count, s_r1_pc[i], s_cpu->pc);
    // Each differing frame gets the line above; registers and interrupt context are dumped for the
    // first alone, whose index the report names.
    if (s_mismatches++) return;
    s_first_bad_idx = i;
    char label[48];
    std::snprintf(label, sizeof label, "win#%u idx=%u", s_window_no, i);
    sc_dump_gpr_diff(s_r1_gpr[i], s_cpu, label);
    interrupts_log_last_vblank_irqctx(label);
}

// One frame end of a replay (phase 5) at boundary b.
void replay_step(uint32_t b) {
    const uint32_t i = s_replay_idx;
    apply_recorded_pads(i);
    SelfCheckFrame cur;
    sc_frame_take(s_cpu, &cur);
    char parts[kPartsText];

    // A warm-up replay runs the whole span and compares nothing. With one asked for, its end finds
    // s_prime_left at 1, clears s_warming and stages the reload that begins counted replay 1; with
    // three, s_prime_left goes 3, 2, 1 over the passes first.
    if (s_warming) {
        if (++s_replay_idx < s_span) return;
        if (s_prime_left > 1) {
            --s_prime_left;
            std::fprintf(stderr, "tolvane: selfcheck win#%u ambient-prime pass done (%u left)\n", s_window_no,
                         s_prime_left);
        } else {
            s_prime_left = 0;
            s_warming = 0;
            s_pass = 0;
            std::fprintf(stderr, "tolvane: selfcheck win#%u ambient-prime done — starting counted resims\n",
                         s_window_no);
        }
        stage_reload(b);
        return;
    }

    if (s_pass == 1) {
        keep_r1(i, cur);
        // Each differing frame is counted, but only the first sets the index and the parts for the
        // report. The recorded frames ran on from the live machine, while these follow a restore.
        if (sc_diff_parts(&s_rec[i], &cur, parts, sizeof parts) && s_drift++ == 0) {
            s_drift_first_idx = i;
            std::snprintf(s_drift_parts, sizeof s_drift_parts, "%s", parts);
        }
    } else if (s_pass == 2) {
        // Compared before keep_r1 puts this replay's values in the entry; the other way round the
        // frame would be compared with itself.
        if (sc_diff_parts(&s_r1[i], &cur, parts, sizeof parts) && s_cold_mismatches++ == 0) {
            s_cold_first_idx = i;
            std::fprintf(stderr, "tolvane: selfcheck win#%u COLD idx=%u parts=%s raw_pc=%08x/%08x\n", s_window_no,
                         i, parts, s_r1_pc[i], s_cpu->pc);
            char label[48];
            std::snprintf(label, sizeof label, "win#%u cold idx=%u", s_window_no, i);
            sc_dump_gpr_diff(s_r1_gpr[i], s_cpu, label);
            interrupts_log_last_vblank_irqctx(label);
        }
        keep_r1(i, cur);
    } else {
        if (sc_diff_parts(&s_r1[i], &cur, parts, sizeof parts)) compare_warm(i, cur, parts);
    }

    if (++s_replay_idx < s_span) return;
    // Changes one bit of a stored digest, not of guest RAM. With a span of 32 it is the entry at
    // index 16, which replay 2 is compared with next, before keep_r1 replaces it.
    if (s_pass == 1 && s_fault) {
        const uint32_t at = s_span / 2;
        s_r1[at].ram ^= 1u;
        std::fprintf(stderr, "tolvane: selfcheck win#%u fault injected idx=%u\n", s_window_no, at);
    }
    if (s_pass >= 3) {
        report_window();
        selfcheck_phase_set(SELFCHECK_ARMED);
        // The interval runs from the end of this window, not from its start.
        s_next_window = b + s_interval;
        return;
    }
    stage_reload(b);
}

// ---- the reload --------------------------------------------------------------------------

void print_ambient(const char *via) {
    uint64_t bless[8];
    psx_kernel_bless_stats(bless);
    std::fprintf(stderr,
                 "tolvane: selfcheck win#%u load ambient pre pass=%d via=%s dirty_resume=%08x irq_resume=%08x "
                 "irq_chk_pc=%08x irq_chk_cyc=%llu tot_chk=%llu fast_m=%u code_gen=%u stores=%llu irqctx=%llu "
                 "ls_sup=%d ls_mode=%d idle_skip=%d ovl=%d txt_div=%u kb_clean=%llu kb_mism=%llu\n",
                 s_window_no, s_warming ? 0 : int(s_pass + 1), via, g_dirty_safe_resume_pc,
                 psx_compiled_irq_resume_pc(), psx_last_irq_check_pc(),
                 (unsigned long long)psx_last_irq_check_cycle(), (unsigned long long)psx_interrupt_total_checks(),
                 psx_interrupt_fast_maintenance(), g_dirty_ram_code_gen, (unsigned long long)g_guest_store_count,
                 (unsigned long long)g_irqctx_seq, g_ls_suppress_record, g_ls_mode, g_idle_skip_enabled,
                 overlay_loader_registered_count(), unsigned(dirty_ram_text_diverged_pages()),
                 (unsigned long long)bless[1], (unsigned long long)bless[2]);
}

// The post-load state of a counted replay against that of replay 1.
void post_load_compare(CPUState *cpu) {
    SelfCheckFrame now;
    sc_frame_take(cpu, &now);
    const uint64_t cyc = psx_cycle_count;
    if (s_pass == 1) {
        s_post_load_r1 = now;
        std::memcpy(s_post_load_r1_gpr, cpu->gpr, sizeof s_post_load_r1_gpr);
        s_post_load_r1_pc = cpu->pc;
        s_post_load_r1_cyc = cyc;
        s_post_load_r1_host_frame = s_frame_count;
        s_post_load_r1_valid = 1;
        std::fprintf(stderr,
                     "tolvane: selfcheck win#%u replay#1 begin pc=0x%08x span=%u post_load core=%08x ram=%08x "
                     "cpu=%08x clk=%08x cyc=%llu host_f=%llu ovl=%d freeze=%d\n",
                     s_window_no, cpu->pc, s_span, now.core, now.ram, now.cpu, now.clk, (unsigned long long)cyc,
                     (unsigned long long)s_frame_count, overlay_loader_registered_count(),
                     overlay_loader_load_frozen());
        return;
    }
    if (!s_post_load_r1_valid) return;
    const SelfCheckFrame &ref = s_post_load_r1;
    char parts[kPartsText];
    const int differ = sc_diff_parts(&ref, &now, parts, sizeof parts);
    std::fprintf(stderr,
                 "tolvane: selfcheck win#%u replay#%d begin pc=0x%08x span=%u post_load %s parts=%s "
                 "core=%08x/%08x ram=%08x/%08x cpu=%08x/%08x clk=%08x/%08x cyc=%llu/%llu host_f=%llu/%llu ovl=%d "
                 "freeze=%d\n",
                 s_window_no, int(s_pass), cpu->pc, s_span, differ ? "MISMATCH" : "MATCH", differ ? parts : "-",
                 ref.core, now.core, ref.ram, now.ram, ref.cpu, now.cpu, ref.clk, now.clk,
                 (unsigned long long)s_post_load_r1_cyc, (unsigned long long)cyc,
                 (unsigned long long)s_post_load_r1_host_frame, (unsigned long long)s_frame_count,
                 overlay_loader_registered_count(), overlay_loader_load_frozen());
    char label[32];
    if (differ) {
        std::snprintf(label, sizeof label, "win#%u post_load", s_window_no);
        sc_dump_gpr_diff(s_post_load_r1_gpr, cpu, label);
    } else if (std::memcmp(s_post_load_r1_gpr, cpu->gpr, sizeof s_post_load_r1_gpr) != 0) {
        // The registers are compared directly too, so a difference the digests do not show is
        // still listed.
        std::snprintf(label, sizeof label, "win#%u post_load_gpr", s_window_no);
        sc_dump_gpr_diff(s_post_load_r1_gpr, cpu, label);
    }
    // The digest leaves the pc out, so it needs its own comparison.
    if (cpu->pc != s_post_load_r1_pc)
        std::fprintf(stderr, "tolvane: selfcheck win#%u post_load PC 0x%08x vs 0x%08x\n", s_window_no,
                     s_post_load_r1_pc, cpu->pc);
}

// Reloads the window's snapshot into cpu and resumes the guest there; on
// a refused snapshot the window aborts and the call returns (the reader
// left the machine as it was).
void sc_do_load(CPUState *cpu, const char *via) {
    s_load_after_present = 0;
    print_ambient(via);
    // Comes before the changes below, so a refused blob leaves the replay number and the counters
    // alone.
    if (!boot_state_load_buffer(s_blob, s_blob_len, s_bios_checksum, s_entry_pc, cpu)) {
        sc_abort("snap load failed");
        return;
    }
    psx_cycles_resync_after_restore(cpu);
    interrupts_resync_after_restore();
    // Set after the resync so that the snapshot's count is the one that stands.
    interrupts_set_cycles_since_vblank(s_snap_csv);
    s_frame_count = s_snap_host_frame;
    overlay_loader_clear_lazy_miss();
    spu_cd_audio_reset();
    psx_frontend_on_rb_snap_loaded();
    gpu_vblank_release_present_flush_guard();
    gpu_vblank_clear_deferred_present();
    s_replay_idx = 0;
    s_cpu = cpu;

    if (s_warming) {
        selfcheck_phase_set(SELFCHECK_REPLAYING);
        std::fprintf(stderr, "tolvane: selfcheck win#%u ambient-prime begin pc=0x%08x span=%u via=%s\n",
                     s_window_no, cpu->pc, s_span, via);
    } else {
        // The increment makes s_pass the number of the replay now starting. Before the first one
        // the counters and the post-load reference are cleared, so nothing carries over from an
        // earlier window.
        if (s_pass++ == 0) {
            s_drift = s_drift_first_idx = 0;
            s_drift_parts[0] = '\0';
            s_cold_mismatches = s_cold_first_idx = 0;
            s_mismatches = s_first_bad_idx = 0;
            s_post_load_r1_valid = 0;
        }
        selfcheck_phase_set(SELFCHECK_REPLAYING);
        post_load_compare(cpu);
    }
    // The phase, the index and the reference are all set by now, because nothing placed after this
    // jump would run.
    psx_scheduler_resume_at(cpu->pc);
}

// ---- the snapshot ------------------------------------------------------------------------

bool resume_candidate_ok(uint32_t pc) {
    if (!psx_is_dispatchable(pc) || (pc & 3u)) return false;
    if (pc == kRefillVector || pc == kExceptionVector || pc == kRomException) return false;
    // ROM is accepted before the address is masked: 0xBFC00000 would become 0x1FC00000, which lies
    // beyond RAM.
    if (pc >= kRomBase && pc - kRomBase < kRomWindow) return true;
    // Masking drops the segment bits: 0x80010000 becomes 0x10000 and passes, while 0x80000A00
    // becomes 0xA00, below 0x1000, and is refused.
    const uint32_t phys = pc & 0x1FFFFFFFu;
    return phys < memory_get_ram_bytes() && phys >= kLowPhysical;
}

void take_snapshot(CPUState *cpu, uint32_t pc) {
    // Tried in this order, the poll's hint first; the log adds (picked) when another one was
    // taken. With none usable the phase stays as it is, and later polls try again until the
    // frame-end deadline.
    const uint32_t candidates[5] = {pc, psx_last_irq_check_pc(), psx_compiled_irq_resume_pc(), cpu->gpr[31],
                                    cpu->pc};
    uint32_t resume = 0;
    bool found = false;
    for (uint32_t c : candidates)
        if (resume_candidate_ok(c)) {
            resume = c;
            found = true;
            break;
        }
    if (!found) return;  // the next poll may offer one
    // The chosen pc goes into a copy, so the running CPU state keeps its own.
    CPUState copy = *cpu;
    copy.pc = resume;
    drop_blob();
    if (!boot_state_save_buffer_raw(&copy, s_bios_checksum, s_entry_pc, &s_blob, &s_blob_len)) {
        s_blob = nullptr;
        s_blob_len = 0;
        sc_abort("snap save failed");
        return;
    }
    s_snap_boundary = s_boundary;
    s_snap_csv = interrupts_get_cycles_since_vblank();
    s_snap_host_frame = s_frame_count;
    selfcheck_phase_set(SELFCHECK_RECORDING);
    std::fprintf(stderr,
                 "tolvane: selfcheck win#%u snap boundary=%u pc=0x%08x bytes=%zu span=%u csv=%u host_f=%llu%s\n",
                 s_window_no, s_snap_boundary, resume, s_blob_len, s_span, s_snap_csv,
                 (unsigned long long)s_snap_host_frame, resume != pc ? " (picked)" : "");
}

// The poll in phases 2 and 4 (state/selfcheck_phase.cpp asks the phase).
void sc_poll(CPUState *cpu, uint32_t pc) {
    if (psx_netplay_active()) return;
    if (g_selfcheck_phase == SELFCHECK_SNAP_PENDING) {
        take_snapshot(cpu, pc);
        return;
    }
    // While the flag is set the guest simply runs on to the call of psx_selfcheck_flush_load.
    if (s_load_after_present) return;
    if (s_blob)
        sc_do_load(cpu, "poll");
    else
        sc_abort("no snap blob");
}

// ---- mash --------------------------------------------------------------------------------

uint32_t mash_draw() {
    // A xorshift generator with shifts 13, 17 and 5. One seed gives one sequence of presses as
    // long as the number and order of the draws stay the same. Zero would repeat itself for good,
    // so it is replaced.
    uint32_t x = s_mash_rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    if (x == 0) x = 0xA5A5A5A5u;
    s_mash_rng = x;
    return x;
}

void mash_latch() {
    // At most one new word per boundary, so repeated calls within a frame get the same buttons and
    // use up no extra draws.
    if (s_mash_latched_boundary == int64_t(s_boundary)) return;
    s_mash_latched_boundary = int64_t(s_boundary);
    const uint16_t previous = s_mash_word;
    if (s_mash_hold_left > 0) {
        --s_mash_hold_left;
    } else if (mash_draw() % 100u >= s_mash_rate) {
        // A draw at or above the rate releases everything; with 75 these are the remainders 75 to
        // 99, and with 100 there are none. The idle word lasts this boundary plus 0 to 2 more.
        s_mash_word = 0xFFFF;
        s_mash_hold_left = mash_draw() % 3u;
    } else {
        const uint32_t extra = mash_draw() % 3u;
        uint16_t buttons = sc_mash_bits[mash_draw() % 12u];
        for (uint32_t e = 0; e < extra; ++e) buttons |= sc_mash_bits[mash_draw() % 12u];
        if (mash_draw() % 100u < 8u) buttons |= kStart;
        // Pressed buttons are 0 bits, hence the inversion: Up and Cross make 0x4010 and give
        // 0xBFEF. A button drawn twice merges, so one to three are down, plus Start in 8 draws of
        // 100.
        s_mash_word = uint16_t(~buttons);
        // A press lasts this boundary plus 1 to 3 more.
        s_mash_hold_left = mash_draw() % 3u + 1u;
    }
    // Counts changes of the word, presses and releases alike.
    if (s_mash_word != previous) ++s_mash_edges;
}

void mash_reset() {
    s_mash_rng = s_mash_seed;
    s_mash_word = 0xFFFF;
    s_mash_hold_left = 0;
    s_mash_latched_boundary = -1;
    s_mash_edges = 0;
}

}  // namespace

extern "C" {

// ---- the callers' interface ------------------------------------------------------------

void psx_selfcheck_init(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc) {
    if (!env_switch("PSX_RB_SELFCHECK")) return;
    // A reload resumes the guest through the scheduler's jump, so without that scheduler the check
    // stays off.
    if (!psx_hle_scheduler_enabled()) {
        std::fputs("tolvane: selfcheck disabled — requires the HLE scheduler (rewind longjmp)\n", stderr);
        return;
    }
    g_selfcheck_poll_body = sc_poll;
    s_cpu = cpu;
    s_bios_checksum = bios_checksum;
    s_entry_pc = entry_pc;
    read_settings();
    // Must follow read_settings, because the generator starts from the seed read there.
    mash_reset();
    selfcheck_phase_set(SELFCHECK_ARMED);
    s_next_window = kFirstWindow;
    if (g_idle_skip_enabled) {
        g_idle_skip_enabled = 0;
        std::fputs("tolvane: selfcheck — idle_skip forced off\n", stderr);
    }
    std::fprintf(stderr, "tolvane: selfcheck enabled interval=%u span=%u fault=%d prime=%u mash=%d rate=%u seed=%u\n",
                 s_interval, s_span, s_fault, s_prime, s_mash, s_mash_rate, s_mash_seed);
}

void psx_selfcheck_finish_frame(int hold) {
    if (g_selfcheck_phase == SELFCHECK_OFF) return;
    // Netplay ends the check until psx_selfcheck_init arms it again, and gives back the blob and
    // the overlay freeze a window may hold.
    if (psx_netplay_active()) {
        std::fputs("tolvane: selfcheck off (netplay active)\n", stderr);
        drop_blob();
        overlay_loader_set_load_freeze(0);
        s_load_after_present = 0;
        selfcheck_phase_set(SELFCHECK_OFF);
        return;
    }
    if (g_selfcheck_phase == SELFCHECK_REPLAYING) psx_scheduler_top_level_resume_clear();
    const uint32_t b = ++s_boundary;

    switch (g_selfcheck_phase) {
    case SELFCHECK_ARMED:
        // A window that is due waits and is not skipped: from s_next_window on, the first frame
        // end that meets all these conditions starts it.
        if (b >= s_next_window && !hold && fntrace_is_game_started() && !gpu_display_is_depth24() &&
            !savestate_pending()) {
            ++s_window_no;
            clear_staged();
            // Stays on from before the snapshot until the report or an abort, so the recording and
            // the replays run under the same freeze.
            overlay_loader_set_load_freeze(1);
            selfcheck_phase_set(SELFCHECK_SNAP_PENDING);
            s_arm_deadline = b + kArmFrames;
        }
        break;
    case SELFCHECK_SNAP_PENDING:
        // Pads noted in frames before the snapshot do not belong to the recording. Those noted in
        // the frame in which it is taken stay staged and go to index 0.
        clear_staged();
        if (b > s_arm_deadline) sc_abort("no BB-edge save opportunity");
        break;
    case SELFCHECK_RECORDING: {
        // A pending savestate request has priority: the window gives way to it here, and likewise
        // during a replay.
        if (savestate_pending()) {
            sc_abort("user savestate during record");
            break;
        }
        // A snapshot at boundary 900 gives index 0 at 901 and, with a span of 32, index 31 at 932,
        // where the recording also ends and the first reload is staged.
        const uint32_t i = b - 1 - s_snap_boundary;
        if (i < s_span) {
            std::memcpy(s_rec[i].pads, s_staged, sizeof s_staged);
            sc_frame_take(s_cpu, &s_rec[i]);
        }
        clear_staged();
        if (b - s_snap_boundary >= s_span) {
            s_pass = 0;
            s_prime_left = s_prime;
            s_warming = s_prime != 0;
            stage_reload(b);
        }
        break;
    }
    case SELFCHECK_LOAD_PENDING:
        if (b > s_arm_deadline) sc_abort("no BB-edge load opportunity");
        break;
    case SELFCHECK_REPLAYING:
        if (savestate_pending()) {
            sc_abort("user savestate during replay");
            break;
        }
        replay_step(b);
        break;
    default:
        break;
    }
}

void psx_selfcheck_flush_load(void) {
    // A reload that succeeds does not return: sc_do_load jumps into the guest and the caller's
    // frame is abandoned. A return means that nothing was due or that the window was aborted.
    if (g_selfcheck_phase != SELFCHECK_LOAD_PENDING || !s_load_after_present || psx_netplay_active()) return;
    if (s_cpu && s_blob)
        sc_do_load(s_cpu, "present");
    else
        sc_abort(s_cpu ? "no snap blob" : "load with null cpu");
}

void psx_selfcheck_note_pad(int slot, uint16_t buttons, uint8_t left_x, uint8_t left_y, uint8_t right_x,
                            uint8_t right_y, int analog) {
    if (g_selfcheck_phase != SELFCHECK_SNAP_PENDING && g_selfcheck_phase != SELFCHECK_RECORDING) return;
    if (slot < 0 || slot >= SELFCHECK_PAD_SLOTS) return;
    NetplayPadRecord &p = s_staged[slot];
    // Only staged here; the frame end copies it into the record. A later note for the same slot in
    // the same frame replaces it.
    p.buttons = buttons;
    p.sticks[0] = left_x;
    p.sticks[1] = left_y;
    p.sticks[2] = right_x;
    p.sticks[3] = right_y;
    p.analog = uint8_t(analog ? 1 : 0);
    p.valid = 1;
}

int psx_selfcheck_mash_override(uint16_t *word) {
    // Relies on the phase values rising in order from armed to recording. Later phases get no
    // override, since replays take their pads from the recording.
    if (!s_mash || g_selfcheck_phase < SELFCHECK_ARMED || g_selfcheck_phase > SELFCHECK_RECORDING) return 0;
    mash_latch();
    if (word) *word = s_mash_word;
    return 1;
}

// ---- the comparison's helpers -----------------------------------------------------------

void psx_selfcheck_frame_take(const CPUState *cpu, SelfCheckFrame *out) {
    if (out) sc_frame_take(cpu, out);
}

int psx_selfcheck_diff_parts(const SelfCheckFrame *a, const SelfCheckFrame *b, char *out, size_t size) {
    if (!a || !b) {
        if (out && size) out[0] = '\0';
        return 0;
    }
    return sc_diff_parts(a, b, out, size);
}

int psx_selfcheck_dump_gpr_diff(const uint32_t expected[32], const CPUState *cpu, const char *label) {
    return expected ? sc_dump_gpr_diff(expected, cpu, label ? label : "") : 0;
}

// ---- for tests -------------------------------------------------------------------------

void psx_selfcheck_reset_for_tests(void) {
    // Tested before the phase is cleared below: a window holds the freeze only from the snapshot
    // phase on, so an armed or idle check leaves the loader alone.
    if (g_selfcheck_phase >= SELFCHECK_SNAP_PENDING) overlay_loader_set_load_freeze(0);
    drop_blob();
    s_interval = 600;
    s_span = 32;
    s_fault = 0;
    s_prime = 1;
    s_mash = 0;
    s_mash_rate = 75;
    s_mash_seed = 12648430u;
    selfcheck_phase_set(SELFCHECK_OFF);
    g_selfcheck_poll_body = nullptr;
    s_cpu = nullptr;
    s_bios_checksum = s_entry_pc = 0;
    s_boundary = 0;
    s_next_window = kFirstWindow;
    s_window_no = 0;
    s_arm_deadline = 0;
    s_snap_boundary = s_snap_csv = 0;
    s_snap_host_frame = 0;
    clear_staged();
    s_pass = 0;
    s_warming = 0;
    s_prime_left = 0;
    s_replay_idx = 0;
    s_load_after_present = 0;
    s_drift = s_drift_first_idx = 0;
    s_drift_parts[0] = '\0';
    s_cold_mismatches = s_cold_first_idx = 0;
    s_mismatches = s_first_bad_idx = 0;
    s_windows_pass = s_windows_fail = 0;
    s_post_load_r1_valid = 0;
    // Comes after the default seed is back, since it copies the seed into the generator.
    mash_reset();
}

SelfCheckTestView psx_selfcheck_view_for_tests(void) {
    SelfCheckTestView v = {};
    v.phase = g_selfcheck_phase;
    v.interval = s_interval;
    v.span = s_span;
    v.prime = s_prime;
    v.mash_rate = s_mash_rate;
    v.mash_seed = s_mash_seed;
    v.fault = s_fault;
    v.mash = s_mash;
    v.boundary = s_boundary;
    v.next_window = s_next_window;
    v.window_no = s_window_no;
    v.pass = s_pass;
    v.warming = s_warming;
    v.prime_left = s_prime_left;
    v.replay_idx = s_replay_idx;
    v.load_after_present = s_load_after_present;
    // The pointer is borrowed: the module still owns the blob, and drop_blob ends its life.
    v.blob = s_blob;
    v.blob_len = s_blob_len;
    v.windows_pass = s_windows_pass;
    v.windows_fail = s_windows_fail;
    v.mash_edges = s_mash_edges;
    return v;
}

}  // extern "C"
