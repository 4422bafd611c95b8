// The watch-family debug commands that look at guest code: the PC probe
// (up to 16 PCs, by list or preset), the cycle watch with its recording
// step, the interpreter's mixed-depth probe and call/return watch, the
// probe trace ring (no recorder), and the two register watches, whose
// snapshots nothing fills.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/psx_runtime.h"
#include "debug/code_commands.h"
#include "debug/command_keys.h"
#include "debug/debug_stores.h"
#include "debug/ring_window.h"

extern "C" {
// A record's slot is its sequence number masked with the ring size minus one, so the record count
// has to stay a power of two.
DebugProbeRecord s_probe_trace[DEBUG_PROBE_TRACE_RECORDS];
// Doubles as the running total and the next sequence number; cmd_probe_trace works out its window
// from this value alone, so setting it to 0 empties the listing.
uint64_t s_probe_trace_seq = 0;
}

namespace {

// Drops the top three address bits, so the cached and uncached views of one guest location compare
// equal: 0x80044580 and 0xA0044580 both become 0x00044580.
constexpr uint32_t kPhysical = 0x1FFFFFFFu;

// Indexed by MIPS register number, so the order has to match the register snapshot that
// cmd_ra_load_watch prints beside these names.
const char *const kRegNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                   "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                   "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

void reply_ok(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }
const char *boolean(bool v) { return v ? "true" : "false"; }

// Wipes slots, samples, both counts and the armed flag, but not s_pc_probe_sample_max;
// cmd_pc_probe_arm sets that itself, and after a plain clear the dump still shows the old limit.
void pc_probe_reset() {
    std::memset(s_pc_probe, 0, sizeof s_pc_probe);
    std::memset(s_pc_probe_samples, 0, sizeof s_pc_probe_samples);
    s_pc_probe_n = 0;
    s_pc_probe_sample_n = 0;
    s_pc_probe_armed = 0;
}

// Fits the interpreter's writer to the DebugJsonCallee signature; the context pointer is not
// needed, hence the nullptr passed by cmd_xprobe.
int call_xprobe(char *buffer, int size, void *) { return dirty_ram_xprobe_json(buffer, size); }

// Makes the window empty and rewinds the sequence. The ring's contents can stay, because the
// listing takes its range from g_callret_seq and finds nothing at 0.
void callret_disarm() {
    g_callret_lo = g_callret_hi = 0;
    g_callret_seq = 0;
}

// Keys ending in _b carry the registers held in the record's plain fields and keys ending in _a
// its *_after fields. Some keys differ from their field: path is outcome, dexc is checks_delta,
// last_func is current_func. Format and arguments are matched by position only, so a new field has
// to go into both at the same place.
void print_callret(ReplyBuffer &r, const DirtyRamCallRetRecord &e) {
    r.put(
        "{\"cyc\":%llu,\"f\":%u,\"pc\":\"0x%08X\",\"tgt\":\"0x%08X\",\"path\":%u,\"sp_b\":\"0x%08X\","
        "\"ra_b\":\"0x%08X\",\"s0_b\":\"0x%08X\",\"s3_b\":\"0x%08X\",\"pc_a\":\"0x%08X\",\"ra_a\":\"0x%08X\","
        "\"sp_a\":\"0x%08X\",\"s0_a\":\"0x%08X\",\"s3_a\":\"0x%08X\",\"v0_a\":\"0x%08X\",\"bail\":%u,"
        "\"rfe\":%u,\"esc\":%u,\"in_exc\":%u,\"dstatic\":%u,\"dblocks\":%u,\"dexc\":%u,"
        "\"last_func\":\"0x%08X\"}",
        (unsigned long long)e.cycle, e.frame, e.jalr_pc, e.target, e.outcome, e.sp, e.ra, e.s0, e.s3, e.pc_after,
        e.ra_after, e.sp_after, e.s0_after, e.s3_after, e.v0_after, e.call_bail, e.rfe_pending, e.escape_reason,
        e.in_exception, e.static_hits_delta, e.blocks_delta, e.checks_delta, e.current_func);
}

}  // namespace

extern "C" {

// Builds a new probe set from a preset, a list or both. The reset comes before the request is
// known to be usable, so one that yields no PC is refused but has already dropped the earlier
// probes and samples and left the probe disarmed.
void cmd_pc_probe_arm(int id, const char *request) {
    const int n = command_clamp(json_get_int(request, "n", 32), 1, DEBUG_PC_PROBE_SAMPLES);
    const int qv_intro = json_get_int(request, "qv_intro", 0);
    pc_probe_reset();
    s_pc_probe_sample_max = n;
    // The preset goes in first and takes its slots before the list; a listed PC that the preset
    // already holds is not added twice, and 0 adds nothing.
    pc_probe_add_preset(qv_intro);
    char pcs[512];
    if (json_get_str(request, "pcs", pcs, sizeof pcs)) pc_probe_parse_list(pcs);
    if (s_pc_probe_n == 0) {
        command_reply_error(id, "pc_probe_arm needs pcs=... and/or qv_intro=1..5");
        return;
    }
    // Set only once the slots and the sample limit are in place.
    s_pc_probe_armed = 1;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1,\"n_pcs\":%d,\"sample_max\":%d,\"qv_intro\":%d}", id,
                          s_pc_probe_n, s_pc_probe_sample_max, qv_intro);
}

// Sends the reply in pieces: the header, one object per slot, then one per stored sample. It
// changes nothing, so it can be repeated while the probe is armed.
void cmd_pc_probe_dump(int id, const char *) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"armed\":%d,\"n_pcs\":%d,\"sample_max\":%d,\"samples_n\":%d,"
        "\"slots\":[",
        id, s_pc_probe_armed ? 1 : 0, s_pc_probe_n, s_pc_probe_sample_max, s_pc_probe_sample_n);
    // The second bound keeps the read inside the array whatever the counter holds; the samples
    // loop below does the same.
    for (int i = 0; i < s_pc_probe_n && i < DEBUG_PC_PROBES; ++i) {
        const DebugPcProbeSlot &p = s_pc_probe[i];
        debug_server_send_fmt(
            "%s{\"pc\":\"0x%08X\",\"count\":%llu,\"t0_zero\":%u,\"t0_nonzero\":%u,"
            "\"last_t0\":\"0x%08X\",\"last_fp\":\"0x%08X\",\"last_v0\":\"0x%08X\",\"last_mode\":%u,"
            "\"last_depth\":%u,\"last_ot_base\":\"0x%08X\",\"last_ot_index\":%u,\"last_frame\":%u}",
            i ? "," : "", p.pc, (unsigned long long)p.count, p.t0_zero, p.t0_nonzero, p.last_t0, p.last_fp, p.last_v0,
            p.last_mode, p.last_depth, p.last_ot_base, p.last_ot_index, p.last_frame);
    }
    debug_server_send_line("],\"samples\":[");
    for (int i = 0; i < s_pc_probe_sample_n && i < DEBUG_PC_PROBE_SAMPLES; ++i) {
        const DebugPcProbeSample &s = s_pc_probe_samples[i];
        debug_server_send_fmt(
            "%s{\"pc\":\"0x%08X\",\"frame\":%u,\"t0\":\"0x%08X\",\"fp\":\"0x%08X\",\"v0\":\"0x%08X\","
            "\"mode\":%u,\"depth\":%u,\"ot_base\":\"0x%08X\",\"ot_index\":%u}",
            i ? "," : "", s.pc, s.frame, s.t0, s.fp, s.v0, s.mode, s.depth, s.ot_base, s.ot_index);
    }
    debug_server_send_line("]}");
}

void cmd_pc_probe_clear(int id, const char *) {
    pc_probe_reset();
    reply_ok(id);
}

// Arms the watch in one of two modes. With pc alone, each arrival there is logged with its
// absolute cycle count; with an end as well, the cycles elapsed from pc to end are logged. A
// request without pc is refused before any state changes, so a running watch survives it.
void cmd_cyc_watch(int id, const char *request) {
    uint32_t pc = 0, end = 0;
    if (!command_hex_key(request, "pc", &pc)) {
        command_reply_error(id, "cyc_watch requires pc");
        return;
    }
    // An absent end leaves 0, which selects the single-point mode. The test is made on the masked
    // value, so an end of 0x80000000 selects that mode too.
    command_hex_key(request, "end", &end);
    // The upper clamp is the ring's size, which is what lets the recording step use the hit count
    // as an index.
    const int n = command_clamp(json_get_int(request, "n", 16), 1, DEBUG_CYC_WATCH_HITS);
    // Disarmed first and armed again last, so the step does nothing while the fields are half
    // changed.
    s_cyc_watch_armed = 0;
    s_cyc_watch_anchor_raw = pc;
    s_cyc_watch_anchor_phys = pc & kPhysical;
    s_cyc_watch_end_raw = end;
    s_cyc_watch_end_phys = end & kPhysical;
    s_cyc_watch_in_region = 0;
    s_cyc_watch_region_start = 0;
    s_cyc_watch_max_hits = uint32_t(n);
    s_cyc_watch_hits = 0;
    // A masked address never has its top three bits set, so this value matches no arrival and the
    // first one cannot be taken for a repeat.
    s_cyc_watch_last_phys = 0xFFFFFFFFu;
    s_cyc_watch_last_cycle = ~0ull;
    std::memset(s_cyc_watch_ring, 0, sizeof s_cyc_watch_ring);
    s_cyc_watch_armed = 1;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\","
        "\"end_phys\":\"0x%08X\",\"region\":%d,\"max_hits\":%u}",
        id, s_cyc_watch_anchor_raw, s_cyc_watch_anchor_phys, s_cyc_watch_end_raw, s_cyc_watch_end_phys,
        s_cyc_watch_end_phys ? 1 : 0, s_cyc_watch_max_hits);
}

// Compares physical addresses, so the anchor is met through either segment. With an end set it
// alternates between waiting for the anchor and waiting for the end; without one it logs each
// arrival at the anchor. Reaching the hit limit disarms the watch but keeps the ring for the dump.
void debug_server_cyc_watch_step(uint32_t target) {
    if (!s_cyc_watch_armed) return;
    const uint64_t cycle = psx_get_cycle_count();
    const uint32_t phys = target & kPhysical;
    // Both address and cycle have to match. A loop that comes back to the same PC at a later cycle
    // is a new arrival and is counted.
    if (phys == s_cyc_watch_last_phys && cycle == s_cyc_watch_last_cycle) return;  // the same arrival again
    s_cyc_watch_last_phys = phys;
    s_cyc_watch_last_cycle = cycle;
    if (s_cyc_watch_end_phys) {
        // While a region is open only the end address matters, and a second pass over the anchor
        // does not restart the timing: anchor at cycle 1000, anchor again at 1200 and end at 1500
        // log 500. When anchor and end are the same address, arrivals at 100, 250 and 400 log 150
        // and then open a new region at 400.
        if (s_cyc_watch_in_region) {
            if (phys == s_cyc_watch_end_phys) {
                if (s_cyc_watch_hits < DEBUG_CYC_WATCH_HITS)
                    s_cyc_watch_ring[s_cyc_watch_hits] = {s_cyc_watch_hits, phys, cycle - s_cyc_watch_region_start};
                ++s_cyc_watch_hits;
                s_cyc_watch_in_region = 0;
                if (s_cyc_watch_hits >= s_cyc_watch_max_hits) s_cyc_watch_armed = 0;
            }
        } else if (phys == s_cyc_watch_anchor_phys) {
            s_cyc_watch_region_start = cycle;
            s_cyc_watch_in_region = 1;
        }
        // Keeps region mode out of the single-point code below, which would log the anchor as a
        // hit of its own.
        return;
    }
    if (phys != s_cyc_watch_anchor_phys) return;
    if (s_cyc_watch_hits < s_cyc_watch_max_hits) {
        // Here cycles holds the absolute count at arrival, not a duration as in region mode; a
        // reader of the dump tells them apart by the region flag.
        s_cyc_watch_ring[s_cyc_watch_hits] = {s_cyc_watch_hits, phys, cycle};
        ++s_cyc_watch_hits;
        if (s_cyc_watch_hits >= s_cyc_watch_max_hits) s_cyc_watch_armed = 0;
    } else {
        s_cyc_watch_armed = 0;
    }
}

// Works after the watch has disarmed itself, which is the usual moment to read it: armed is then 0
// and hits equals max_hits.
void cmd_cyc_watch_dump(int id, const char *) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\","
        "\"end_phys\":\"0x%08X\",\"region\":%d,\"armed\":%d,\"max_hits\":%u,\"hits\":%u,\"entries\":[",
        id, s_cyc_watch_anchor_raw, s_cyc_watch_anchor_phys, s_cyc_watch_end_raw, s_cyc_watch_end_phys,
        s_cyc_watch_end_phys ? 1 : 0, s_cyc_watch_armed ? 1 : 0, s_cyc_watch_max_hits, s_cyc_watch_hits);
    for (uint32_t i = 0; i < s_cyc_watch_hits && i < DEBUG_CYC_WATCH_HITS; ++i) {
        const DebugCycWatchHit &h = s_cyc_watch_ring[i];
        debug_server_send_fmt("%s{\"hit_index\":%u,\"pc\":\"0x%08X\",\"cycles\":%llu}", i ? "," : "", h.hit_index, h.pc,
                              (unsigned long long)h.cycles);
    }
    debug_server_send_line("]}");
}

// Disarms before wiping. The hit limit is left alone, so a dump after a clear still reports the
// last max_hits; the next cyc_watch sets it anew.
void cmd_cyc_watch_clear(int id, const char *) {
    s_cyc_watch_armed = 0;
    s_cyc_watch_hits = 0;
    s_cyc_watch_anchor_raw = s_cyc_watch_anchor_phys = 0;
    s_cyc_watch_end_raw = s_cyc_watch_end_phys = 0;
    s_cyc_watch_in_region = 0;
    s_cyc_watch_region_start = 0;
    std::memset(s_cyc_watch_ring, 0, sizeof s_cyc_watch_ring);
    reply_ok(id);
}

void cmd_xprobe(int id, const char *) {
    // Static, so the 56,000 bytes stay off the stack; each call overwrites the text of the one
    // before.
    static char s_text[56000];
    debug_pass_through_reply(id, "xprobe", call_xprobe, nullptr, s_text, int(sizeof s_text));
}

// Absent keys are passed on as 0, and no value is clamped here; the reply echoes what was
// requested, not what the interpreter made of it.
void cmd_xprobe_arm(int id, const char *request) {
    const int frame_trip = json_get_int(request, "frame_trip", 0);
    const int stk_kb = json_get_int(request, "stk_kb", 0);
    const int warmup = json_get_int(request, "warmup", 0);
    dirty_ram_xprobe_arm(frame_trip, stk_kb, warmup);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame_trip\":%d,\"stk_kb\":%d,\"warmup\":%d}", id, frame_trip,
                          stk_kb, warmup);
}

// Without targets this is a plain query. Either way the list is read back from the interpreter, so
// the reply shows the targets in force and not the request's text.
void cmd_xprobe_watch(int id, const char *request) {
    char targets[512];
    if (json_get_str(request, "targets", targets, sizeof targets)) dirty_ram_xprobe_watch_set(targets);
    const int n = dirty_ram_xprobe_watch_count();
    char text[2048];
    size_t pos = 0;
    reply_text_put(text, sizeof text, &pos, "{\"id\":%d,\"ok\":true,\"count\":%d,\"watching\":[", id, n);
    // An entry takes at most 13 characters with its comma, so stopping 64 bytes short of the end
    // leaves room for the closing brackets. A long list may be cut there while count still gives
    // the full number.
    for (int i = 0; i < n && pos < sizeof text - 64; ++i) {
        uint32_t a = 0;
        dirty_ram_xprobe_watch_get(i, &a);
        reply_text_put(text, sizeof text, &pos, "%s\"0x%08X\"", i ? "," : "", a);
    }
    reply_text_put(text, sizeof text, &pos, "]");
    if (n == 0)
        reply_text_put(text, sizeof text, &pos,
                       ",\"note\":\"no targets watched - the xprobe watched dump will be empty regardless of what the "
                       "game calls; pass targets=0x... to watch\"");
    reply_text_put(text, sizeof text, &pos, "}");
    debug_server_send_line(text);
}

// Lists the newest count records, oldest first. With total 70,000 and count 200 it walks sequences
// 69,800 to 69,999, starting at slot 69,800 & 65,535 = 4,264.
void cmd_probe_trace(int id, const char *request) {
    int count = json_get_int(request, "count", 200);
    if (count < 0) count = 0;
    if (count > int(DEBUG_PROBE_TRACE_RECORDS)) count = int(DEBUG_PROBE_TRACE_RECORDS);
    const uint64_t total = s_probe_trace_seq;
    const uint64_t available = total < DEBUG_PROBE_TRACE_RECORDS ? total : DEBUG_PROBE_TRACE_RECORDS;
    // Never more than the ring still holds, which also keeps total - n from wrapping below zero.
    const uint64_t n = uint64_t(count) < available ? uint64_t(count) : available;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id,
                          (unsigned long long)total, (unsigned long long)available);
    for (uint64_t s = total - n; s < total; ++s) {
        const DebugProbeRecord &e = s_probe_trace[s & (DEBUG_PROBE_TRACE_RECORDS - 1)];
        debug_server_send_fmt(
            "%s{\"seq\":%llu,\"pc\":\"0x%08X\",\"func\":\"0x%08X\",\"store_pc\":\"0x%08X\",\"byte_seq\":%u,"
            "\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\",\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%"
            "08X\","
            "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",\"istat\":\"0x%08X\","
            "\"imask\":\"0x%08X\",\"frame\":%u,\"in_exc\":%u}",
            s == total - n ? "" : ",", (unsigned long long)e.seq, e.pc, e.func, e.store_pc, e.byte_seq, e.ra, e.sp,
            e.v0, e.v1, e.a0, e.a1, e.a2, e.a3, e.sr, e.epc, e.istat, e.imask, e.frame, unsigned(e.in_exc));
    }
    debug_server_send_line("]}\n");
}

void cmd_probe_clear(int id, const char *) {
    std::memset(s_probe_trace, 0, sizeof s_probe_trace);
    s_probe_trace_seq = 0;
    reply_ok(id);
}

// A query unless lo is given. Setting lo replaces all three bounds, so a missing hi becomes 0 and
// the window is empty, reported as armed false.
void cmd_s3_smear_watch(int id, const char *request) {
    uint32_t lo = 0;
    if (command_hex_key(request, "lo", &lo)) {
        uint32_t hi = 0, excl = 0;
        command_hex_key(request, "hi", &hi);
        command_hex_key(request, "excl", &excl);
        g_s3_smear_lo = lo;
        g_s3_smear_hi = hi;
        g_s3_smear_excl = excl;
        // Only the valid flag is dropped; the other snapshot fields keep their values and are
        // still printed, so a reader has to check valid first.
        g_s3_smear_valid = 0;
    }
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"excl\":\"0x%08X\","
        "\"valid\":%u,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"s3_old\":\"0x%08X\","
        "\"s3_new\":\"0x%08X\",\"call_target\":\"0x%08X\",\"frame\":%u}\n",
        id, boolean(g_s3_smear_lo < g_s3_smear_hi), g_s3_smear_lo, g_s3_smear_hi, g_s3_smear_excl, g_s3_smear_valid,
        g_s3_smear_pc, g_s3_smear_insn, g_s3_smear_old, g_s3_smear_new, g_s3_smear_tgt, g_s3_smear_frame);
}

// With value it sets the watched word and marks the old snapshot stale; without it, it only
// reports.
void cmd_ra_load_watch(int id, const char *request) {
    uint32_t value = 0;
    if (command_hex_key(request, "value", &value)) {
        g_ra_load_watch = value;
        g_ra_load_snap_valid = 0;
    }
    char text[1536];
    size_t pos = 0;
    reply_text_put(
        text, sizeof text, &pos,
        "{\"id\":%d,\"ok\":true,\"watch\":\"0x%08X\",\"valid\":%u,\"load_pc\":\"0x%08X\",\"insn\":\"0x%08X\","
        "\"before_ra\":\"0x%08X\",\"src_addr\":\"0x%08X\",\"regs\":{",
        id, g_ra_load_watch, g_ra_load_snap_valid, g_ra_load_snap_pc, g_ra_load_snap_insn, g_ra_load_snap_before_ra,
        g_ra_load_snap_srcaddr);
    // Each register takes at most 20 characters, 640 for all 32, so the list fits in the 1536-byte
    // buffer along with the header.
    for (int r = 0; r < 32; ++r)
        reply_text_put(text, sizeof text, &pos, "%s\"%s\":\"0x%08X\"", r ? "," : "", kRegNames[r],
                       g_ra_load_snap_gpr[r]);
    reply_text_put(text, sizeof text, &pos, "}}\n");
    debug_server_send_line(text);
}

// The checks run in a fixed order: disarm wins over any window, lo with hi sets one, a nonzero lo
// alone is refused, lo=0 alone disarms, and everything else, a lone hi included, lists the ring.
void cmd_callret_watch(int id, const char *request) {
    if (json_get_int(request, "disarm", 0) != 0) {
        callret_disarm();
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\"}\n",
                              id);
        return;
    }
    uint32_t lo = 0, hi = 0;
    const bool has_lo = command_hex_key(request, "lo", &lo);
    const bool has_hi = command_hex_key(request, "hi", &hi);
    if (has_lo && has_hi) {
        g_callret_lo = lo;
        g_callret_hi = hi;
        // Restarts the numbering so that records from the earlier window no longer appear in the
        // listing.
        g_callret_seq = 0;
        const bool armed = callret_armed() != 0;
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"armed\":%s%s}\n", id, lo,
                              hi, boolean(armed), armed ? "" : ",\"note\":\"empty window (hi <= lo) - NOT recording\"");
        return;
    }
    // Refused without touching the window, so a forgotten hi does not stop a recording in
    // progress; the reply shows the window still in force.
    if (has_lo && lo != 0) {
        debug_server_send_fmt(
            "{\"id\":%d,\"ok\":false,\"error\":\"lo without hi\",\"armed\":%s,\"lo\":\"0x%08X\","
            "\"hi\":\"0x%08X\",\"note\":\"pass BOTH lo and hi (hi > lo) to arm, or disarm=true to "
            "stop; window left unchanged\"}\n",
            id, boolean(callret_armed() != 0), g_callret_lo, g_callret_hi);
        return;
    }
    if (has_lo) {
        callret_disarm();
        debug_server_send_fmt(
            "{\"id\":%d,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\","
            "\"note\":\"disarmed (legacy lo=0 spelling; prefer disarm=true)\"}\n",
            id);
        return;
    }
    // The sequence number is read once, so the total reported and the range listed agree.
    const uint64_t total = g_callret_seq;
    const uint64_t n = total < DIRTY_RAM_CALLRET_RING ? total : DIRTY_RAM_CALLRET_RING;
    ReplyBuffer r;
    // Allows 512 bytes per record and one more share for the header, so an empty ring still gets a
    // buffer.
    if (!r.open(size_t(n + 1) * 512)) {
        command_reply_error(id, "oom");
        return;
    }
    r.put("{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"total\":%llu,\"entries\":[", id,
          boolean(callret_armed() != 0), g_callret_lo, g_callret_hi, (unsigned long long)total);
    // Covers the last n sequence numbers with a filter that accepts every record. The size test
    // stops the unsigned subtraction from wrapping when the buffer is 600 bytes or smaller, as it
    // would with no records.
    ring_list(
        r, g_callret_ring, DIRTY_RAM_CALLRET_RING, total - n, total, false, n, r.size() > 600 ? r.size() - 600 : 0,
        [](const DirtyRamCallRetRecord &, uint64_t) { return true; },
        [](ReplyBuffer &out, const DirtyRamCallRetRecord &e, uint64_t) { print_callret(out, e); });
    r.put("]}");
    debug_server_send_line(r.text());
}

}  // extern "C"
