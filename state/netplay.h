/* The netplay interface. This build has no netplay library, so apart from
 * the configuration record, its defaults and its environment variables,
 * every call answers as a machine with no session (the session queries the
 * core asks are declared in core/psx_neighbours.h). All C linkage. */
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

/* Publishes the local disc's table-of-contents fingerprint (64 hex digits)
 * to the netplay lobby; offline it does nothing. */
void psx_lobby_set_disc_fp(const char *fingerprint);

#ifdef __cplusplus
}
#endif

#endif
