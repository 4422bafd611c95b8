/* The netplay interface. This build has no netplay library: every call
 * answers as a machine that never has a session, and those answers are a
 * contract (the core, the GPU, the CD-ROM, input, the host frame, the
 * overlay loader and the debug server take their offline paths because of
 * them). What works offline: the configuration record with its defaults
 * and environment, pad normalisation and release, the Start-button
 * diagnostics, the session BIOS agreement and the exit texts. Three
 * families: the session (psx_netplay_), the rollback engine
 * (psx_netplay_rb_) and the input scheduler (np_sched_); the lobby client
 * (psx_lobby_) follows. Functions nothing in this build calls carry the
 * signatures their arguments suggest. The session queries that other
 * modules ask are declared in their neighbour headers as well. Main thread
 * only. All C linkage. */
#ifndef PSX_STATE_NETPLAY_H
#define PSX_STATE_NETPLAY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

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
int psx_netplay_active(void);
int psx_netplay_is_host(void);
void psx_netplay_cold_reset(void);
void psx_netplay_bind_cpu(CPUState *cpu);
void psx_netplay_bind_guest_saves(void);
/* The netplay snapshot point, at every safe-point poll. */
void psx_netplay_poll_snap(CPUState *cpu, uint32_t pc);
int psx_netplay_catchup_budget(void);
void psx_netplay_catchup_consume_frame(void);
int psx_netplay_cd_bisect_active(void);
int psx_netplay_request_save(int slot);
int psx_netplay_request_load(int slot);
void psx_netplay_finish_frame(void);
void psx_netplay_on_rb_snap_loaded(void);

/* Returns the serial port's pad protocol to its idle state (a session's
 * end). */
void psx_netplay_release_pads(void);

/* Nothing in this build calls these. */
int psx_netplay_ice_failed(void);
int psx_netplay_is_spectator(void);
int psx_netplay_host_spectates(void);
int psx_netplay_remote_lead(void);
uint32_t psx_netplay_resolved_through(void);
uint32_t psx_netplay_hash_confirm_through(void);
int psx_netplay_rollback_mode(void);
int psx_netplay_input_delay(void);
void psx_netplay_diag_tick(void);
void psx_netplay_hc_fork_recovery_restart(void);
void psx_netplay_hc_fork_recovery_clear(void);
void psx_netplay_cd_bisect_arm(void);
/* The live pad word (0xFFFF: nothing pressed) into *buttons; 0. */
int psx_netplay_live_pad_buttons(uint16_t *buttons);
/* A short state text (cut to size, terminated) and two counters; 0. */
int psx_netplay_diag_snapshot(char *text, int size, uint32_t *a, uint32_t *b);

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
uint64_t psx_netplay_rb_take_replay_ticks(void);
uint32_t psx_netplay_rb_sticky_bb_pc(void);
int psx_netplay_rb_recover_null_pc(CPUState *cpu, uint32_t *pc);
/* A copy of *cpu with pc 0 in *destination (as the frame digests take
 * it); destination returned, nothing copied when either is null. */
CPUState *psx_netplay_rb_cpu_for_present_digest(CPUState *destination, const CPUState *cpu);

/* Nothing in this build calls these; offline they answer 0. */
int psx_netplay_rb_top_level_resume_active(void);
int psx_netplay_rb_begin_rewind(void);
int psx_netplay_rb_tip_extend(void);
int psx_netplay_rb_rewind_suppressed(void);
int psx_netplay_rb_fmv_defer_rewind(void);
int psx_netplay_rb_lockstep_no_invent(void);
int psx_netplay_rb_fmv_settle_active(void);
int psx_netplay_rb_fmv_desync_hold(void);
int psx_netplay_rb_post_fmv_heal_eligible(void);
int psx_netplay_rb_fmv_episode_unsafe(void);
int psx_netplay_rb_media_kf_probe_match(void);
int psx_netplay_rb_media_kf_on_ready(void);
int psx_netplay_rb_take_promote_sweep(void);
int psx_netplay_rb_fmv_unlock_grace_active(void);
int psx_netplay_rb_boot_dig0_gate(void);
int psx_netplay_rb_tip_hold_invent_slack(void);
int psx_netplay_rb_tip_hold_rereplay_pending(void);
uint32_t psx_netplay_rb_tip_hold_rereplay_from(void);
uint32_t psx_netplay_rb_tip_runway(void);
int psx_netplay_rb_ignore_peer_frame_commit(void);
int psx_netplay_rb_abort_resim_core_mismatch(void);
int psx_netplay_rb_load_pending(void);
uint32_t psx_netplay_rb_baseline_fork_cap(void);
int psx_netplay_rb_try_admit(void);
uint32_t psx_netplay_rb_confirmed_frontier(void);
uint32_t psx_netplay_rb_episode_count(void);
uint64_t psx_netplay_rb_replay_ticks_total(void);
int psx_netplay_rb_phase(void);
int psx_netplay_rb_snap_count(void);
int psx_netplay_rb_rtt_estimate_ms(void);
/* Nothing in this build calls these; offline they do nothing. */
void psx_netplay_rb_bind(CPUState *cpu);
void psx_netplay_rb_start(void);
void psx_netplay_rb_shutdown(void);
void psx_netplay_rb_cold_reset(void);
void psx_netplay_rb_poll(CPUState *cpu, uint32_t pc);
void psx_netplay_rb_request_snap(void);
void psx_netplay_rb_clear_fmv_desync_hold(void);
void psx_netplay_rb_request_post_fmv_heal_kf(void);
void psx_netplay_rb_poll_replay_stall(void);
void psx_netplay_rb_pump(void);
void psx_netplay_rb_boot_dig0_note_local(uint32_t digest);
void psx_netplay_rb_boot_dig0_note_peer(uint32_t digest);
void psx_netplay_rb_tip_hold_block_quiet(void);
void psx_netplay_rb_finish_frame(void);
void psx_netplay_rb_ownership_step(void);

/* ---- the input scheduler (nothing in this build calls it) ------------------------------- */

/* The tick whose input the simulation uses at tick (the same tick here). */
uint32_t np_sched_wire_for_sim(uint32_t tick);
int np_sched_real_delay_enabled(void); /* 1 */
int np_sched_pre_admit(void);          /* 0 */
/* A remote input missed at tick for slot: the predicted and actual words,
 * the local lead; *why names the handling ("stub" here); 1. */
int np_sched_on_remote_miss(int slot, uint32_t tick, uint16_t predicted, uint16_t actual, int lead,
                            const char **why);
const char *np_sched_admit_stall_tag(void); /* "" */
void np_sched_bind(void);
void np_sched_reset_session(void);
void np_sched_sync_delay_from_session(void);
void np_sched_note_remote_hit(void);
void np_sched_post_admit(void);
void np_sched_set_admit_stall(const char *tag);
void np_sched_clear_admit_stall(void);
void np_sched_note_mispredict(void);
void np_sched_note_episode_boundary(void);
void psx_netplay_timesync_on_episode_boundary(void);
void np_sched_arm_absurd_invent_catchup(void);

/* ---- the session BIOS agreement ----------------------------------------------------------- */

/* One player's BIOS offer (non-zero means yes): a known offer in the seat,
 * the OpenBIOS image beside the program, a retail dump usable for this
 * game, the preferences, the dump's CRC-32 (0 none). */
typedef struct NetplayBiosOfferSlot {
    uint32_t present;
    uint32_t has_openbios;
    uint32_t has_dump;
    uint32_t prefers_openbios;
    uint32_t dump_crc;
    uint32_t prefers_dump;
} NetplayBiosOfferSlot;

/* What the session boots. */
enum { NETPLAY_BIOS_OPENBIOS = 0, NETPLAY_BIOS_DUMP = 1, NETPLAY_BIOS_REFUSED = 2 };
/* The kind, the common dump's CRC-32 (0 unless a dump), and the offers
 * behind a refusal (-1 when not used). */
typedef struct NetplayBiosDecision {
    uint32_t kind;
    uint32_t crc;
    int32_t first;
    int32_t second;
} NetplayBiosDecision;

NetplayBiosDecision netplay_bios_settle(const NetplayBiosOfferSlot *offers, int count);
/* "openbios" (0), "scph1001" (1), else "". */
const char *netplay_bios_token(uint32_t kind);
/* "%08x" of crc, "" for 0; nothing for a null text or size 0. */
void netplay_bios_format_crc(uint32_t crc, char *text, size_t size);
/* Exactly eight hex digits, blanks and tabs before, blanks, tabs, CR and LF
 * after; 0 for anything else. */
uint32_t netplay_bios_parse_crc(const char *text);
/* The known image's name ("SCPH-1001"), else "BIOS %08x". */
void netplay_bios_describe_crc(uint32_t crc, char *text, size_t size);
/* The refusal's message for the player; "" when the decision is not one. */
void netplay_bios_describe_refusal(const NetplayBiosDecision *decision, const NetplayBiosOfferSlot *offers,
                                   int count, char *text, size_t size);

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
int psx_start_bisect_no_catchup(void);
int psx_start_bisect_no_replay_produce(void);
int psx_start_consumer_enabled(void);
uint32_t psx_start_consumer_offline_frame(void);
void psx_start_consumer_note(int slot, uint32_t frame, uint16_t buttons);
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

/* PSX_NET_LOBBY_URL when set and not empty, else the built-in endpoint. */
const char *psx_lobby_default_url(void);
/* The session's BIOS as the lobby settled it: its token in text, the kind
 * and a detail text; -1 (nothing written) for a null text or size below
 * 9, else 0 ("openbios" offline). */
int psx_lobby_settle_session_bios(char *text, size_t size, uint32_t *kind, char *detail, size_t detail_size);
const char *psx_lobby_game_version(void); /* "0.1.4" */
int psx_lobby_spectator_slot_base(void);  /* 64: spectators are numbered above the seats */
int psx_lobby_seat_valid(int seat);       /* 1 for seats 0..7 */

/* The lobby's records; their layouts are the library's, so offline they
 * are all-zero bytes of these sizes. */
#define PSX_LOBBY_JOIN_INFO_BYTES 536
#define PSX_LOBBY_MATCH_CAPS_BYTES 96
#define PSX_LOBBY_TURN_CREDENTIALS_BYTES 592
#define PSX_LOBBY_BIOS_OFFER_BYTES 20
#define PSX_LOBBY_MEMCARD_OFFER_BYTES 12
const void *psx_lobby_join_info(void);
const void *psx_lobby_match_caps(void);
const void *psx_lobby_turn_credentials(void);
const void *psx_lobby_bios_offer(void);
const void *psx_lobby_memcard_offer(void);

/* Nothing in this build calls the rest; offline they refuse (-1), answer
 * no or none (0, null), the empty text, or do nothing. */
int psx_lobby_connect(const char *url);
int psx_lobby_create(const char *room_name, int max_slots);
int psx_lobby_join(const char *room_id);
int psx_lobby_leave(void);
int psx_lobby_kick(const char *player_id);
int psx_lobby_move_member(const char *player_id, int seat);
int psx_lobby_set_match_caps(const void *caps);
int psx_lobby_member_latency_ms(int index);
int psx_lobby_send_server_chat(const char *text);
int psx_lobby_send_signal(const char *to_player, const char *kind, const char *payload);
int psx_lobby_request_turn_credentials(void);
int psx_lobby_send_chat(const char *text);
int psx_lobby_report_chat(int index, const char *reason);
int psx_lobby_set_blocks(const char *const *player_ids, int count);
int psx_lobby_automatch_request_rulesets(void);
int psx_lobby_automatch_queue(const char *ruleset);
int psx_lobby_automatch_cancel(void);
int psx_lobby_automatch_accept(void);
int psx_lobby_seat_move_self(int seat);
int psx_lobby_seat_swap_request(int seat);
int psx_lobby_seat_swap_respond(int accept);
int psx_lobby_request_start(void);
int psx_lobby_spectator_slot(void);
int psx_lobby_local_wire_slot(void);

int psx_lobby_connected(void);
int psx_lobby_connecting(void);
int psx_lobby_list_count(void);
const void *psx_lobby_list_get(int index);
int psx_lobby_allow_spectators_pref(void);
int psx_lobby_allow_spectators(void);
int psx_lobby_max_spectators(void);
int psx_lobby_spectator_count(void);
int psx_lobby_local_is_spectator(void);
int psx_lobby_in_lobby(void);
int psx_lobby_is_host(void);
int psx_lobby_member_count(void);
const void *psx_lobby_member_get(int index);
int psx_lobby_server_chat_count(void);
const void *psx_lobby_server_chat_get(int index);
int psx_lobby_member_is_host(int index);
int psx_lobby_poll_signal(char *from, size_t from_size, char *payload, size_t payload_size);
int psx_lobby_local_ready(void);
int psx_lobby_all_ready(void);
int psx_lobby_automatch_available(void);
int psx_lobby_automatch_ruleset_count(void);
const void *psx_lobby_automatch_ruleset_get(int index);
int psx_lobby_automatch_state(void);
int psx_lobby_automatch_queued_secs(void);
int psx_lobby_automatch_pool(void);
const void *psx_lobby_automatch_found_get(void);
const char *psx_lobby_automatch_room(void);
int psx_lobby_seat_swap_incoming(void);
int psx_lobby_seat_swap_outgoing(void);
int psx_lobby_chat_count(void);
const void *psx_lobby_chat_get(int index);
int psx_lobby_launch_pending(void);

const char *psx_lobby_display_name(void);
const char *psx_lobby_player_id(void);
const char *psx_lobby_disc_fp(void);
const char *psx_lobby_host_player_id(void);
const char *psx_lobby_automatch_error(void);

void psx_lobby_set_display_name(const char *name);
void psx_lobby_request_list(void);
void psx_lobby_set_game_identity(const char *game_id, const char *version);
void psx_lobby_set_max_slots(int slots);
void psx_lobby_set_allow_spectators(int allow);
void psx_lobby_resume_waiting_room_rtt(void);
void psx_lobby_clear_signals(void);
void psx_lobby_set_ice_signal_accept(int accept);
void psx_lobby_set_bios_offer(const void *offer);
void psx_lobby_set_memcard_offer(const void *offer);
void psx_lobby_automatch_refuse_local(void);
void psx_lobby_seat_swap_clear(void);
void psx_lobby_chat_clear(void);
void psx_lobby_set_last_error(const char *text);

#ifdef __cplusplus
}
#endif

#endif
