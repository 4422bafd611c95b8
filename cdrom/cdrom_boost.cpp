// The savestate boost: for 180 vertical blanks after a savestate or rewind
// load the drive's pending delays are cut to at most 4,096 cycles, so that
// a restored game does not sit out a long seek, pause or read it was in
// the middle of. XA streams and CD-DA are never shortened: streamed video
// and music keep real time.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cdrom/cdrom_state.h"
#include "core/psx_runtime.h"

namespace {

CdromDrive &s = g_cdrom;

constexpr int32_t kBoostVblanks = 180;
constexpr uint64_t kDelayCap = 4096;

int32_t s_savestate_cd_boost_vblanks = 0;  // 0: off
int s_post_load_probe = -1;                // PSX_POST_LOAD_PROBE; -1 until read

// PSX_POST_LOAD_PROBE=1 logs what a load's boost changed; read once.
bool post_load_probe_on() {
    if (s_post_load_probe < 0) {
        const char *v = std::getenv("PSX_POST_LOAD_PROBE");
        s_post_load_probe = v && std::strcmp(v, "1") == 0 ? 1 : 0;
        if (s_post_load_probe)
            std::fputs("cdrom: PSX_POST_LOAD_PROBE=1: the savestate boost logs the delays it cuts\n", stderr);
    }
    return s_post_load_probe == 1;
}

// A data stream runs: no XA audio has been played since the decoder's last
// reset.
bool data_stream_runs() { return s.reading && !cdrom_xa_stream_active(); }

// The three caps: the second response, the read countdown of a data
// stream, and an interrupt's presentation. Each that applied logs a line
// when `log` is set (the interrupt's silently).
void cap_delays(bool log) {
    const uint64_t limit = psx_cycle_count + kDelayCap;
    if (s.pending.active && s.pending.due > limit) {
        if (log)
            std::fprintf(stderr, "cdrom: savestate clamped pending cmd=0x%02X delay %d -> %d\n", s.pending.cmd,
                         int(cdrom_cycles_until(s.pending.due)), int(kDelayCap));
        s.pending.due = limit;
    }
    if (data_stream_runs() && s.read_delay > int32_t(kDelayCap)) {
        if (log) std::fprintf(stderr, "cdrom: savestate clamped read_delay %d -> %d\n", s.read_delay, int(kDelayCap));
        s.read_delay = int32_t(kDelayCap);
        g_cdrom_stream.next_due = limit;
    }
    if (s.irq_flag && s.irq_present_due > limit) s.irq_present_due = limit;
}

} // namespace

extern "C" {

void cdrom_accelerate_after_savestate(void) {
    const bool log = post_load_probe_on();
    s_savestate_cd_boost_vblanks = kBoostVblanks;
    cap_delays(log);
    if (log)
        std::fprintf(stderr, "cdrom: savestate boost armed for %d vblanks (delay cap %d)\n", kBoostVblanks,
                     int(kDelayCap));
}

int cdrom_savestate_boost_vblank(void) {
    if (s_savestate_cd_boost_vblanks > 0) {
        cap_delays(false);
        --s_savestate_cd_boost_vblanks;
    }
    return s_savestate_cd_boost_vblanks;
}

int cdrom_savestate_cd_wait_active(void) {
    if (s_savestate_cd_boost_vblanks <= 0) return 0;
    const bool second_response_ahead = s.pending.active && s.pending.due > psx_cycle_count;
    return second_response_ahead || data_stream_runs() ? 1 : 0;
}

int cdrom_savestate_boost_vblanks_remaining(void) { return s_savestate_cd_boost_vblanks; }

} // extern "C"
