// The runtime bring-up: the phase after the launcher that turns the
// gathered configuration into a running console, in this order:
//
//   the disc (no disc while a game.toml is in use ends the run); the mod
//   plan, the mod-owned settings reset to their baseline and the plugins
//   run; the language and the command line's renderer, window title and
//   memory-card folder over the launcher's choice; the BIOS; the disc to
//   mount; the session's resets and the "loading BIOS" line; the BIOS
//   made active and the memory map loaded; the video bring-up; DMA, MDEC,
//   timers, interrupts, serial port; player 1's pad; SPU and CD-ROM; the
//   mount check; the multi-disc roster and warm CD routes; the disc's
//   identity and the power-on video standard; the text-image guard; the
//   disc speed; memory cards (with the exit hooks, once per process) and
//   the freeze heartbeat; the game range; the frontend (host/frontend.h);
//   the CPU state; BIOS high-level emulation; host hotkeys; savestates and
//   rewind (PSX_LOAD_SLOT); the bindings to the CPU state; the two start
//   lines; the diagnostic traces.
//
// Every failure prints its line on stderr and ends the start-up with exit
// code 1. The phase is written so that it could run again in one process
// (a netplay rematch): a session counter marks later bring-ups, whose
// texts stay dormant in this build, and the exit hooks are registered by
// the first alone. A netplay launch is not in this build: with netplay
// enabled the run stops before the mods are committed.
//
// Main thread only; the steps below are exposed for the tests.
#ifndef PSX_HOST_RUNTIME_BRINGUP_H
#define PSX_HOST_RUNTIME_BRINGUP_H

#include <string>

#include "core/bios_hle_plan.h"
#include "core/psx_runtime.h"
#include "host/startup_globals.h"

// The guest CPU state of the run, alive for the whole process.
extern CPUState g_runtime_cpu;

// The input source a player's device text gives (trimmed, case ignored):
// "" and "none" none; "keyboard" the keyboard; "auto", "gamepad" and
// "controller" any gamepad; any other text a gamepad of that name (the
// trimmed text, at most 39 characters).
struct PlayerDeviceChoice {
    int source = 0;
    std::string wanted;
};
PlayerDeviceChoice bringup_player_device(const std::string &text);

// game.toml's disc speed: "instant" 0, "4x" 4, "2x" 2, anything else 1.
int bringup_disc_speed_divisor(const std::string &text);

// The mod-owned settings back to their baseline (captured by the first
// bring-up), and the mod render hooks, bezel and interpolation cleared.
void bringup_reset_mod_owned(void);
// What the plugins chose: a pad mode override, load acceleration.
void bringup_take_mod_choices(StartupValues &values);

// The BIOS high-level-emulation request: the settings, PSX_BIOS_HLE and
// PSX_BIOS_HLE_KEEP_INTRO over them, the active image's anchors and
// whether the game's entry is known.
PsxBiosHlePlanInputs bringup_bios_hle_request(const StartupValues &values);

// The exit hooks of the first bring-up (session 1): memory cards flushed
// and game options saved, options first at exit. Later sessions register
// nothing.
void bringup_register_exit_hooks(int session);

// Savestates and rewind, for a game whose entry is known, then
// PSX_LOAD_SLOT (a decimal slot 0..11 staged with its line when accepted;
// other values ignored silently).
void bringup_savestates(const StartupValues &values);

// PSX_PARITY_TRACE (the parity trace, with PSX_PARITY_TCB,
// PSX_PARITY_TRIGGER and PSX_PARITY_WATCH: up to six comma-separated
// addresses, empty items skipped) and PSX_DEVTRACE (the device-event
// trace), each with its ARMED line.
void bringup_diagnostic_traces(void);

#endif
