// The CD-ROM controller: registers, FIFOs, interrupt presentation, the
// one-deep command queue, the device-service entry points and the mounted
// disc.
#include <algorithm>
#include <cstring>

#include "cdrom/cdrom_neighbours.h"
#include "cdrom/cdrom_state.h"
#include "cdrom/disc_identity_internal.h"
#include "core/interrupts.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"

namespace {

// The drive as cdrom_init leaves it, before the disc decides the status.
constexpr CdromDrive reset_drive() {
    CdromDrive d = {};
    d.irq_enable = 0x1F;
    d.setloc_lba = -1;
    d.last_sector_lba = -1;
    return d;
}

// Until cdrom_init runs: an empty drive.
constexpr CdromDrive power_on_drive() {
    CdromDrive d = reset_drive();
    d.stat_reg = kStatShellOpen;
    return d;
}

} // namespace

constinit CdromDrive g_cdrom = power_on_drive();
CdromVolumes g_cdrom_volumes = {{0x80, 0x00, 0x00, 0x80}, {0x80, 0x00, 0x00, 0x80}};
IsoHandle *g_cdrom_disc = nullptr;
char g_cdrom_licence_region = 'A';

int32_t g_disc_speed_divisor = 1;
int32_t g_game_divisor = 1;
int32_t g_instant_max_per_frame = 32;

namespace {

CdromDrive &s = g_cdrom;

// Runtime event ring: an interrupt is set (kind 10, detail 19), one is
// presented (kind 3, detail 2).
constexpr int kEventSet = 10;
constexpr int kEventPresented = 3;
constexpr int kDetailInterrupt = 19;
constexpr int kDetailPresented = 2;

constexpr uint32_t kTickCycles = 33868;  // one millisecond
constexpr uint8_t kAckParamReset = 0x40; // an acknowledge bit that empties the parameter FIFO

bool due_passed(uint64_t due) { return psx_cycle_count >= due; }

// ---- registers -------------------------------------------------------------------

uint8_t read_status() {
    uint8_t v = s.index_reg & 3u;
    if (s.param_count == 0) v |= 0x08;
    if (s.param_count < kFifoBytes) v |= 0x10;
    if (s.response_read < s.response_count) v |= 0x20;
    if (cdrom_stream_data_pending()) v |= 0x40;
    if (s.queued_cmd.valid) v |= 0x80;
    return v;
}

uint8_t read_response() {
    if (s.response_read >= s.response_count) return 0;
    return s.response_fifo[s.response_read++];
}

void run_queued() {
    CdromQueuedCommand &q = s.queued_cmd;
    std::memcpy(s.param_fifo, q.params, sizeof s.param_fifo);
    s.param_count = q.count;
    const uint8_t cmd = q.cmd;
    q = CdromQueuedCommand{};
    cdrom_exec_command(cmd);
}

// A command byte: run now, or queued behind the outstanding interrupt (a
// later one replaces it).
void write_command(uint8_t cmd) {
    if (s.irq_flag == 0) {
        cdrom_exec_command(cmd);
        return;
    }
    CdromQueuedCommand &q = s.queued_cmd;
    q.cmd = cmd;
    q.count = std::clamp(s.param_count, 0, kFifoBytes);
    std::memcpy(q.params, s.param_fifo, sizeof q.params);
    q.valid = 1;
    s.param_count = 0;
    cdrom_trace_record(kTraceQueued, 0, cmd, 0);
    cdrom_command_history_record(kTraceQueued, cmd, q.params, q.count);
}

void acknowledge(uint8_t value) {
    const uint8_t before = s.irq_flag & 0x1Fu;
    s.irq_flag &= uint8_t(~(value & 0x1Fu));
    if (before && !(s.irq_flag & 0x1Fu)) {
        s.intc_request_latched = 0;
        cdrom_tray_raise_waiting_interrupt();
    }
    if (value & kAckParamReset) s.param_count = 0;
    cdrom_stream_on_acknowledge();
    if (s.pending.active && due_passed(s.pending.due)) {
        if (s.irq_flag) return;
        cdrom_process_pending();
    }
    if (s.queued_cmd.valid && s.irq_flag == 0) run_queued();
}

} // namespace

// ---- interrupts ----------------------------------------------------------------------

void cdrom_set_interrupt(uint8_t code, const uint8_t *bytes, int count) {
    count = std::clamp(count, 0, kFifoBytes);
    if (count) std::memcpy(s.response_fifo, bytes, size_t(count));
    s.response_count = count;
    s.response_read = 0;
    s.irq_flag = code;
    ++s.irq_generation;
    s.irq_present_due = psx_cycle_count + kPresentDelay;
    s.intc_request_latched = 0;
    cdrom_trace_record(kTraceInterrupt, 0, code, 0);
    event_ring_record_aux(kEventSet, kDetailInterrupt, code);
    cdrom_presentation_check();
}

void cdrom_presentation_check() {
    if (s.irq_flag == 0) return;
    if ((s.irq_flag & s.irq_enable & 7u) == 0) {
        cdrom_trace_record(kTraceMasked, 0, s.irq_flag, 0);
        return;
    }
    if (s.irq_present_due != 0 && !due_passed(s.irq_present_due)) return;
    if (s.intc_request_latched) return;
    psx_irq_raise(PSX_IRQ_CDROM, s.irq_flag);
    s.intc_request_latched = 1;
    s.intc_latched_generation = s.irq_generation;
    event_ring_record(kEventPresented, kDetailPresented);
    cdrom_trace_record(kTracePresented, 0, s.irq_flag, 0);
    if (s.irq_flag == kIntDataReady) cdrom_timing_note_int1_presented();
}

// ---- the disc --------------------------------------------------------------------------

// The region comes from disc identity's code, which holds the drive's only
// string code: tests that fake the controller's entry points must not have
// the linker take the controller's objects for a string function.
void cdrom_mount(const char *path) {
    iso_close(g_cdrom_disc);
    g_cdrom_disc = iso_open(path);
    g_cdrom_licence_region = g_cdrom_disc ? TolvaneV4::licence_letter_of_disc(path) : 'A';
}

extern "C" {

void cdrom_init(const char *path) {
    s = reset_drive();
    cdrom_stream_reset();
    cdrom_xa_reset();
    spu_cd_audio_reset();
    cdrom_warm_routes_reset();
    cdrom_diag_reset();
    g_disc_speed_divisor = 1;
    if (path) cdrom_mount(path);
    s.stat_reg = g_cdrom_disc ? kStatMotor : kStatShellOpen;
    cdrom_trace_record(kTraceInit, 0, g_cdrom_disc ? 1u : 0u, 0);
}

int cdrom_has_disc(void) { return g_cdrom_disc && !s.lid.tray_open ? 1 : 0; }

// ---- the bus -----------------------------------------------------------------------------

uint32_t cdrom_read(uint32_t address) {
    uint8_t v;
    switch (address & 3u) {
    case 0: v = read_status(); break;
    case 1: v = read_response(); break;
    case 2: v = cdrom_stream_read_byte(); break;
    default: v = (s.index_reg & 1u) ? uint8_t(s.irq_flag | 0xE0u) : s.irq_enable; break;
    }
    cdrom_trace_record(kTraceRead, address, v, 1);
    return v;
}

void cdrom_write(uint32_t address, uint32_t value) {
    const uint8_t v = uint8_t(value);
    cdrom_trace_record(kTraceWrite, address, v, 1);
    uint8_t *pending_volume = g_cdrom_volumes.pending;
    switch ((address & 3u) << 2 | (s.index_reg & 3u)) {
    // Register 0: the index, whatever the bank.
    case 0x0: case 0x1: case 0x2: case 0x3: s.index_reg = v & 3u; break;
    // Register 1.
    case 0x4: write_command(v); break;
    case 0x7: pending_volume[3] = v; break;  // right to right
    // Register 2.
    case 0x8:
        if (s.param_count < kFifoBytes) s.param_fifo[s.param_count++] = v;
        break;
    case 0x9: s.irq_enable = v & 0x1Fu; break;
    case 0xA: pending_volume[0] = v; break;  // left to left
    case 0xB: pending_volume[2] = v; break;  // right to left
    // Register 3.
    case 0xC:
        s.request_reg = v;
        if (!(v & 0x80u)) cdrom_stream_rewind_sector();
        break;
    case 0xD: acknowledge(v); break;
    case 0xE: pending_volume[1] = v; break;  // left to right
    case 0xF:
        if (v & 0x20u) std::memcpy(g_cdrom_volumes.decode, g_cdrom_volumes.pending, 4);
        break;
    default: break;  // register 1 in banks 1 and 2
    }
}

// ---- the device service ----------------------------------------------------------------------

void cdrom_advance(uint32_t cycles) {
    cdrom_tray_step();
    cdrom_presentation_check();
    const bool second_due = s.pending.active && due_passed(s.pending.due);
    if (!(second_due && s.irq_flag)) {
        if (second_due) cdrom_process_pending();
        if (s.irq_flag == 0 && s.queued_cmd.valid) run_queued();
    }
    cdrom_stream_step(cycles);
    cdrom_cdda_step(cycles);
    if (s.xa_data_end_pending && s.irq_flag == 0) {
        s.xa_data_end_pending = 0;
        cdrom_set_interrupt(kIntDataEnd, &s.stat_reg, 1);
    }
    cdrom_tray_step();
    cdrom_presentation_check();
}

uint32_t cdrom_cycles_to_irq(uint32_t line_mask) {
    if (!(line_mask & (1u << PSX_IRQ_CDROM))) return 0xFFFFFFFFu;
    uint32_t r = 0xFFFFFFFFu;
    // An enabled interrupt is an event until it is presented; once latched
    // it waits for the guest's acknowledge, a register write that places
    // the service point again.
    if ((s.irq_flag & s.irq_enable & 7u) && !s.intc_request_latched)
        r = s.irq_present_due ? cdrom_cycles_until(s.irq_present_due) : 0;
    if (s.pending.active) {
        if (due_passed(s.pending.due)) {
            if (s.irq_flag == 0) r = 0;
        } else {
            r = std::min(r, cdrom_cycles_until(s.pending.due));
        }
    }
    return std::min(r, cdrom_stream_cycles_to_event());
}

void cdrom_tick(void) { cdrom_advance(kTickCycles); }

// ---- speed -------------------------------------------------------------------------------------

void cdrom_set_game_speed(int divisor) { g_game_divisor = divisor; }
void cdrom_notify_game_started(void) { g_disc_speed_divisor = g_game_divisor; }
void cdrom_set_speed(int divisor) { g_disc_speed_divisor = divisor; }
void cdrom_set_instant_rate(int rate) { g_instant_max_per_frame = std::clamp(rate, 1, 4096); }
int cdrom_get_instant_rate(void) { return g_instant_max_per_frame; }

int32_t cdrom_get_setloc_lba(void) { return s.setloc_lba; }

} // extern "C"
