// Stand-in for the netplay interface until it exists. This build has no
// netplay library, so it answers offline. The configuration record gets its
// defaults (the record's initial state); the environment is not read yet.
// The start-of-game input diagnostics kept beside it are off.
#include <cstring>

#include "cdrom/cdrom_neighbours.h"
#include "core/psx_neighbours.h"
#include "host/bringup_neighbours.h"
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

// No session: nothing to reset, bind or shut down.
void psx_netplay_cold_reset(void) {}
void psx_netplay_bind_guest_saves(void) {}
void psx_netplay_bind_cpu(CPUState *) {}
void psx_netplay_shutdown(void) {}

}
