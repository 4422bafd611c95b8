// The bring-up's steps that decide something (see runtime_bringup.h).
#include "host/runtime_bringup.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cdrom/cdrom_neighbours.h"
#include "config/game_options.h"
#include "core/bios_hle_plan.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_ram_geometry.h"
#include "devices/memcard.h"
#include "gpu/gpu_ws.h"
#include "host/bringup_neighbours.h"
#include "host/display_aspect.h"
#include "host/render_pass.h"
#include "host/startup_strings.h"
#include "input/controller_policy.h"
#include "input/host_pad.h"

// Turns device texts, environment variables and mod settings into the values the bring-up phase
// acts on. Mod choices work in two halves around the plugins: bringup_reset_mod_owned sets the
// overrides to "no choice" and records or restores the baseline, the plugins then write their
// wishes, and bringup_take_mod_choices applies them. The savestate and high-level-emulation steps
// read the active BIOS image, so they have to follow its activation. The CPU state defined here is
// shared by the whole process.
CPUState g_runtime_cpu;

namespace {

constexpr size_t kWantedDeviceMax = 39;  // characters of a wanted pad name
constexpr int kLoadSlots = 12;
constexpr int kParityWatchMax = 6;
constexpr int kParityEpcOffset = 0x88;  // the saved exception pc inside a thread control block

// What mod plugins may change, as it was before the first plugin ran.
struct ModOwnedBaseline {
    // Set by the first reset and never cleared, so the baseline stays that of the first bring-up.
    bool captured = false;
    int32_t video_vsync = 0, frame_interpolation = 0, frame_interpolation_fps = 0, auto_skip_fmv = 0;
    double guest_frame_period_ms = 0.0, frame_period_ms = 0.0;
};
ModOwnedBaseline g_mod_owned_baseline;

std::string trimmed(const std::string &text) {
    const char *space = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(space);
    // Text made only of whitespace has no first character to keep and gives an empty string. For "
    // Pad A " the first kept index is 1 and the last 5, so 5 characters remain.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string lowered(std::string text) {
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An environment switch: on when set and its first character is neither
// "0" nor the end.
bool env_on(const char *name) {
    const char *value = std::getenv(name);
    // Only the first character counts: "off" is on, and "01" is off.
    return value && value[0] != '\0' && value[0] != '0';
}

}  // namespace

PlayerDeviceChoice bringup_player_device(const std::string &text) {
    PlayerDeviceChoice choice;
    const std::string name = trimmed(text);
    // The lowered copy serves the comparisons alone; a wanted pad name keeps its own case.
    const std::string key = lowered(name);
    if (key.empty() || key == "none") return choice;
    if (key == "keyboard") {
        choice.source = PLAYER_INPUT_KEYBOARD;
        return choice;
    }
    choice.source = PLAYER_INPUT_GAMEPAD;
    // "AUTO" leaves wanted empty and accepts any gamepad, while " My Pad " asks for "My Pad".
    if (key != "auto" && key != "gamepad" && key != "controller") choice.wanted = name.substr(0, kWantedDeviceMax);
    return choice;
}

int bringup_disc_speed_divisor(const std::string &text) {
    // The match is exact, with no trimming or case folding, so "4X" falls through to 1.
    if (text == "instant") return 0;
    if (text == "4x") return 4;
    if (text == "2x") return 2;
    return 1;
}

void bringup_reset_mod_owned(void) {
    // -1 stands for no override here and in the settings below, because 0 is a valid choice for
    // several of them.
    g_mod_controller_mode_override = -1;
    g_mod_controller_policy.callback = nullptr;
    g_mod_controller_policy.initial_mode = 1;
    // Back to the configured value, since a mod's load acceleration may have forced the sink on.
    g_turbo_audio_sink_enabled = g_turbo_audio_sink_config_enabled;
    g_turbo_load_wall_multiplier = 0;
    g_mod_load_wall_multiplier = -1;
    g_mod_load_release_frames = -1;
    g_turbo_loads_enabled = 0;
    g_mod_disc_speed_divisor = -1;
    g_mod_disc_instant_rate = -1;
    g_turbo_load_release_frames = 6;

    ModOwnedBaseline &b = g_mod_owned_baseline;
    // The first call has nothing to restore and only records. Later calls put the recorded values
    // back, undoing what the previous session's plugins changed.
    if (!b.captured) {
        b.captured = true;
        b.video_vsync = g_video_vsync;
        b.frame_interpolation = g_frame_interpolation;
        b.frame_interpolation_fps = g_frame_interpolation_fps;
        b.auto_skip_fmv = g_auto_skip_fmv;
        b.guest_frame_period_ms = g_guest_frame_period_ms;
        b.frame_period_ms = g_frame_period_ms;
        g_mod_native_vblank_rate = false;
    } else {
        g_video_vsync = b.video_vsync;
        g_frame_interpolation = b.frame_interpolation;
        g_frame_interpolation_fps = b.frame_interpolation_fps;
        g_auto_skip_fmv = b.auto_skip_fmv;
        // The frame periods are restored only if the native vblank rate flag was set; otherwise
        // the current periods stand. The flag must be read before it is cleared below.
        if (g_mod_native_vblank_rate) {
            g_guest_frame_period_ms = b.guest_frame_period_ms;
            g_frame_period_ms = b.frame_period_ms;
        }
        g_mod_native_vblank_rate = false;
        psx_ram_reset_size_request();
        psx_mod_set_texture_bank_resolver(nullptr);
        psx_mod_set_texture_bank_batching(0);
    }

    display_aspect_reset_session();
    psx_mod_set_world_scene_predicate(nullptr);
    psx_mod_set_retained_scene_predicate(nullptr);
    psx_mod_set_adaptive_backdrop_preload(0);
    g_bezel_path.clear();
    g_frame_interpolation_blend = 0;
    g_frame_interpolation_source = 0;
    render_pass_reset_session();
}

void bringup_take_mod_choices(StartupValues &values) {
    // setup_player reads pad_mode later, so the override takes effect there.
    if (g_mod_controller_mode_override >= 0) values.pad_mode = g_mod_controller_mode_override;
    // Negative means no mod asked for acceleration, and the defaults from the reset remain. 0 is a
    // request too, for uncapped speed.
    if (g_mod_load_wall_multiplier < 0) return;
    g_turbo_loads_enabled = 1;
    g_turbo_load_wall_multiplier = g_mod_load_wall_multiplier;
    g_turbo_load_release_frames = g_mod_load_release_frames;
    // Only a multiplier of 2 or more forces the sink on; 0 and 1 leave the configured setting.
    if (g_mod_load_wall_multiplier > 1) g_turbo_audio_sink_enabled = 1;
    if (g_mod_load_wall_multiplier == 0)
        std::printf("tolvane: mod selected uncapped load acceleration (%d release frames)\n",
                    g_turbo_load_release_frames);
    else
        std::printf("tolvane: mod selected %dx load acceleration (%d release frames)\n", g_turbo_load_wall_multiplier,
                    g_turbo_load_release_frames);
}

PsxBiosHlePlanInputs bringup_bios_hle_request(const StartupValues &values) {
    PsxBiosHlePlanInputs in = {};
    // The setting is passed as the fallback, so it holds when the environment does not decide.
    in.bios_hle = psx_bios_hle_env_switch("PSX_BIOS_HLE", values.bios_hle ? 1 : 0);
    in.keep_intro = psx_bios_hle_env_switch("PSX_BIOS_HLE_KEEP_INTRO", values.bios_hle_keep_intro ? 1 : 0);
    in.fast_boot = values.fast_boot ? 1 : 0;
    // A zero address in the active image means it lacks that anchor.
    in.has_deliver = psx_bios_image.deliver_event_ret != 0;
    in.has_shell = psx_bios_image.shell_entry_phys != 0;
    in.entry_known = values.entry_pc != 0;
    return in;
}

void bringup_register_exit_hooks(int session) {
    // atexit handlers cannot be withdrawn, so registering again in a rematch would run both twice.
    if (session != 1) return;
    // Exit hooks run last-registered first: options are saved, then the
    // cards flushed.
    std::atexit(memcard_flush_all);
    std::atexit(game_options_save_now);
}

void bringup_savestates(const StartupValues &values) {
    // Without a known entry this returns before PSX_LOAD_SLOT is read, so no slot is staged
    // either.
    if (values.entry_pc == 0) return;
    const uint32_t checksum = memory_get_bios_checksum();
    // A single-disc game uses scope 0; the second disc of a set uses 2.
    savestate_set_disc_scope(values.discs.size() > 1 ? values.disc_number : 0);
    const PsxBiosBackend *bundled = psx_bios_bundled();
    const int word_sum = bundled && bundled->image ? int(bundled->image->image_wordsum) : 0;
    savestate_configure(values.memcard_dir.c_str(), checksum, values.entry_pc,
                        psx_bios_image.bundled ? "openbios" : "scph1001", word_sum);
    psx_rewind_set_enabled(g_rewind_enabled);
    psx_rewind_set_depth(g_rewind_depth);
    psx_rewind_set_interval(g_rewind_interval);
    psx_rewind_configure(checksum, values.entry_pc);

    const char *text = std::getenv("PSX_LOAD_SLOT");
    if (!text) return;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would reject
    // a good number.
    errno = 0;
    const long slot = std::strtol(text, &end, 10);
    // Text without leading digits leaves end at the start. "11" passes and "12" does not; "3x"
    // passes as 3, since trailing text is not examined.
    if (end == text || errno != 0 || slot < 0 || slot >= kLoadSlots) return;
    if (values.netplay.enabled) {
        std::printf("tolvane: PSX_LOAD_SLOT=%ld ignored (use the save-state menu after netplay starts)\n", slot);
    } else if (savestate_request_load(int(slot))) {
        std::printf("tolvane: PSX_LOAD_SLOT=%ld staged\n", slot);
    }
}

void bringup_diagnostic_traces(void) {
    const bool parity = env_on("PSX_PARITY_TRACE");
    if (parity) {
        const uint32_t tcb = env_u32_or("PSX_PARITY_TCB", 0xA000E35Cu);
        const uint32_t trigger = env_u32_or("PSX_PARITY_TRIGGER", 0x800CD3F8u);
        uint32_t watch[kParityWatchMax] = {0x801FEB78u, 0x8006D9ACu, 0x800CD3F8u,
                                           0x800CD3FCu, 0x800CD404u, 0x800200F4u};
        int count = kParityWatchMax;
        const char *list = std::getenv("PSX_PARITY_WATCH");
        if (list && *list) {
            // A non-empty list replaces the built-in addresses instead of adding to them, and may
            // leave none.
            count = 0;
            const char *p = list;
            while (*p && count < kParityWatchMax) {
                const char *comma = std::strchr(p, ',');
                const std::string item = trimmed(comma ? std::string(p, size_t(comma - p)) : std::string(p));
                if (!item.empty()) {
                    char *end = nullptr;
                    // Base 0 accepts 0x for hexadecimal, a leading 0 for octal, and decimal
                    // otherwise. "0x10,,zz,32" yields 0x10 and 32, a count of 2, because items
                    // that do not parse take no place.
                    const unsigned long v = std::strtoul(item.c_str(), &end, 0);
                    if (end != item.c_str()) watch[count++] = uint32_t(v);
                }
                if (!comma) break;
                p = comma + 1;
            }
        }
        parity_trace_config(tcb, trigger, kParityEpcOffset, 0, watch, count);
        parity_trace_arm(1);
        std::printf("tolvane: parity trace ARMED tcb=0x%08X trigger=0x%08X (%d watch)\n", tcb, trigger, count);
        std::fflush(stdout);
    }
    // The parity trace brings the device-event trace with it, even when PSX_DEVTRACE is off.
    if (parity || env_on("PSX_DEVTRACE")) {
        device_trace_arm(1);
        std::printf("tolvane: device-event trace ARMED\n");
        std::fflush(stdout);
    }
}
