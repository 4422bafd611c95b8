// Stand-in for the netplay interface until it exists. This build has no
// netplay library, so it answers offline. The configuration record gets its
// defaults (the record's initial state); the environment is not read yet.
// The start-of-game input diagnostics kept beside it are off.
#include <cstdio>
#include <cstring>

#include "cdrom/cdrom_neighbours.h"
#include "core/psx_neighbours.h"
#include "host/bringup_neighbours.h"
#include "host/diagnostics_neighbours.h"
#include "host/host_services_neighbours.h"
#include "host/host_frame_neighbours.h"
#include "host/present_neighbours.h"
#include "input/input_neighbours.h"
#include "state/netplay.h"

extern "C" {

int psx_netplay_active(void) { return 0; }
int psx_netplay_is_resimulating(void) { return 0; }
int psx_netplay_cd_bisect_active(void) { return 0; }
uint32_t psx_netplay_sim_tick(void) { return 0; }
int psx_netplay_local_slot(void) { return -1; }
void psx_netplay_poll_snap(CPUState *, uint32_t) {}
int psx_netplay_rb_recover_null_pc(CPUState *, uint32_t *) { return 0; }
uint32_t psx_netplay_rb_sticky_bb_pc(void) { return 0; }
int psx_netplay_is_host(void) { return 0; }
int psx_netplay_request_save(int) { return 0; }
int psx_netplay_request_load(int) { return 0; }
void psx_netplay_finish_frame(void) {}
int psx_netplay_catchup_budget(void) { return 0; }
void psx_netplay_catchup_consume_frame(void) {}
int psx_netplay_in_load_barrier(void) { return 0; }
uint64_t psx_netplay_rb_take_replay_ticks(void) { return 0; }

void psx_netplay_config_defaults(PsxNetplayConfig *config) {
    if (!config) return;
    std::memset(config, 0, sizeof *config);
    config->slots = 2;
    config->input_player = -1;
    config->delay = 2;
    config->prediction = 4;
    config->session_id = 1;
    std::strcpy(config->bind, "0.0.0.0:7877");
}

void psx_netplay_apply_env(PsxNetplayConfig *) {}

int psx_start_consumer_enabled(void) { return 0; }
uint32_t psx_start_consumer_offline_frame(void) { return 0; }
void psx_start_consumer_note(int, uint32_t, uint16_t) {}
int psx_start_bisect_enabled(void) { return 0; }
void psx_start_bisect_log(const char *, uint32_t, int, int, int, int, int, int, int) {}
void psx_lobby_set_disc_fp(const char *) {}
// No session, so no rollback snapshot is ever loaded.
void psx_netplay_on_rb_snap_loaded(void) {}

// No session: nothing to reset, bind or shut down.
void psx_netplay_cold_reset(void) {}
void psx_netplay_bind_guest_saves(void) {}
void psx_netplay_bind_cpu(CPUState *) {}
void psx_netplay_shutdown(void) {}

// Without the library no session starts, so there is no link to run, pump
// or wait on, no peer to lose, no input to stage or disagree on, and every
// tick is admitted at once.
int psx_netplay_start(const PsxNetplayConfig *) { return -1; }
const char *psx_netplay_transport_name(void) { return "none"; }
int psx_netplay_is_running(void) { return 0; }
int psx_netplay_input_player(void) { return 0; }
void psx_netplay_admit_wait_info(char *text, int size, uint32_t *sim, int *lead) {
    if (text && size > 0) std::snprintf(text, size_t(size), "%s", "off");
    if (sim) *sim = 0;
    if (lead) *lead = 0;
}
void psx_netplay_pump(void) {}
void psx_netplay_touch_peer_liveness(void) {}
int psx_netplay_running_liveness_timeout_ms(void) { return 1500; }
int psx_netplay_peer_disconnected(void) { return 0; }
int psx_netplay_consume_load_apply_failed(void) { return 0; }
int psx_netplay_input_desync(uint32_t *, uint32_t *, uint32_t *) { return 0; }
int psx_netplay_needs_local_sample(void) { return 0; }
void psx_netplay_normalize_pad(NetplayPadRecord *) {}
void psx_netplay_pad_trace_dev(int, const NetplayPadRecord *) {}
void psx_netplay_stage_local(int, const NetplayPadRecord *) {}
int psx_netplay_poll_admit(void) { return 1; }
void psx_netplay_wait_recv(void) {}

// No rollback engine: nothing is held, replayed or resumed.
int psx_netplay_rb_active(void) { return 0; }
int psx_netplay_rb_is_resimulating(void) { return 0; }
int psx_netplay_rb_tip_holding(void) { return 0; }
int psx_netplay_rb_fmv_media_active(void) { return 0; }
int psx_netplay_rb_media_kf_busy(void) { return 0; }
void psx_netplay_rb_flush_resume(void) {}
uint32_t psx_netplay_rb_confirmed_remaining(void) { return 0; }
uint32_t psx_netplay_rb_episode_target(void) { return 0; }
uint32_t psx_netplay_rb_boot_dig0_mismatch_since_ms(void) { return 0; }

// No session ends, so no exit reason has a text and no boot mismatch is
// ever timed.
const char *netplay_exit_reason_text(const char *) { return nullptr; }
int netplay_boot_mismatch_final(uint32_t, uint32_t, uint32_t) { return 0; }

// The barrier's start-bisect switches are off.
int psx_start_bisect_no_gc_update_in_admit(void) { return 0; }
int psx_start_bisect_no_tiphold_capture(void) { return 0; }
int psx_start_bisect_spin_log(void) { return 0; }

// No lobby client to pump, ready, clear or leave.
void psx_lobby_pump(void) {}
int psx_lobby_set_ready(int) { return -1; }
void psx_lobby_clear_launch_pending(void) {}
void psx_lobby_disconnect(void) {}

}
