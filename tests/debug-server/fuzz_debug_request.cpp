// The debug server's request path under fuzzing: framing, the token check,
// the command name and id, both readers at every capacity the handlers
// use, the escaper (its output, quoted, parses as a JSON string equal to a
// prefix of its input) and the dispatch of the line through the commands
// that are safe in a test world (write no file, do not end the run, keep
// their buffers small: each family adds its own to kSafeCommands and its
// seeds), every reply line parsing as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/debug_json.h"
#include "debug/debug_server_io.h"
#include "tests/core-clock/json_lite.h"

namespace {

const char kToken[] = "00112233445566778899aabbccddeeff";
const size_t kCapacities[] = {16, 32, 40, 64, 256, 512};
const char *const kKeys[] = {"cmd",  "id",     "token", "addr",  "len",   "n",    "path",
                             "on",   "reset",  "arm",   "frame", "offset", "count", "kind",
                             "start", "end",   "slot",  "window", "frame_lo", "frame_hi", "reset_on_load",
                             "num", "den", "value", "tag_rects", "address", "m", "pct", "thresh", "mode",
                             "lo", "hi", "clut", "t", "thr",
                             "val", "buttons", "frames", "lx", "ly", "rx", "ry", "op", "enabled", "top", "set",
                             "addr_lo", "addr_hi", "newest", "seq_lo", "max_addrs",
                             // The device commands' keys.
                             "seq", "before", "after", "byte_seq", "src", "only_b7c", "tail", "lba",
                             "lba_lo", "lba_hi", "max_entries", "enable",
                             // The overlay and sound commands' keys.
                             "pc", "lazy", "clear", "tap",
                             // The guest-code commands' keys.
                             "target", "target_lo", "target_hi", "seq_hi", "func", "func_lo", "func_hi", "sub",
                             "record_only", "qv_intro", "pcs", "frame_trip", "stk_kb", "warmup", "targets",
                             "disarm", "excl",
                             // The video, geometry and GPU commands' keys.
                             "geometry", "texture", "cpu_mode", "tolerance", "x", "y", "w", "h", "raw",
                             "frame_min",
                             // The interpreter and kernel commands' keys.
                             "skip", "changed_only", "pc_lo", "pc_hi", "nth", "index", "table", "fn", "route",
                             "since", "current_tcb", "target_tcb", "tcb", "zero", "yield_only", "horizon", "extra"};
// Commands the dispatch may run on fuzzed lines.
const char *const kSafeCommands[] = {"parity_ctl",        "devtrace_ctl",    "frame",           "history",
                                     "record_frame",      "record_frame_dump", "record_reads_dump", "get_frame",
                                     "frame_range",       "frame_timeseries", "first_failure",   "read_frame_ram",
                                     "set_snapshot",      "get_snapshots",   "capture_freeze",  "freeze_check",
                                     // Pictures and widescreen retuning.
                                     "display_ring_stats", "present_shot_seq", "ws_aspect", "ws_margin",
                                     "ws_hud_mode", "ws_aspect_cone_site", "ws_backdrop_margin",
                                     "ws_backdrop_stretch", "ws_dbg_stretch", "ws_far_threshold", "ws_dome",
                                     "ws_dome_probe", "scanline",
                                     // General commands and memory watches.
                                     "pause", "continue", "step", "run_to_frame", "get_registers",
                                     "mem_words", "set_input", "press", "clear_input", "input_route_clear",
                                     "input_route_append", "input_route_start", "input_route_stop",
                                     "input_route_status", "savestate_status", "turbo", "turbo_state",
                                     "game_options", "phase_profile", "phase_hot", "pace_state", "watch", "unwatch",
                                     "wtrace_add", "wtrace_range", "wtrace_del", "wtrace_disarm_all",
                                     "wtrace_ranges", "wtrace_stats", "wtrace_dump", "wtrace_all_dump",
                                     "wtrace_all_stats", "wtrace_boot_dump", "wtrace_boot_summary",
                                     "wtrace_boot_stats", "wtrace_trans_dump", "wtrace_trans_stats", "rtrace_arm",
                                     "rtrace_ranges", "rtrace_stats", "rtrace_dump", "mmio_dump",
                                     // Devices: serial port, cards, interrupts, DMA, CD-ROM.
                                     "sio_state", "mc_status", "card_buffer_dump", "sio_arm_audit",
                                     "sio_burst_stats", "chain_trace", "sio_trace", "sio_trace_window",
                                     "sio_pc_trace", "sio_pc_window", "sio_ctrl_reg_trace", "sio_ctrl_reg_window",
                                     "sio_ctrl_reg_clear", "card_txn_dump", "card_read_summary",
                                     "card_read_summary_reset", "card_data_writes", "card_data_writes_reset",
                                     "sio_irq_dump", "sio_irq_window", "card_handoff", "pad_status",
                                     "card_mgr_trace", "card_mgr_clear", "irq_state", "vblank_rate",
                                     "cycles_to_next_event", "timers_state", "dma_state", "dma_trace_clear",
                                     "imask_trace", "irqctx_ring", "cdrom_state", "cdrom_sector_dump",
                                     "cdrom_sector_history_clear", "cdrom_command_history_clear",
                                     "cdrom_trace_clear", "cdrom_timing_dump", "cdrom_timing", "cdrom_bursts",
                                     "cdrom_instant_rate", "cd_read_log", "cd_overwrite", "disc_select",
                                     "cd_reinsert", "warm_cd_route", "turbo_loads", "turbo_audio_sink",
                                     // Guest code: function rings, dispatch, probes and watches.
                                     "fn_filter", "fn_disable", "fn_stats", "fn_entry_dump", "fn_entry_tail",
                                     "fn_exit_dump", "fntrace_arm", "fntrace_arm_clear", "fntrace_armed",
                                     "fntrace_clear", "dispatch_stats", "dispatch_check", "dispatch_tail",
                                     "call_focus_dump", "call_focus_stats", "lockstep", "lockstep_func",
                                     "stack_profile", "ce_profile", "synth_recurse", "a0_history", "c0_history",
                                     "idle_skip", "pc_probe_arm", "pc_probe_dump", "pc_probe_clear", "cyc_watch",
                                     "cyc_watch_dump", "cyc_watch_clear", "xprobe", "xprobe_arm", "xprobe_watch",
                                     "probe_trace", "s3_smear_watch", "ra_load_watch", "callret_watch",
                                     // Overlay switches and reports, the event ring, the SPU and audio.
                                     "overlay_loader_status", "overlay_static_entries", "overlay_irq_suppress_on",
                                     "overlay_irq_suppress_off", "overlay_irq_ratelimit",
                                     "overlay_native_event_granularity", "overlay_diff_on", "overlay_diff_off",
                                     "overlay_shadow_detail", "overlay_native_on", "overlay_native_off",
                                     "overlay_native_block", "overlay_cps_probe", "data_shards",
                                     "autocompile_status", "event_ring_tail", "event_ring_clear", "spu_status",
                                     "spu_voices", "spu_ram", "spu_events", "spu_events_reset", "audio_stats",
                                     "audio_events",
                                     // Video decoding, geometry, the GPU and the renderers' rings.
                                     "mdec_state", "mdec_trace", "mdec_trace_clear", "fmv_state", "gte_state",
                                     "gte_ring_dump", "gte_intpl_dump", "gte_latch_dump", "gte_frame_stats",
                                     "geom_correction", "gpu_state", "gpu_opcodes", "gpu_ring_stats", "gp1_dump",
                                     "capture_quads", "get_quads", "video_info", "vram_peek", "gl_fbo_peek",
                                     "gl_vram_diff", "gl_wide_fast", "gl_ws_ablate", "gl_interp",
                                     "render_pass_stats", "render_pass_refuse", "frame_perf", "vk_perf", "latency",
                                     "present_ring", "gl_present_ring", "gl_coh_ring", "disp_ring", "starv_ring",
                                     // The RAM interpreter and the guest kernel.
                                     "dirty_ram_stats", "dirty_ram_unsupported", "dirty_break_range",
                                     "dirty_break_clear", "dirty_break_state", "segment_misses", "dirty_insn_gate",
                                     "insn_freeze", "insn_freeze_status", "insn_freeze_target",
                                     "insn_freeze_snapshot", "kernel_bless", "bios_info", "guest_tty_dump",
                                     "evcb_snapshot", "evcb_walk_dump", "evcb_walk_stats", "thread_trace",
                                     "thread_ctx_ring", "sreg_trace_dump", "sreg_trace_find", "sreg_trace_stats",
                                     "sp_ring", "d44_ring", "vsync_query_hle",
                                     nullptr};

void check(bool ok) {
    if (!ok) std::abort();
}

bool parses(const std::string &text) {
    JsonValue v;
    std::string error;
    return json_parse(text, &v, &error);
}

bool safe_command(const char *name) {
    for (const char *const *c = kSafeCommands; *c; ++c)
        if (std::strcmp(*c, name) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Framing as the I/O thread receives: at most a full line, CR and LF.
    char bytes[DEBUG_REQUEST_MAX + 3];
    const size_t held = size < DEBUG_REQUEST_MAX + 2 ? size : DEBUG_REQUEST_MAX + 2;
    if (held) std::memcpy(bytes, data, held);
    bytes[held] = '\0';
    size_t length = 0;
    const int kind = debug_server_frame_line(bytes, held, &length);
    if (kind == DEBUG_FRAME_NONE) {
        // The peer closed early: nothing is answered. Read what arrived.
        length = std::strlen(bytes);
    } else {
        check(std::strlen(bytes) <= DEBUG_REQUEST_MAX);
    }
    const char *line = bytes;

    // The token and the I/O thread's own answers.
    char own[160];
    int post = 0;
    const char *answer = debug_server_io_screen(line, kind == DEBUG_FRAME_NONE ? DEBUG_FRAME_LINE : kind, kToken, own,
                                                sizeof own, &post);
    if (answer) check(parses(answer));
    if (post) check(debug_server_token_ok(line, kToken) && kind != DEBUG_FRAME_TOO_LONG);

    // Readers at every capacity.
    char out[512];
    for (const char *key : kKeys) {
        (void)json_get_int(line, key, -1);
        for (size_t cap : kCapacities) {
            std::memset(out, 0x5A, sizeof out);
            if (json_get_str(line, key, out, cap)) check(std::strlen(out) < cap);
        }
    }

    // The escaper at an output size taken from the input.
    const size_t out_size = 1 + (size ? data[0] : 0);
    char escaped[257];
    json_escape_string(escaped, out_size, line);
    check(std::strlen(escaped) < out_size);
    JsonValue v;
    std::string error;
    check(json_parse("\"" + std::string(escaped) + "\"", &v, &error));
    check(v.kind == JsonValue::kString && std::string(line).compare(0, v.text.size(), v.text) == 0);

    // The dispatch, when the line names no command or a safe one.
    char name[64];
    if (!json_get_str(line, "cmd", name, sizeof name)) std::snprintf(name, sizeof name, "%s", line);
    bool known = false;
    for (const DebugCommand *c = debug_server_commands(); c->name; ++c)
        if (std::strcmp(c->name, name) == 0) known = true;
    if (!known || safe_command(name)) {
        debug_server_dispatch_line(line);
        size_t n = 0;
        const char *reply = debug_server_reply_text(&n);
        std::string text(reply, n);
        // A reply sent in pieces (each its own line) parses whole.
        const bool whole = parses(text);
        size_t start = 0;
        while (start < text.size()) {
            const size_t lf = text.find('\n', start);
            check(lf != std::string::npos);
            // A reply with a line feed of its own is followed by an empty line.
            check(lf == start || whole || parses(text.substr(start, lf - start)));
            start = lf + 1;
        }
    }
    return 0;
}
