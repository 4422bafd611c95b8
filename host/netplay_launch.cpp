// The start-up of a netplay session (see netplay_launch.h).
#include "host/netplay_launch.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <SDL3/SDL.h>

#include "cdrom/disc_choice.h"
#include "cdrom/disc_identity.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "core/traps.h"
#include "devices/memcard.h"
#include "host/audio_output.h"
#include "host/bringup_neighbours.h"
#include "host/display_aspect.h"
#include "host/frontend.h"
#include "host/host_neighbours.h"
#include "host/netplay_frame.h"
#include "host/present_cadence.h"
#include "input/host_pad.h"
#include "state/netplay.h"

namespace {

// The size comes from the launcher's record. copy_address takes arrays of exactly this size, so
// bind and peer must stay equally long for the calls to compile.
constexpr size_t kAddressField = sizeof(VorlinLauncherCNetplayRequest::bind);

// An address field of the launcher's record into one of the configuration:
// read no further than the field, kept to what fits with its end.
void copy_address(char (&to)[64], const char (&from)[kAddressField]) {
    // The precision stops the read at the end of the field even if it has no terminator. A longer
    // address is cut to 63 characters plus the terminator.
    std::snprintf(to, sizeof to, "%.*s", int(strnlen(from, kAddressField)), from);
}

// The disc the session plays must carry a table-of-contents fingerprint
// that satisfies the game's netplay requirements.
bool disc_acceptable(const StartupValues &v) {
    const std::filesystem::path &disc = v.default_disc_path;
    // Without a path there is nothing to identify, so the result of an earlier identification,
    // kept in the session globals, decides.
    if (disc.empty()) {
        if (g_session_netplay_disc_ok && !g_session_disc_fp.empty()) return true;
        std::fprintf(stderr, "tolvane: netplay refused \xE2\x80\x94 no verified disc TOC fingerprint (mount the "
                             "supported .cue dump)\n");
        return false;
    }
    const TolvaneV4::NetplayDiscExpect expect = netplay_expect_for_disc(disc);
    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(disc, expected_serial_for_disc(disc, v.game_id),
                                                                v.disc_crc, v.has_disc_crc, false, &expect);
    // Stored before the verdict, so a refused disc also replaces the earlier result and its
    // fingerprint still reaches the lobby.
    g_session_disc_fp = id.toc_fingerprint;
    // Both are required: a disc that passes the policy but yields no fingerprint is refused.
    g_session_netplay_disc_ok = id.netplay_ok && !id.toc_fingerprint.empty();
    psx_lobby_set_disc_fp(g_session_disc_fp.c_str());
    if (g_session_netplay_disc_ok) return true;
    const char *why = id.netplay_error.empty() ? "TOC fingerprint missing or policy failed" : id.netplay_error.c_str();
    std::fprintf(stderr, "tolvane: netplay refused \xE2\x80\x94 disc mount not valid for online (%s)\n", why);
    return false;
}

}  // namespace

void netplay_take_launcher_request(const VorlinLauncherCNetplayRequest &r, PsxNetplayConfig &c) {
    // Without a request the configuration is left as it is. The cleared flag makes
    // netplay_soft_exit end the process instead of returning to the lobby.
    if (!r.requested) {
        g_netplay_from_lobby = 0;
        return;
    }
    c.enabled = 1;
    c.slot = r.slot;
    c.lobby_flag_a = r.flag_a;
    c.lobby_value_a = r.value_a;
    c.host_spectates = r.second_player ? 1 : 0;
    c.lobby_list_valid = r.player_table_valid ? 1 : 0;
    // An invalid table fills all nine entries with -1, so no leftover value from the record is
    // carried over.
    for (int i = 0; i < 9; ++i) c.lobby_list[i] = r.player_table_valid ? r.player_table[i] : -1;
    // A positive slot count wins. With a count of 0, a second player gives 2 and none gives 1;
    // lobby_count below comes to the same number.
    c.slots = r.slot_count > 0 ? r.slot_count : r.second_player ? 2 : 1;
    c.lobby_count = r.slot_count >= 1 ? r.slot_count : int32_t(c.host_spectates) + 1;
    c.mask = r.mask;
    c.input_player = r.input_player;
    c.delay = r.delay;
    c.prediction = r.prediction;
    c.lobby_flag_b = r.flag_b;
    c.force_turn = r.force_turn;
    c.mode = r.mode;
    c.guest_memcard = r.guest_memcard;
    c.session_id = r.session_id;
    copy_address(c.bind, r.bind);
    copy_address(c.peer, r.peer);
    g_netplay_from_lobby = 1;
    std::printf("tolvane: launcher netplay slot=%d slots=%d mask=0x%x bind=%s peer=%s session=%u\n", c.slot, c.slots,
                c.mask, c.bind, c.peer, c.session_id);
    std::fflush(stdout);
}

bool netplay_launch_clear_mods() {
    std::string error;
    if (TolvaneV4::mod_runtime_clear_for_netplay(&error)) return true;
    std::fprintf(stderr, "tolvane: cannot clear mods for netplay: %s\n", error.c_str());
    return false;
}

bool netplay_launch_start(StartupValues &values) {
    PsxNetplayConfig &net = values.netplay;
    // No session asked for counts as success, so false means that a requested session was refused
    // or failed to start.
    if (!net.enabled) return true;
    if (!disc_acceptable(values)) return false;
    if (!net.bind[0]) {
        std::fprintf(stderr, "tolvane: netplay refused \xE2\x80\x94 empty bind (bind='%s' peer='%s' session=%u)\n",
                     net.bind, net.peer, net.session_id);
        return false;
    }
    // These replace what the launcher's request filled in: a request for 4 slots starts with slots
    // at 1, while lobby_count stays 4.
    net.input_player = 0;
    net.slots = 1;
    // Reset before the start, since a new session's low ticks would otherwise lie below the mark
    // left by the last one.
    s_netplay_present_sim_watermark = 0;
    const int started = psx_netplay_start(&net);
    // The core returns 0 for success, the opposite of this function's own result.
    if (started != 0) {
        std::fprintf(stderr,
                     "tolvane: netplay start failed (%d) \xE2\x80\x94 built without vorlin-net, or bind/peer invalid "
                     "(slot=%d bind=%s peer=%s)\n",
                     started, net.slot, net.bind, net.peer);
        return false;
    }
    apply_netplay_local_viewport_aspect(1);
    const char *transport = psx_netplay_transport_name();
    // The transport's name may be null, so it is tested before the comparison. With ice, the line
    // below prints a marker in place of the peer's address.
    const bool ice = transport && std::strcmp(transport, "ice") == 0;
    std::printf("tolvane: netplay transport=%s slot=%d input_player=%d delay=%d force_turn=%d bind=%s peer=%s "
                "session=%u\n",
                transport ? transport : "none", net.slot, net.input_player, net.delay, int(net.force_turn), net.bind,
                ice ? "(ice)" : net.peer, net.session_id);
    std::fflush(stdout);
    return true;
}

bool netplay_launch_lockstep(int session) {
    if (!psx_netplay_active()) return true;
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_EVENT_QUIT);
    std::printf("tolvane: netplay waiting for peer START + tick-0 admit\xE2\x80\xA6\n");
    std::fflush(stdout);
    // The result is not needed: a session left during the wait either ended the process or
    // requested the lobby, which the next test sees.
    netplay_barrier_admit(-1);
    if (psx_return_to_lobby_requested()) {
        netplay_lobby_teardown();
        return false;
    }
    // Set before the call, so that the cadence is applied with the flag already in force.
    g_netplay_vsync_forced_off = 1;
    apply_present_cadence();
    if (psx_idle_skip_is_enabled()) {
        g_idle_skip_enabled = 0;
        std::printf("tolvane: netplay \xE2\x80\x94 idle_skip forced off\n");
    }
    // Overrides a mod that enabled skipping through psx_mod_set_auto_skip_fmv.
    g_auto_skip_fmv = 0;
    std::printf("tolvane: netplay lockstep armed (sim_tick=%u, vsync off)\n", psx_netplay_sim_tick());
    std::fflush(stdout);
    // From the second session on, a line records the state in which the guest is entered. It only
    // reports and changes nothing.
    if (session >= 2) {
        char stall[96] = "";
        uint32_t sim = 0;
        int lead = 0;
        psx_netplay_admit_wait_info(stall, int(sizeof stall), &sim, &lead);
        std::fprintf(stderr,
                     "tolvane: rematch enter-guest sim=%u stall=%s lead=%d device_svc=%d call_unit=%d cyc=%llu\n", sim,
                     stall[0] ? stall : "-", lead, psx_in_device_service, g_call_unit_depth,
                     (unsigned long long)psx_get_cycle_count());
    }
    return true;
}

void netplay_lobby_teardown() {
    // After a soft exit the flag is already clear and this is skipped.
    if (g_netplay_vsync_forced_off) {
        g_netplay_vsync_forced_off = 0;
        apply_present_cadence();
    }
    // When the session was left through netplay_soft_exit, this is its second shutdown, so the
    // call has to tolerate a repeat.
    psx_netplay_shutdown();
    psx_rewind_shutdown();
    // The memory cards are written out before the devices and the window are closed.
    memcard_flush_all();
    audio_output_close();
    close_player(g_players);
    frontend_close_window();
    s_netplay_sw_gpu_locked = s_netplay_gl_present = s_netplay_sim_native_scale = 0;
    gl_renderer_set_cpu_auth_dual(0);
    psx_lobby_set_ready(0);
    psx_lobby_clear_launch_pending();
    // The request must be cleared here: admit_loop stops when it finds one pending, so the next
    // session's wait would end without an admission.
    psx_clear_return_to_lobby();
    psx_lobby_disconnect();
    // Last, because the audio, gamepad and window closed above depend on SDL still being up.
    SDL_Quit();
}
