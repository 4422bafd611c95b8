// The drive's tray (lid). Opening it, for a disc swap or a forced
// reinsert, stops reading and CD audio and raises INT5 with 0x11, 0x08;
// while it is open the status byte is 0x11 (shell open, error) and every
// command that needs a disc answers as without one. It closes by itself two
// seconds later without an interrupt: the motor comes on with a disc, the
// shell bit stays until a Getstat has shown it (the shell latch).
#include "cdrom/cdrom_neighbours.h"
#include "cdrom/cdrom_state.h"
#include "core/psx_runtime.h"

namespace {

CdromDrive &s = g_cdrom;

const uint8_t kTrayResponse[2] = {kStatTrayOpen, 0x08};

void raise_tray_interrupt() {
    s.stat_reg = kStatTrayOpen;
    s.lid_irq_pending = 0;
    cdrom_set_interrupt(kIntError, kTrayResponse, 2);
}

// The tray is shut: the shell-open bit stays for the next Getstat, the
// error bit goes, and the motor spins up when a disc is in.
void close_tray() {
    s.lid.tray_open = 0;
    s.lid.close_due = 0;
    const bool disc = g_cdrom_disc != nullptr;
    s.stat_reg = uint8_t((s.stat_reg & 0x1Eu) | kStatShellOpen | (disc ? kStatMotor : 0));
    cdrom_trace_record(kTraceTrayClosed, 0, disc ? 1u : 0u, 0);
}

} // namespace

void cdrom_tray_begin_open_cycle() {
    cdrom_stream_stop();
    s.stat_reg &= uint8_t(~kStatPlay);
    cdrom_cdda_stop();
    cdrom_xa_reset();
    spu_cd_audio_reset();

    s.stat_reg = kStatTrayOpen;
    s.lid.close_due = psx_cycle_count + kTrayOpenCycles;
    s.lid.tray_open = 1;
    s.lid.shell_latch = 1;
    if (s.irq_flag == 0)
        raise_tray_interrupt();
    else
        s.lid_irq_pending = 1;  // the acknowledge that clears the flag sets it
    cdrom_trace_record(kTraceTrayOpen, 0, uint32_t(kTrayOpenCycles), 0);
}

void cdrom_tray_raise_waiting_interrupt() {
    if (s.lid_irq_pending && s.irq_flag == 0) raise_tray_interrupt();
}

void cdrom_tray_step() {
    cdrom_tray_raise_waiting_interrupt();
    if (s.lid.tray_open && psx_cycle_count >= s.lid.close_due) close_tray();
}

extern "C" {

void debug_force_cd_reinsert(void) { cdrom_tray_begin_open_cycle(); }

void cdrom_resync_deadlines_after_restore(void) {
    const uint64_t now = psx_cycle_count;
    g_cdrom_stream.next_due = s.reading ? now + uint64_t(s.read_delay > 0 ? s.read_delay : 0) : 0;
    // Tray times do not survive a restore: an open tray shuts now, and a
    // tray interrupt still waiting is not raised.
    s.lid_irq_pending = 0;
    if (s.lid.tray_open) close_tray();
    s.lid.close_due = 0;
}

} // extern "C"
