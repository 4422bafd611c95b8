/* The netplay interface. This build has no netplay library, so apart from
 * the configuration record, its defaults and its environment variables,
 * every call answers as a machine with no session (the session queries the
 * core asks are declared in core/psx_neighbours.h). Below the record, what
 * the start-up and the host frame's barrier ask of a session. All C
 * linkage. */
#ifndef PSX_STATE_NETPLAY_H
#define PSX_STATE_NETPLAY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One record, owned by the start-up and filled before a session would
 * start: the defaults, then the PSX_NET* environment, then the command
 * line. The lobby fields come only from a lobby launch. */
typedef struct PsxNetplayConfig {
    uint32_t enabled;          /* 0 */
    int32_t slot;              /* 0: the local player's slot */
    uint32_t lobby_flag_a;     /* 0 */
    uint32_t lobby_value_a;    /* 0 */
    uint32_t host_spectates;   /* 0 */
    uint32_t lobby_list_valid; /* 0 */
    int32_t lobby_list[9];     /* 0 */
    int32_t slots;             /* 2 */
    int32_t lobby_count;       /* 0 */
    uint32_t mask;             /* 0 */
    int32_t input_player;      /* -1: the slot's own */
    int32_t delay;             /* 2: input delay in frames */
    int32_t prediction;        /* 4 */
    uint32_t lobby_flag_b;     /* 0 */
    uint32_t force_turn;       /* 0 */
    uint32_t transport;        /* 0 not chosen, 1 ICE, 2 LAN */
    uint32_t mode;             /* 0 delay, 1 rollback */
    uint32_t guest_memcard;    /* 0 */
    uint32_t session_id;       /* 1 */
    char bind[64];             /* "0.0.0.0:7877" */
    char peer[64];             /* empty */
} PsxNetplayConfig;

/* Sets every field to its default; a null record is ignored. */
void psx_netplay_config_defaults(PsxNetplayConfig *config);

/* Applies the PSX_NETPLAY and PSX_NET_* environment variables over the
 * record; called right after the defaults, before the command line. */
void psx_netplay_apply_env(PsxNetplayConfig *config);

/* ---- a session: start, the admission barrier, the local pad --------------------------- */

/* One player's pad for a tick: the button word (active low, 0xFFFF none),
 * the four stick bytes (left X, left Y, right X, right Y; 0x80 centred),
 * whether the pad is analog and whether the record holds a sample. */
typedef struct NetplayPadRecord {
    uint16_t buttons;
    uint8_t sticks[4];
    uint8_t analog;
    uint8_t valid;
} NetplayPadRecord;

/* 0 when the session started; non-zero (-1 here) when it did not. */
int psx_netplay_start(const PsxNetplayConfig *config);
/* "none", "ice" or "lan": how the session reaches its peer. */
const char *psx_netplay_transport_name(void);
int psx_netplay_is_running(void);
uint32_t psx_netplay_sim_tick(void);
int psx_netplay_input_player(void);
int psx_netplay_local_slot(void);
/* The admission's wait: a short stall text (cut to size, terminated), the
 * simulation tick and the lead over the peer; null pointers are skipped. */
void psx_netplay_admit_wait_info(char *text, int size, uint32_t *sim, int *lead);
/* The core's link and liveness: pumped once per barrier pass, the peer's
 * liveness touched when a barrier begins, the running link's time-out
 * (ms) asked while no state load is pending. */
void psx_netplay_pump(void);
void psx_netplay_touch_peer_liveness(void);
int psx_netplay_running_liveness_timeout_ms(void);
int psx_netplay_peer_disconnected(void);
int psx_netplay_in_load_barrier(void);
/* 1 once after a shared state load failed to apply. */
int psx_netplay_consume_load_apply_failed(void);
/* Non-zero while the peers' inputs for a tick differ, with the tick and
 * both button words. */
int psx_netplay_input_desync(uint32_t *tick, uint32_t *local, uint32_t *remote);
int psx_netplay_needs_local_sample(void);
/* A pad record made canonical before it is staged; null is ignored. */
void psx_netplay_normalize_pad(NetplayPadRecord *record);
void psx_netplay_pad_trace_dev(int slot, const NetplayPadRecord *record);
/* The local player's pad for the next tick. */
void psx_netplay_stage_local(int slot, const NetplayPadRecord *record);
/* 1 when the next tick is admitted. */
int psx_netplay_poll_admit(void);
/* Waits a short while for the peer's packets. */
void psx_netplay_wait_recv(void);
void psx_netplay_shutdown(void);
int psx_netplay_is_resimulating(void);

/* ---- the rollback engine ------------------------------------------------------------------ */

int psx_netplay_rb_active(void);
int psx_netplay_rb_is_resimulating(void);
int psx_netplay_rb_tip_holding(void);
int psx_netplay_rb_fmv_media_active(void);
int psx_netplay_rb_media_kf_busy(void);
void psx_netplay_rb_flush_resume(void);
/* Frames left to the confirmed frontier, and the episode's target tick. */
uint32_t psx_netplay_rb_confirmed_remaining(void);
uint32_t psx_netplay_rb_episode_target(void);
/* Monotonic ms of the first boot-digest mismatch with the peer; 0 none. */
uint32_t psx_netplay_rb_boot_dig0_mismatch_since_ms(void);

/* ---- exit reasons ---------------------------------------------------------------------------- */

/* The player's text for a session's exit reason; null for none. */
const char *netplay_exit_reason_text(const char *reason);
/* 1 when a boot-digest mismatch first seen at since_ms (0: none) has
 * lasted hold_ms at now_ms. */
int netplay_boot_mismatch_final(uint32_t since_ms, uint32_t now_ms, uint32_t hold_ms);

/* ---- start-of-game input diagnostics of the barrier ------------------------------------- */

int psx_start_bisect_enabled(void);
int psx_start_bisect_no_gc_update_in_admit(void);
int psx_start_bisect_no_tiphold_capture(void);
int psx_start_bisect_spin_log(void);
void psx_start_bisect_log(const char *path, uint32_t frame, int host_start, int captured_start,
                          int debounced_start, int sio_start, int latch, int tip_hold, int resim);

/* ---- the lobby ----------------------------------------------------------------------------- */

/* Publishes the local disc's table-of-contents fingerprint (64 hex digits)
 * to the netplay lobby; offline it does nothing. */
void psx_lobby_set_disc_fp(const char *fingerprint);
void psx_lobby_pump(void);
/* -1 when the lobby is not reached. */
int psx_lobby_set_ready(int ready);
void psx_lobby_clear_launch_pending(void);
void psx_lobby_disconnect(void);

#ifdef __cplusplus
}
#endif

#endif
