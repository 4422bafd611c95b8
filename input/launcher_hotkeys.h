// The launcher's side of the host hotkey file: the section "KeyMap" of
// config.ini beside the executable, one "<Key> = <value>" line per hotkey,
// read by the runtime at start-up. The launcher lists eighteen hotkeys, in
// this order: Fullscreen, Reset, Pause, PauseDimmed, Turbo, WindowBigger,
// WindowSmaller, VolumeUp, VolumeDown, DisplayPerf, ToggleRenderer,
// SolarBrighter, SolarDimmer, SolarLive, Rewind, SaveStateMenu,
// OpenLauncher, TurboToggle. It writes one chord ("Ctrl+", "Alt+",
// "Shift+", each present or absent and always in that order, then SDL's key
// name; at most 63 characters) or "None"; nothing is written until the
// player changes a hotkey, the defaults being display texts only. The file
// is config.ini as g_launcher_config_path names it. Launcher main thread;
// C linkage.
#ifndef PSX_INPUT_LAUNCHER_HOTKEYS_H
#define PSX_INPUT_LAUNCHER_HOTKEYS_H

#include <cstdint>

#include "launcher/launcher_model.h"

extern "C" {

inline constexpr int LAUNCHER_HOTKEY_COUNT = 18;

// The hotkeys' keys in the file and their default labels ("" for none).
extern const char *const kHotkeyKey[LAUNCHER_HOTKEY_COUNT];
extern const char *const kHotkeyDef[LAUNCHER_HOTKEY_COUNT];

// SDL's modifier bits that reach a chord.
inline constexpr uint16_t HOTKEY_MOD_CTRL = 0x00C0, HOTKEY_MOD_ALT = 0x0300, HOTKEY_MOD_SHIFT = 0x0003;

// hotkey_labels from the defaults, then from the KeyMap lines of
// config.ini: "(unbound)" for an empty value, "None" or "(unbound)" (any
// case), else the value up to a "#", without the blanks around it; keys
// compared in any case, a later line winning; cut to 31 characters. An
// unreadable file leaves the defaults.
void launcher_hotkeys_load_labels(LauncherModel *model);

// Hotkey index 0..17 (else nothing): key code 0, or one SDL has no name
// for, writes "None" and shows "(unbound)"; otherwise the chord of the SDL
// key code and modifier mask is written and shown.
void launcher_binds_set_hotkey(LauncherModel *model, int index, uint32_t key, uint16_t mods);

}  // extern "C"

#endif
