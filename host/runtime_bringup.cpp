// The runtime bring-up phase (see runtime_bringup.h). Its own file, so a
// test of the earlier phases can link one of its own in its place.
#include "host/runtime_bringup.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "cdrom/bios_choice.h"
#include "cdrom/cdrom.h"
#include "cdrom/cdrom_neighbours.h"
#include "cdrom/disc_choice.h"
#include "cdrom/disc_identity.h"
#include "cdrom/disc_path.h"
#include "core/fntrace.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_neighbours.h"
#include "core/starvation_ring.h"
#include "core/timers.h"
#include "core/traps.h"
#include "devices/dma.h"
#include "devices/mdec.h"
#include "devices/memcard.h"
#include "devices/sio.h"
#include "devices/spu.h"
#include "devices/spu_shadow.h"
#include "gpu/gpu.h"
#include "host/bringup_neighbours.h"
#include "host/cpu_frame.h"
#include "host/crash_report.h"
#include "host/display_aspect.h"
#include "host/freeze_heartbeat.h"
#include "host/frontend.h"
#include "host/host_speedups.h"
#include "host/netplay_frame.h"
#include "host/netplay_launch.h"
#include "host/present_cadence.h"
#include "host/runtime_files.h"
#include "host/runtime_shutdown.h"
#include "host/startup_phases.h"
#include "host/startup_video.h"
#include "host/text_image_guard.h"
#include "input/controller_policy.h"
#include "input/host_pad.h"

namespace fs = std::filesystem;

namespace {

// Carries one StartupValues through a whole console bring-up, with the helpers called in a fixed
// order by runtime_bringup_phase. Helpers write their results into module globals or back into the
// values, and later steps read them there: the mod plan settles the disc, the disc settles the
// video standard and disc number, and the savestates use that number. A failing step ends the
// start-up at once, and nothing already initialised is undone here. The session counter separates
// the first bring-up from later ones in the same process.
constexpr uint32_t kResetVector = 0xBFC00000u;

// Incremented by every bring-up; 2 or more is a rematch.
int s_emu_session = 0;

// Sets the code and gives the answer together, so a failing step is a single return. It prints
// nothing; the message belongs to the failing step.
StartupPhaseAnswer fail(StartupValues &values) {
    values.exit_code = 1;
    return STARTUP_PHASE_END;
}

const char *rematch_suffix() { return s_emu_session >= 2 ? " (rematch)" : ""; }

// The command line's renderer, window title and memory-card folder over
// the launcher's choice.
void apply_cli_overrides(StartupValues &v) {
    if (v.cli_renderer != STARTUP_RENDERER_NONE) g_video_renderer = v.cli_renderer;
    if (v.cli_window_title) v.window_title = v.cli_window_title;
    if (v.cli_memcard_dir) {
        // The launcher's explicit card files would otherwise still be handed over beside the new
        // folder. Once cleared, both slots reach memcard_init_slots with a null path.
        v.memcard_dir = startup_cli_memcard_dir(v);
        v.card1_path.clear();
        v.card2_path.clear();
    }
}

// The per-session state of the cycle core, the host frame and its
// neighbours, and the guest's call bookkeeping.
void reset_session_state() {
    // These globals outlive a session, so a second bring-up would otherwise start with the
    // previous frame count, call depths and window title. It must run before the devices and the
    // video come up, as they start from this state.
    psx_cycles_reset_for_boot();
    starvation_ring_reset();
    s_disabled_frame_presented = false;
    s_fps_base_title.clear();
    s_force_present_after_load = false;
    s_sw_hold_valid = 0;
    s_d24_prev_mdec = 0;
    s_d24_saw_gap = 0;
    s_d24_cutover_blank = 0;
    sdl_audio_fadein_left = 0;
    host_frame_reset_session();
    host_speedups_reset_session();
    netplay_frame_reset_session();
    gpu_vblank_clear_deferred_present();
    smooth_60_reset();
    psx_netplay_cold_reset();
    g_debug_current_func_addr = 0;
    g_debug_last_store_pc = 0;
    g_call_unit_depth = 0;
    g_psx_dispatch_depth = 0;
    s_frame_count = 0;
}

// The serial port has to be initialised before setup_player sets the pad on port 0. SPU and CD-ROM
// are left to the phase, which has choices to apply around them.
void init_devices() {
    dma_init();
    mdec_init();
    timers_init();
    interrupts_init();
    sio_init();
    psx_event_step_conservative_env_init();
}

// Player 1's input record and, without netplay, serial port 0's pad.
void setup_player(const StartupValues &v, bool netplay) {
    const PlayerDeviceChoice device = bringup_player_device(v.pad_device);
    g_players.guid[0] = '\0';
    g_players.mode = v.pad_mode;
    g_players.deadzone = v.deadzone;
    g_players.source = device.source;
    // A device text such as "auto" has no wanted name and leaves the guid empty. A name too long
    // for the array is cut, with the terminator kept.
    std::snprintf(g_players.guid, sizeof g_players.guid, "%s", device.wanted.c_str());
    // Netplay leaves here, so the local device and mode do not decide port 0's connection or
    // analog state in this function.
    if (netplay) {
        sio_netplay_canonicalize_session_pads(1);
        return;
    }
    const int mode = effective_player_mode_for_sio(g_players, 0);
    // With developer input enabled the pad counts as connected even when the player has no device.
    sio_set_pad_connected(0, dev_any_input_enabled() || device.source != PLAYER_INPUT_NONE);
    // 128 is the centre of a stick axis running 0 to 255. Mode 1 starts analog and config capable;
    // mode 2 starts digital and is the one mode without the config capability.
    sio_set_pad_analog(0, mode == 1, 128, 128, 128, 128);
    sio_set_pad_config_capable(0, mode != 2);
}

// The warning of a disc that was found but does not mount.
void warn_not_mounted(const fs::path &selected) {
    std::string text =
        "The disc image was found and verified, but the CD-ROM drive could not mount it, so the game would boot "
        "with an empty drive.\n\nSelected:\n" +
        selected.string();
    const TolvaneV4::DiscPathResolution resolution = TolvaneV4::resolve_disc_path(selected);
    // The resolved path is shown only when it differs from the selected one, as when a .cue leads
    // to another file.
    if (!resolution.mount_path.empty() && resolution.mount_path != selected)
        text += "\nMounted as:\n" + resolution.mount_path.string();
    if (!resolution.message.empty()) text += "\n\n" + resolution.message;
    text += "\n\nIf this is a .cue, check that every FILE line it names exists next to it; selecting the .bin "
            "directly also works.";
    launcher_warning("Disc Could Not Be Mounted", text.c_str());
}

// A multi-disc set's roster, and game.toml's warm CD routes.
void setup_disc_set(StartupValues &v, const fs::path &mounted) {
    if (v.discs.size() > 1) {
        std::vector<fs::path> roster;
        for (const fs::path &d : v.discs) roster.push_back(normalize_disc_path_for_launch(d));
        // A disc outside the roster, which a mod's cached image can be, gives a negative index and
        // leaves disc_number as it came. The second disc gives index 1 and so number 2.
        const int index = roster_index_for_disc(roster, mounted);
        if (index >= 0) v.disc_number = index + 1;
        // These pointers borrow the strings inside roster, so roster must not change or go out of
        // scope before the call below.
        std::vector<const char *> paths;
        for (const fs::path &d : roster) paths.push_back(d.c_str());
        cdrom_disc_roster_set(paths.data(), int(paths.size()), v.disc_number);
    }
    for (const TolvaneV4::RuntimeConfig::WarmCdRoute &route : v.warm_cd_routes) {
        cdrom_register_warm_route(route.arm_lba, route.lbas.data(), int(route.lbas.size()),
                                  route.instant_max_per_frame);
        std::printf("tolvane: warm CD route armed at LBA %d (%zu entries, %d sectors/frame)\n", route.arm_lba,
                    route.lbas.size(), route.instant_max_per_frame);
    }
}

// The disc's identity and region: true for a PAL disc.
bool identify_mounted_disc(const StartupValues &v, const fs::path &disc, const fs::path &mounted) {
    // An empty drive counts as not PAL, and so does a disc whose region is unknown.
    if (mounted.empty()) return false;
    // The expected serial comes from the stock disc, while the image examined is the mounted one;
    // the two differ when a mod supplies its own disc.
    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(
        mounted, expected_serial_for_disc(disc, v.game_id), v.disc_crc, v.has_disc_crc, false, nullptr);
    if (!id.region.empty()) std::printf("tolvane: disc region %s (serial %s)\n", id.region.c_str(), id.boot_serial.c_str());
    return id.region == "PAL";
}

// game.toml's disc speed, a mod's over it, and the instant budget.
void setup_disc_speed(const StartupValues &v) {
    int divisor = bringup_disc_speed_divisor(v.disc_speed);
    // The test is for 0 and up because 0 is a real choice, instant; -1 is the reset value for no
    // mod choice.
    if (g_mod_disc_speed_divisor >= 0) divisor = g_mod_disc_speed_divisor;
    cdrom_set_game_speed(divisor);
    // Rates count only above 0. With the mod's at -1 and the config's at 0, neither call is made
    // and the drive keeps the rate it has.
    if (g_mod_disc_instant_rate > 0)
        cdrom_set_instant_rate(g_mod_disc_instant_rate);
    else if (v.instant_max_per_frame > 0)
        cdrom_set_instant_rate(v.instant_max_per_frame);
    if (divisor != 1)
        std::printf("tolvane: disc speed divisor=%d (applied post-BIOS, instant budget %d/frame)\n", divisor,
                    cdrom_get_instant_rate());
}

void setup_memory_cards(const StartupValues &v) {
    // An empty path becomes null. The other pointers borrow from v, which outlives this call.
    const MemcardSlotConfig slots = {v.card1_path.empty() ? nullptr : v.card1_path.c_str(), v.card1_enabled ? 1 : 0,
                                     v.card2_path.empty() ? nullptr : v.card2_path.c_str(), v.card2_enabled ? 1 : 0};
    memcard_init_slots(v.memcard_dir.c_str(), &slots);
    bringup_register_exit_hooks(s_emu_session);
    // The heartbeat is started once per process, so a rematch does not start a second one.
    if (s_emu_session == 1) freeze_heartbeat_start("psx-runtime");
}

bool regular_file(const fs::path &path) {
    // The error_code overload makes an unreadable path answer false instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The host hotkeys: config.ini beside the executable, else in the working
// folder, else the defaults.
void load_hotkeys(const char *argv0) {
    const fs::path beside = exe_dir_from_argv(argv0) / "config.ini";
    if (regular_file(beside))
        host_keymap_load(beside.c_str());
    else if (regular_file("config.ini"))
        host_keymap_load("config.ini");
    else
        host_keymap_load(nullptr);
}

void bind_cpu(const StartupValues &v, CPUState &cpu) {
    psx_netplay_bind_guest_saves();
    // The addresses handed out here point into cpu, so it must stay in place for the whole run;
    // the phase passes the process-wide g_runtime_cpu for that reason.
    memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    debug_server_set_cpu(&cpu);
    psx_netplay_bind_cpu(&cpu);
    psx_selfcheck_init(&cpu, memory_get_bios_checksum(), v.entry_pc);
}

}  // namespace

StartupPhaseAnswer runtime_bringup_phase(StartupValues &values) {
    StartupValues &v = values;
    // argv may be empty, and then the lookups that start from the executable's folder get null.
    const char *argv0 = v.argc > 0 && v.argv ? v.argv[0] : nullptr;
    const bool netplay = v.netplay.enabled != 0;
    const bool config_in_use = !g_active_config_path.empty();

    // The disc.
    if (v.cli_disc_path || config_in_use || !v.default_disc_path.empty()) {
        v.default_disc_path = resolve_disc_for_runtime(v.default_disc_path, v.cli_disc_path, v.game_id, argv0);
        // Only a run with a config insists on a disc. Without one an empty path goes on, and the
        // CD-ROM starts with an empty drive.
        if (config_in_use && v.default_disc_path.empty()) {
            std::fprintf(stderr, "tolvane: no disc image selected; exiting.\n");
            return fail(v);
        }
    }

    // The mod plan (none for netplay), the mod-owned settings and the plugins.
    if (netplay) {
        if (!netplay_launch_clear_mods()) return fail(v);
    } else {
        std::string mod_error;
        if (!TolvaneV4::mod_runtime_commit(v.default_disc_path, &mod_error)) {
            std::fprintf(stderr, "tolvane: cannot launch with selected mods: %s\n", mod_error.c_str());
            return fail(v);
        }
    }
    // The reset must come before the plugins run: it clears the override globals they write, and
    // its first call records the settings before a plugin can alter them. Their choices are
    // collected only afterwards.
    bringup_reset_mod_owned();
    TolvaneV4::mod_runtime_activate_plugins();
    apply_netplay_local_viewport_aspect(netplay ? 1 : 0);
    bringup_take_mod_choices(v);

    text_xlate_set_language(v.language.c_str());
    apply_cli_overrides(v);

    // The BIOS and the disc to mount.
    const fs::path bios = resolve_bios_for_runtime(v.bios_path ? v.bios_path : "", argv0, v.bios_chosen);
    if (bios.empty()) {
        std::fprintf(stderr, "tolvane: no BIOS selected; exiting.\n");
        return fail(v);
    }
    // The mount is kept apart from default_disc_path, so a mod can replace the image in the drive
    // while the stock path still identifies the game.
    fs::path mount = v.default_disc_path;
    const fs::path mod_disc = TolvaneV4::mod_runtime_effective_disc_path();
    if (!mod_disc.empty()) {
        std::printf("tolvane: stock disc remains %s; mounting private mod cache %s\n", v.default_disc_path.c_str(),
                    mod_disc.c_str());
        mount = mod_disc;
    }

    // The session.
    ++s_emu_session;
    std::printf("tolvane runtime: loading BIOS from %s%s\n", bios.c_str(), rematch_suffix());
    std::fflush(stdout);
    reset_session_state();
    // The image is validated and made active before memory_init loads it, so a rejected BIOS never
    // reaches the memory map.
    if (!validate_bios_for_launch(bios)) {
        std::fprintf(stderr, "tolvane: BIOS activate failed for %s%s\n", bios.c_str(), rematch_suffix());
        return fail(v);
    }
    if (s_emu_session >= 2) {
        std::printf("tolvane: rematch BIOS activated id=%s bundled=%d deliver_event_ret=0x%x shell_entry=0x%x\n",
                    psx_bios_image.image_id ? psx_bios_image.image_id : "?", psx_bios_image.bundled,
                    psx_bios_image.deliver_event_ret, psx_bios_image.shell_entry_phys);
        std::fflush(stdout);
    }
    memory_init(bios.c_str());
    startup_video_bringup(netplay);

    // The devices.
    init_devices();
    setup_player(v, netplay);
    spu_shadow_set_enabled(g_audio_spu_hq);
    if (g_audio_spu_hq) std::printf("tolvane: SPU float-shadow enabled (verified-enhancement)\n");
    spu_init();
    cdrom_init(mount.empty() ? nullptr : mount.c_str());
    // Only a disc that was asked for and did not mount is an error; a drive left empty on purpose
    // passes.
    if (!mount.empty() && !cdrom_has_disc()) {
        warn_not_mounted(mount);
        return fail(v);
    }
    setup_disc_set(v, mount);
    const bool pal = identify_mounted_disc(v, v.default_disc_path, mount);
    // The power-on mode is set before the cadence is synchronised, because the guest's frame
    // timing depends on the video standard: PAL runs at about 50 fields a second, NTSC at about
    // 60.
    gpu_set_power_on_video_mode(pal ? 1 : 0);
    sync_guest_cadence_to_video_standard();
    if (config_in_use) arm_text_image_guard(v.boot_exe_path.string(), v.load_address, mount.string());
    TolvaneV4::mod_runtime_enable_disc_patches();
    setup_disc_speed(v);
    setup_memory_cards(v);
    // An entry of 0 means unknown, and the trace is then given no game range.
    if (v.entry_pc != 0) fntrace_set_game_range(v.entry_pc);

    // The host side, and a netplay session's start.
    if (!frontend_setup(v)) return fail(v);
    if (!netplay_launch_start(v)) return fail(v);

    // The guest CPU (as it leaves reset) and the BIOS plan.
    memory_reset_cpu(&g_runtime_cpu);
    psx_icache_reset();
    const PsxBiosHlePlanInputs hle = bringup_bios_hle_request(v);
    psx_bios_hle_start(&hle, psx_bios_image.image_id);
    // Set after the CPU reset, so execution begins in the BIOS at the MIPS reset vector whatever
    // the reset left in pc.
    g_runtime_cpu.pc = kResetVector;

    load_hotkeys(argv0);
    // This needs the BIOS checksum from the loaded memory and the disc number settled by
    // setup_disc_set.
    bringup_savestates(v);
    bind_cpu(v, g_runtime_cpu);
    // From here a soft exit by signal leaves through the orderly shutdown.
    psx_soft_exit_set_shutdown(shutdown_runtime);

    std::printf("tolvane runtime: executing from PC=0x%08X\n", kResetVector);
    std::printf("tolvane: thread scheduler = %s (PSX_HLE_SCHEDULER)\n",
                psx_hle_scheduler_enabled() ? "HLE (deterministic TCB)" : "LLE (host fibers)");
    std::fflush(stdout);
    bringup_diagnostic_traces();
    // A lockstep that does not go ahead ends the start-up with code 0, unlike the failures above.
    if (!netplay_launch_lockstep(s_emu_session)) {
        v.exit_code = 0;
        return STARTUP_PHASE_END;
    }
    return STARTUP_PHASE_NEXT;
}
