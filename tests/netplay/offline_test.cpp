// Every call of the netplay interface answers as a machine that never has a
// session: a table typed from the interface's lists, the text outputs at
// every size that matters, null out-pointers, the digest copy of the CPU,
// the all-zero lobby records and the lobby's address.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/psx_runtime.h"
#include "state/netplay.h"

namespace {

// One row of the table. The result is widened to int64_t so signed and unsigned answers share a
// column: an int -1 stays -1, while an unsigned 0xFFFFFFFF would become 4294967295 and not match a
// wanted -1.
struct Answer {
    const char *name;
    std::function<int64_t()> call;
    int64_t want;
};

// Fits functions callable without arguments: the name is stringized for the failure message and
// the call is wrapped in a captureless lambda. Calls that need arguments are written out as full
// rows instead.
#define ANS(f, want) {#f, [] { return int64_t(f()); }, want}
// The call's result, if it has one, is dropped and 0 is compared with 0, so such a row passes as
// soon as the function links, runs and returns.
#define DOES_NOTHING(f) {#f, [] { f(); return int64_t(0); }, 0}

}  // namespace

// The rows run in the order they are typed, so the shutdown and reset rows come before the
// rollback, scheduler and lobby rows, whose answers must therefore hold after a shutdown as well.
// The calls with arguments and the text getters follow once the table is done.
TEST(NetplayAnswers, EveryCallAnswersWithoutASession) {
    CPUState cpu{};
    // A mark for psx_netplay_rb_recover_null_pc further down: it is neither 0 nor the 0x80010000
    // used by the polls, so a recovered address written through the pointer would show.
    uint32_t pc = 0x1234;
    const std::vector<Answer> answers = {
        // Session.
        {"psx_netplay_start", [] { return int64_t(psx_netplay_start(nullptr)); }, -1},
        ANS(psx_netplay_active, 0), ANS(psx_netplay_is_running, 0), ANS(psx_netplay_is_host, 0),
        ANS(psx_netplay_local_slot, -1), ANS(psx_netplay_input_player, 0), ANS(psx_netplay_sim_tick, 0),
        ANS(psx_netplay_is_resimulating, 0), ANS(psx_netplay_needs_local_sample, 0),
        {"psx_netplay_input_desync", [] { return int64_t(psx_netplay_input_desync(nullptr, nullptr, nullptr)); }, 0},
        ANS(psx_netplay_peer_disconnected, 0), ANS(psx_netplay_in_load_barrier, 0),
        ANS(psx_netplay_consume_load_apply_failed, 0), ANS(psx_netplay_catchup_budget, 0),
        ANS(psx_netplay_cd_bisect_active, 0), ANS(psx_netplay_poll_admit, 1),
        ANS(psx_netplay_running_liveness_timeout_ms, 1500),
        {"psx_netplay_request_save", [] { return int64_t(psx_netplay_request_save(3)); }, 0},
        {"psx_netplay_request_load", [] { return int64_t(psx_netplay_request_load(3)); }, 0},
        ANS(psx_netplay_ice_failed, 0), ANS(psx_netplay_is_spectator, 0), ANS(psx_netplay_host_spectates, 0),
        ANS(psx_netplay_remote_lead, 0), ANS(psx_netplay_resolved_through, 0),
        ANS(psx_netplay_hash_confirm_through, 0), ANS(psx_netplay_rollback_mode, 0), ANS(psx_netplay_input_delay, 2),
        DOES_NOTHING(psx_netplay_shutdown), DOES_NOTHING(psx_netplay_cold_reset),
        DOES_NOTHING(psx_netplay_bind_guest_saves), DOES_NOTHING(psx_netplay_pump),
        DOES_NOTHING(psx_netplay_wait_recv), DOES_NOTHING(psx_netplay_finish_frame),
        DOES_NOTHING(psx_netplay_touch_peer_liveness), DOES_NOTHING(psx_netplay_catchup_consume_frame),
        DOES_NOTHING(psx_netplay_on_rb_snap_loaded), DOES_NOTHING(psx_netplay_diag_tick),
        DOES_NOTHING(psx_netplay_hc_fork_recovery_restart), DOES_NOTHING(psx_netplay_hc_fork_recovery_clear),
        DOES_NOTHING(psx_netplay_cd_bisect_arm),
        // Rollback engine.
        ANS(psx_netplay_rb_active, 0), ANS(psx_netplay_rb_is_resimulating, 0), ANS(psx_netplay_rb_tip_holding, 0),
        ANS(psx_netplay_rb_fmv_media_active, 0), ANS(psx_netplay_rb_media_kf_busy, 0),
        ANS(psx_netplay_rb_episode_target, 0), ANS(psx_netplay_rb_confirmed_remaining, 0),
        ANS(psx_netplay_rb_take_replay_ticks, 0), ANS(psx_netplay_rb_boot_dig0_mismatch_since_ms, 0),
        ANS(psx_netplay_rb_sticky_bb_pc, 0), DOES_NOTHING(psx_netplay_rb_flush_resume),
        ANS(psx_netplay_rb_top_level_resume_active, 0), ANS(psx_netplay_rb_begin_rewind, 0),
        ANS(psx_netplay_rb_tip_extend, 0), ANS(psx_netplay_rb_rewind_suppressed, 0),
        ANS(psx_netplay_rb_fmv_defer_rewind, 0), ANS(psx_netplay_rb_lockstep_no_invent, 0),
        ANS(psx_netplay_rb_fmv_settle_active, 0), ANS(psx_netplay_rb_fmv_desync_hold, 0),
        ANS(psx_netplay_rb_post_fmv_heal_eligible, 0), ANS(psx_netplay_rb_fmv_episode_unsafe, 0),
        ANS(psx_netplay_rb_media_kf_probe_match, 0), ANS(psx_netplay_rb_media_kf_on_ready, 0),
        ANS(psx_netplay_rb_take_promote_sweep, 0), ANS(psx_netplay_rb_fmv_unlock_grace_active, 0),
        ANS(psx_netplay_rb_boot_dig0_gate, 0), ANS(psx_netplay_rb_tip_hold_invent_slack, 0),
        ANS(psx_netplay_rb_tip_hold_rereplay_pending, 0), ANS(psx_netplay_rb_tip_hold_rereplay_from, 0),
        ANS(psx_netplay_rb_tip_runway, 0), ANS(psx_netplay_rb_ignore_peer_frame_commit, 0),
        ANS(psx_netplay_rb_abort_resim_core_mismatch, 0), ANS(psx_netplay_rb_load_pending, 0),
        ANS(psx_netplay_rb_baseline_fork_cap, 0), ANS(psx_netplay_rb_try_admit, 0),
        ANS(psx_netplay_rb_confirmed_frontier, 0), ANS(psx_netplay_rb_episode_count, 0),
        ANS(psx_netplay_rb_replay_ticks_total, 0), ANS(psx_netplay_rb_phase, 0), ANS(psx_netplay_rb_snap_count, 0),
        ANS(psx_netplay_rb_rtt_estimate_ms, 0), DOES_NOTHING(psx_netplay_rb_start),
        DOES_NOTHING(psx_netplay_rb_shutdown), DOES_NOTHING(psx_netplay_rb_cold_reset),
        DOES_NOTHING(psx_netplay_rb_request_snap), DOES_NOTHING(psx_netplay_rb_clear_fmv_desync_hold),
        DOES_NOTHING(psx_netplay_rb_request_post_fmv_heal_kf), DOES_NOTHING(psx_netplay_rb_poll_replay_stall),
        DOES_NOTHING(psx_netplay_rb_pump), DOES_NOTHING(psx_netplay_rb_tip_hold_block_quiet),
        DOES_NOTHING(psx_netplay_rb_finish_frame), DOES_NOTHING(psx_netplay_rb_ownership_step),
        // Input scheduler.
        {"np_sched_wire_for_sim", [] { return int64_t(np_sched_wire_for_sim(123456)); }, 123456},
        ANS(np_sched_real_delay_enabled, 1), ANS(np_sched_pre_admit, 0),
        {"np_sched_admit_stall_tag", [] { return int64_t(std::strlen(np_sched_admit_stall_tag())); }, 0},
        DOES_NOTHING(np_sched_bind), DOES_NOTHING(np_sched_reset_session),
        DOES_NOTHING(np_sched_sync_delay_from_session), DOES_NOTHING(np_sched_note_remote_hit),
        DOES_NOTHING(np_sched_post_admit), DOES_NOTHING(np_sched_clear_admit_stall),
        DOES_NOTHING(np_sched_note_mispredict), DOES_NOTHING(np_sched_note_episode_boundary),
        DOES_NOTHING(psx_netplay_timesync_on_episode_boundary), DOES_NOTHING(np_sched_arm_absurd_invent_catchup),
        // Lobby: refused.
        {"psx_lobby_set_ready", [] { return int64_t(psx_lobby_set_ready(0)); }, -1},
        {"psx_lobby_connect", [] { return int64_t(psx_lobby_connect("ws://x")); }, -1},
        {"psx_lobby_create", [] { return int64_t(psx_lobby_create("room", 2)); }, -1},
        {"psx_lobby_join", [] { return int64_t(psx_lobby_join("r")); }, -1},
        ANS(psx_lobby_leave, -1),
        {"psx_lobby_kick", [] { return int64_t(psx_lobby_kick("p")); }, -1},
        {"psx_lobby_move_member", [] { return int64_t(psx_lobby_move_member("p", 1)); }, -1},
        {"psx_lobby_set_match_caps", [] { return int64_t(psx_lobby_set_match_caps(nullptr)); }, -1},
        {"psx_lobby_member_latency_ms", [] { return int64_t(psx_lobby_member_latency_ms(0)); }, -1},
        {"psx_lobby_send_server_chat", [] { return int64_t(psx_lobby_send_server_chat("hi")); }, -1},
        {"psx_lobby_send_signal", [] { return int64_t(psx_lobby_send_signal("p", "offer", "")); }, -1},
        ANS(psx_lobby_request_turn_credentials, -1),
        {"psx_lobby_send_chat", [] { return int64_t(psx_lobby_send_chat("hi")); }, -1},
        {"psx_lobby_report_chat", [] { return int64_t(psx_lobby_report_chat(0, "spam")); }, -1},
        {"psx_lobby_set_blocks", [] { return int64_t(psx_lobby_set_blocks(nullptr, 0)); }, -1},
        ANS(psx_lobby_automatch_request_rulesets, -1),
        {"psx_lobby_automatch_queue", [] { return int64_t(psx_lobby_automatch_queue("duel")); }, -1},
        ANS(psx_lobby_automatch_cancel, -1), ANS(psx_lobby_automatch_accept, -1),
        {"psx_lobby_seat_move_self", [] { return int64_t(psx_lobby_seat_move_self(1)); }, -1},
        {"psx_lobby_seat_swap_request", [] { return int64_t(psx_lobby_seat_swap_request(1)); }, -1},
        {"psx_lobby_seat_swap_respond", [] { return int64_t(psx_lobby_seat_swap_respond(1)); }, -1},
        ANS(psx_lobby_request_start, -1), ANS(psx_lobby_spectator_slot, -1), ANS(psx_lobby_local_wire_slot, -1),
        // Lobby: no, none.
        ANS(psx_lobby_connected, 0), ANS(psx_lobby_connecting, 0), ANS(psx_lobby_list_count, 0),
        {"psx_lobby_list_get", [] { return int64_t(psx_lobby_list_get(0) != nullptr); }, 0},
        ANS(psx_lobby_allow_spectators_pref, 0), ANS(psx_lobby_allow_spectators, 0),
        ANS(psx_lobby_max_spectators, 0), ANS(psx_lobby_spectator_count, 0), ANS(psx_lobby_local_is_spectator, 0),
        ANS(psx_lobby_in_lobby, 0), ANS(psx_lobby_is_host, 0), ANS(psx_lobby_member_count, 0),
        {"psx_lobby_member_get", [] { return int64_t(psx_lobby_member_get(0) != nullptr); }, 0},
        ANS(psx_lobby_server_chat_count, 0),
        {"psx_lobby_server_chat_get", [] { return int64_t(psx_lobby_server_chat_get(0) != nullptr); }, 0},
        {"psx_lobby_member_is_host", [] { return int64_t(psx_lobby_member_is_host(0)); }, 0},
        {"psx_lobby_poll_signal", [] { return int64_t(psx_lobby_poll_signal(nullptr, 0, nullptr, 0)); }, 0},
        ANS(psx_lobby_local_ready, 0), ANS(psx_lobby_all_ready, 0), ANS(psx_lobby_automatch_available, 0),
        ANS(psx_lobby_automatch_ruleset_count, 0),
        {"psx_lobby_automatch_ruleset_get", [] { return int64_t(psx_lobby_automatch_ruleset_get(0) != nullptr); }, 0},
        ANS(psx_lobby_automatch_state, 0), ANS(psx_lobby_automatch_queued_secs, 0), ANS(psx_lobby_automatch_pool, 0),
        {"psx_lobby_automatch_found_get", [] { return int64_t(psx_lobby_automatch_found_get() != nullptr); }, 0},
        {"psx_lobby_automatch_room", [] { return int64_t(psx_lobby_automatch_room() != nullptr); }, 0},
        ANS(psx_lobby_seat_swap_incoming, 0), ANS(psx_lobby_seat_swap_outgoing, 0), ANS(psx_lobby_chat_count, 0),
        {"psx_lobby_chat_get", [] { return int64_t(psx_lobby_chat_get(0) != nullptr); }, 0},
        ANS(psx_lobby_launch_pending, 0),
        // Lobby: nothing happens.
        DOES_NOTHING(psx_lobby_disconnect), DOES_NOTHING(psx_lobby_pump), DOES_NOTHING(psx_lobby_clear_launch_pending),
        DOES_NOTHING(psx_lobby_request_list), DOES_NOTHING(psx_lobby_resume_waiting_room_rtt),
        DOES_NOTHING(psx_lobby_clear_signals), DOES_NOTHING(psx_lobby_automatch_refuse_local),
        DOES_NOTHING(psx_lobby_seat_swap_clear), DOES_NOTHING(psx_lobby_chat_clear),
        // Lobby constants.
        ANS(psx_lobby_spectator_slot_base, 64),
        {"psx_lobby_seat_valid(0)", [] { return int64_t(psx_lobby_seat_valid(0)); }, 1},
        {"psx_lobby_seat_valid(7)", [] { return int64_t(psx_lobby_seat_valid(7)); }, 1},
        {"psx_lobby_seat_valid(8)", [] { return int64_t(psx_lobby_seat_valid(8)); }, 0},
        {"psx_lobby_seat_valid(-1)", [] { return int64_t(psx_lobby_seat_valid(-1)); }, 0},
    };
    // EXPECT rather than ASSERT, so one wrong answer does not hide the rows behind it. The name is
    // what identifies the row, which is why the four seat_valid rows carry their argument in it:
    // seats 0 and 7 are valid, 8 and -1 are not.
    for (const Answer &a : answers) EXPECT_EQ(a.call(), a.want) << a.name;

    // Calls with arguments that change nothing.
    psx_netplay_bind_cpu(&cpu);
    psx_netplay_poll_snap(&cpu, 0x80010000u);
    // The fields are buttons, four stick axes, analog and valid, so this is an analog record not
    // yet marked valid. Its button word is neither all released nor all zero, so a cleared or
    // neutralised record would be noticed.
    NetplayPadRecord pad{0x1234, {1, 2, 3, 4}, 1, 0};
    psx_netplay_stage_local(0, &pad);
    psx_netplay_pad_trace_dev(0, &pad);
    // Checked after both the staging and the trace call, since both are handed a pointer to the
    // same record.
    EXPECT_EQ(pad.buttons, 0x1234);
    // An answer of 0 goes with an untouched output: pc must still be the mark set at the top.
    EXPECT_EQ(psx_netplay_rb_recover_null_pc(&cpu, &pc), 0);
    EXPECT_EQ(pc, 0x1234u);
    psx_netplay_rb_bind(&cpu);
    psx_netplay_rb_poll(&cpu, 0x80010000u);
    psx_netplay_rb_boot_dig0_note_local(1);
    psx_netplay_rb_boot_dig0_note_peer(2);
    np_sched_set_admit_stall("x");
    // The setters from here on have no answer to compare. The texts given for the disc and the
    // display name are looked for again at the end of the test, where they must not appear.
    psx_lobby_set_disc_fp("00");
    psx_lobby_set_display_name("me");
    psx_lobby_set_game_identity("TOLV-00001", "1");
    psx_lobby_set_max_slots(4);
    psx_lobby_set_allow_spectators(1);
    psx_lobby_set_ice_signal_accept(1);
    // Null is a legal argument for both offers, so neither call may read through it.
    psx_lobby_set_bios_offer(nullptr);
    psx_lobby_set_memcard_offer(nullptr);
    psx_lobby_set_last_error("e");

    EXPECT_STREQ(psx_netplay_transport_name(), "none");
    // The version is a constant of the build; the "1" handed to psx_lobby_set_game_identity above
    // must not replace it.
    EXPECT_STREQ(psx_lobby_game_version(), "0.1.4");
    // This has to come after the setters: "me" and "00" were offered as display name and disc
    // fingerprint, and the getters must still answer "". EXPECT_STREQ also fails on a null
    // pointer, so callers may rely on getting a real string.
    for (const char *t : {psx_lobby_display_name(), psx_lobby_player_id(), psx_lobby_disc_fp(),
                          psx_lobby_host_player_id(), psx_lobby_automatch_error()})
        EXPECT_STREQ(t, "");
}

// "off" cut to the size and terminated, the counters 0 through the pointers
// given; nothing written for a null text or size 0.
TEST(NetplayAnswers, TextOutputsAtEverySize) {
    // Size counts the terminator. Size 1 leaves room for nothing else, 3 holds "of" and its
    // terminator, 4 is the exact fit for "off", and 24 has room to spare.
    const struct {
        int size;
        const char *want;
    } cases[] = {{1, ""}, {3, "of"}, {4, "off"}, {24, "off"}};
    for (const auto &c : cases) {
        char text[32];
        // The filler is neither a letter of "off" nor a terminator, so both a missing terminator
        // and a write too far show up. The largest size, 24, still leaves text[24] inside the 32
        // bytes.
        std::memset(text, '#', sizeof text);
        // The counters start at 7 because the wanted value is 0; starting at 0 would hide a call
        // that writes nothing.
        uint32_t sim = 7, a = 7, b = 7;
        int lead = 7;
        psx_netplay_admit_wait_info(text, c.size, &sim, &lead);
        EXPECT_STREQ(text, c.want) << c.size;
        EXPECT_EQ(text[c.size], '#') << c.size;  // nothing past the size
        EXPECT_EQ(sim, 0u);
        EXPECT_EQ(lead, 0);
        // Filled again because the text left by the first call would otherwise satisfy the checks
        // on the second one.
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(psx_netplay_diag_snapshot(text, c.size, &a, &b), 0);
        EXPECT_STREQ(text, c.want) << c.size;
        EXPECT_EQ(a, 0u);
        EXPECT_EQ(b, 0u);
    }
    // Four fillers and no terminator, so this buffer is compared by index and must not be passed
    // to a string check.
    char untouched[4] = {'#', '#', '#', '#'};
    uint32_t sim = 7;
    // Size 0 suppresses the text but not the counters: sim still drops from 7 to 0, while the null
    // lead is skipped. The outputs are independent of one another.
    psx_netplay_admit_wait_info(untouched, 0, &sim, nullptr);
    EXPECT_EQ(untouched[0], '#');
    EXPECT_EQ(sim, 0u);
    // A null text with a non-zero size is the opposite case: the size alone must not lead to a
    // write.
    psx_netplay_admit_wait_info(nullptr, 8, nullptr, nullptr);
    EXPECT_EQ(psx_netplay_diag_snapshot(untouched, 0, nullptr, nullptr), 0);
    EXPECT_EQ(untouched[0], '#');
    EXPECT_EQ(psx_netplay_diag_snapshot(nullptr, 8, nullptr, nullptr), 0);

    // Starts at 0 so that the 0xFFFF is seen to be written even though the call answers 0. Pad
    // bits are active low, so 0xFFFF means no button is held, whereas a 0 left here would read as
    // all of them held.
    uint16_t buttons = 0;
    EXPECT_EQ(psx_netplay_live_pad_buttons(&buttons), 0);
    EXPECT_EQ(buttons, 0xFFFF);
    EXPECT_EQ(psx_netplay_live_pad_buttons(nullptr), 0);

    // Starts null so that the reason must come from the call. The answer 1 does not depend on
    // whether the caller asks for that reason, as the second call with a null pointer shows.
    const char *why = nullptr;
    EXPECT_EQ(np_sched_on_remote_miss(1, 10, 0xFFFF, 0xFFF7, 2, &why), 1);
    EXPECT_STREQ(why, "stub");
    EXPECT_EQ(np_sched_on_remote_miss(1, 10, 0xFFFF, 0xFFF7, 2, nullptr), 1);
}

// The CPU as the frame digests take it: a whole copy with pc 0.
TEST(NetplayAnswers, CpuForThePresentDigest) {
    CPUState cpu;
    // Filling the bytes instead of naming fields means a field added to CPUState later is covered
    // without touching the test.
    std::memset(&cpu, 0xA5, sizeof cpu);
    cpu.pc = 0x80012345u;
    CPUState out;
    // Zero differs from the 0xA5 fill, so any stretch the copy leaves out is caught by the memcmp
    // below.
    std::memset(&out, 0, sizeof out);
    EXPECT_EQ(psx_netplay_rb_cpu_for_present_digest(&out, &cpu), &out);
    // The expected value is the source with pc cleared, so the comparison covers the remaining
    // registers and state as one block.
    CPUState want = cpu;
    want.pc = 0;
    EXPECT_EQ(std::memcmp(&out, &want, sizeof out), 0);
    // The pc is cleared in the copy alone; the running CPU must keep its own or execution would
    // resume at 0.
    EXPECT_EQ(cpu.pc, 0x80012345u);

    CPUState blank;
    std::memset(&blank, 0, sizeof blank);
    // With no CPU to copy, the output pointer still comes back, so a caller can use the result
    // directly. The register looked at stays 0.
    EXPECT_EQ(psx_netplay_rb_cpu_for_present_digest(&blank, nullptr), &blank);
    EXPECT_EQ(blank.gpr[1], 0u);
    // With no output to fill the answer is null, not the source pointer.
    EXPECT_EQ(psx_netplay_rb_cpu_for_present_digest(nullptr, &cpu), nullptr);
}

// The record sizes are typed as numbers here instead of taken from the header, so a changed
// constant shows up against the sum 1256 below.
TEST(NetplayAnswers, LobbyRecordsAndAddress) {
    const struct {
        const char *name;
        const void *record;
        size_t bytes;
    } records[] = {{"join info", psx_lobby_join_info(), 536},
                   {"match caps", psx_lobby_match_caps(), 96},
                   {"turn credentials", psx_lobby_turn_credentials(), 592},
                   {"bios offer", psx_lobby_bios_offer(), 20},
                   {"memcard offer", psx_lobby_memcard_offer(), 12}};
    for (const auto &r : records) {
        // ASSERT because the memcmp that follows would read through a null record. It ends the
        // test, so the address and BIOS checks are skipped as well.
        ASSERT_NE(r.record, nullptr) << r.name;
        const std::vector<uint8_t> zero(r.bytes, 0);
        // This reads r.bytes bytes from the record, so the object behind the pointer must be at
        // least that large.
        EXPECT_EQ(std::memcmp(r.record, zero.data(), r.bytes), 0) << r.name;
    }
    EXPECT_EQ(PSX_LOBBY_JOIN_INFO_BYTES + PSX_LOBBY_MATCH_CAPS_BYTES + PSX_LOBBY_TURN_CREDENTIALS_BYTES +
                  PSX_LOBBY_BIOS_OFFER_BYTES + PSX_LOBBY_MEMCARD_OFFER_BYTES,
              536 + 96 + 592 + 20 + 12);

    // Clears whatever the shell running the tests has set, which would otherwise decide the
    // built-in address read next.
    unsetenv("PSX_NET_LOBBY_URL");
    // Kept as a std::string so that the later comparison does not depend on what the returned
    // pointer shows once the variable has changed.
    const std::string builtin = psx_lobby_default_url();
    // rfind with position 0 can match at the very start and nowhere else, which makes it a prefix
    // test.
    EXPECT_EQ(builtin.rfind("ws://", 0), 0u) << builtin;
    EXPECT_EQ(builtin.substr(builtin.size() - 5), ":8765") << builtin;
    // A variable set to the empty string counts as not set: the built-in address comes back, not
    // "".
    setenv("PSX_NET_LOBBY_URL", "", 1);
    EXPECT_EQ(psx_lobby_default_url(), builtin);
    // The variable is looked up again on each call, since the answer changes within one process,
    // and its text is passed on unaltered, port included.
    setenv("PSX_NET_LOBBY_URL", "ws://lobby.example:9000", 1);
    EXPECT_STREQ(psx_lobby_default_url(), "ws://lobby.example:9000");
    unsetenv("PSX_NET_LOBBY_URL");

    // The lobby's settled BIOS: OpenBIOS; -1 and nothing written for a
    // text that cannot hold the token.
    char text[16] = "########";
    // Seven fillers and the terminator use all 8 bytes, and kind starts at 9, so a refused call
    // that writes to either can be told from one that leaves them alone.
    char detail[8] = "#######";
    uint32_t kind = 9;
    // "openbios" has 8 letters and needs 9 bytes with its terminator, so 8 is the largest size
    // refused and the 9 used below is the smallest accepted. A refusal leaves the text and kind as
    // they were.
    EXPECT_EQ(psx_lobby_settle_session_bios(text, 8, &kind, detail, sizeof detail), -1);
    EXPECT_EQ(text[0], '#');
    EXPECT_EQ(kind, 9u);
    EXPECT_EQ(psx_lobby_settle_session_bios(nullptr, 16, &kind, detail, sizeof detail), -1);
    EXPECT_EQ(psx_lobby_settle_session_bios(text, 9, &kind, detail, sizeof detail), 0);
    EXPECT_STREQ(text, "openbios");
    EXPECT_EQ(kind, 0u);
    EXPECT_STREQ(detail, "");
    // The successful call emptied detail, so it is filled again before checking that size 0 leaves
    // it alone.
    std::strcpy(detail, "#######");
    // The kind pointer may be null and the detail size 0 without the call failing; the text is the
    // one output it insists on.
    EXPECT_EQ(psx_lobby_settle_session_bios(text, sizeof text, nullptr, detail, 0), 0);
    EXPECT_EQ(detail[0], '#');
}
