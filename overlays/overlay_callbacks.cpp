// The overlay callback table and the entries of it that live here.
#include "overlays/overlay_callbacks.h"

#include "core/dirty_ram_interp.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "devices/gte.h"
#include "devices/pgxp.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_sites.h"
#include "overlays/overlay_ci.h"

namespace {

// Hands native overlay code the runtime's functions and state through one static table, and holds
// those entries that need a body of their own. A call out of native code passes the probe,
// switches g_exec_phase and enters the dispatcher, then undoes this on return. Cycle advances join
// the open batch to the new cycles before they reach the clock and, when due, the devices. A
// refused entry is reported through counters and a flag that outlive the call.
constexpr int kPhaseTranslatedFromOverlay = 3;  // g_exec_phase: translated code entered from an overlay

PsxOverlayCallbacks s_table;

// Counts the reports since program start, while owner and pc below describe just the latest one.
uint64_t s_bad_entry_count = 0;
int32_t s_bad_entry_owner = 0;
int32_t s_bad_entry_pc = 0;

// psx_cyc_commit's clock step without its slow path: onto the clock, then
// the devices when due, unless a service is running.
void clock_add(uint32_t n) {
    psx_cycle_count += n;
    // A device service that itself advances time must not start a second service inside the first,
    // so there the clock moves without a check.
    if (!psx_in_device_service && psx_cycle_count >= psx_next_service_cycle) psx_devices_service_to_now();
}

}  // namespace

extern "C" {

// A flag, not a count: several reports before the reader clears it look like one.
int g_native_bad_entry = 0;

// Rewriting constants makes repeated calls harmless, so no first-call state is needed.
const PsxOverlayCallbacks *overlay_loader_callbacks(void) {
    PsxOverlayCallbacks &t = s_table;
    t.dispatch_call = overlay_dispatch_call_probed;
    t.check_interrupts = overlay_ci_wrapper;
    t.check_interrupts_at = overlay_ci_at_wrapper;
    t.advance_cycles = psx_advance_cycles_out_of_line;
    t.gte_execute = gte_execute;
    t.syscall = psx_syscall;
    t.unknown_dispatch = psx_unknown_dispatch;
    t.reserved = nullptr;
    t.restore_state_escape = psx_restore_state_escape;
    // These slots carry addresses, so native code reads and writes the runtime's live variables
    // instead of values frozen when the table was filled.
    t.call_bail = &g_psx_call_bail;
    t.bail_first = &g_psx_bail_first;
    t.bail_resolved = &g_psx_bail_resolved;
    t.ws_backdrop_x = psx_ws_backdrop_x;
    t.ws_x_margin = psx_ws_x_margin;
    t.ws_sprite_tag = psx_ws_sprite_tag;
    t.ws_backdrop_value = psx_ws_backdrop_value;
    t.native_bad_entry = psx_native_bad_entry;
    t.load_word_slow = psx_cyc_load_word_slow;
    t.load_half_slow = psx_cyc_load_half_slow;
    t.load_byte = psx_cyc_load_byte;
    t.lwc2_read = psx_cyc_lwc2_read;
    t.icache_fetch = psx_icache_fetch_fn;
    t.muldiv_set = psx_muldiv_set_out_of_line;
    t.muldiv_stall = psx_muldiv_stall_out_of_line;
    t.mult_latency_s = psx_mult_latency_s_out_of_line;
    t.mult_latency_u = psx_mult_latency_u_out_of_line;
    t.gte_stall = psx_gte_stall_out_of_line;
    t.gte_read = psx_gte_read_out_of_line;
    t.slice_block = psx_slice_block_impl;
    t.gte_read_data = gte_read_data;
    t.gte_read_ctrl = gte_read_ctrl;
    t.gte_write_data = gte_write_data;
    t.gte_write_ctrl = gte_write_ctrl;
    t.rfe_mark_escape = psx_rfe_mark_escape;
    t.ws_player_x_bound = psx_ws_player_x_bound;
    t.gte_precision_store_word = gte_precision_store_word;
    t.ws_depth_bound = psx_ws_depth_bound;
    t.ws_plane_nx = psx_ws_plane_nx;
    t.ws_xclip_bound = psx_ws_xclip_bound;
    t.ws_cull_keep_result = psx_ws_cull_keep_result;
    t.ws_aspect_cone_result = psx_ws_aspect_cone_result;
    t.ws_angle_widen = psx_ws_angle_widen;
    t.game_text_native_ok = psx_game_text_native_ok;
    t.pgxp = &pgxp_hooks_table;
    t.ws_screen_x_bound = psx_ws_screen_x_bound;
    t.mod_function_entry = psx_mod_function_entry;
    t.last_store_pc = &g_debug_last_store_pc;
    return &t;
}

void overlay_dispatch_call_probed(CPUState *cpu, uint32_t target, uint32_t return_address) {
    dirty_ram_xprobe_call_note(cpu, target, return_address, 0);
    // The old phase sits in a local, so nested calls from overlay to overlay unwind to the right
    // one.
    const int phase = g_exec_phase;
    g_exec_phase = kPhaseTranslatedFromOverlay;
    psx_dispatch_call(cpu, target, return_address);
    g_exec_phase = phase;
    dirty_ram_xprobe_call_note(cpu, target, return_address, 1);
}

void psx_native_bad_entry(CPUState *, int32_t owner, uint32_t pc) {
    ++s_bad_entry_count;
    g_native_bad_entry = 1;
    s_bad_entry_owner = owner;
    // The cast keeps the bits: pc 0x80010000 is reported as -2147418112.
    s_bad_entry_pc = (int32_t)pc;
}

void overlay_loader_bad_entry_stats(int32_t *out_owner, int32_t *out_pc, uint64_t *out_count) {
    if (out_owner) *out_owner = s_bad_entry_owner;
    if (out_pc) *out_pc = s_bad_entry_pc;
    if (out_count) *out_count = s_bad_entry_count;
}

void psx_advance_cycles_out_of_line(uint32_t n) {
    const uint32_t batch = g_psx_cyc_batch;
    if (batch) {
        // The batch is emptied before anything reaches the clock or the slow path; otherwise its
        // cycles could be counted twice.
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        const uint32_t sum = batch + n;
        // Unsigned wrap shows as a smaller sum: batch 0xFFFFFFF0 plus n 0x20 gives 0x10, so the
        // batch is added alone and n stays 0x20.
        if (sum < batch) {
            clock_add(batch);  // the 32-bit sum overflows: the batch alone first
        } else {
            n = sum;
        }
    }
    // Tested after the batch was merged, so a call with n 0 still flushes an open batch.
    if (n == 0) return;
    if (g_ls_replay_active || g_event_step_conservative) {
        psx_advance_cycles_slow(n);
        return;
    }
    clock_add(n);
}

void psx_muldiv_set_out_of_line(CPUState *cpu, uint32_t latency) { psx_muldiv_set(cpu, latency); }
void psx_muldiv_stall_out_of_line(CPUState *cpu) { psx_muldiv_stall(cpu); }
uint32_t psx_mult_latency_s_out_of_line(uint32_t x) { return psx_mult_latency_s(x); }
uint32_t psx_mult_latency_u_out_of_line(uint32_t x) { return psx_mult_latency_u(x); }
void psx_gte_stall_out_of_line(CPUState *cpu) { psx_gte_stall(cpu); }
void psx_gte_read_out_of_line(CPUState *cpu, uint32_t rt) { psx_gte_read(cpu, rt); }

}  // extern "C"
