// The launcher settings exchange: the player's current settings sent to
// the launcher in its settings record, and on play taken back into the
// runtime and saved to settings.toml beside the executable, with the BIOS
// and disc remembered in bios.cfg and disc.cfg.
//
// Sending: a snapshot of the runtime's values (a settings.toml record with
// every member the exchange owns marked present; the automatic video skip
// and the legacy turbo loads carry their values only, being mod-owned)
// becomes the record, converted: window scale 4 from 1280 pixels up, else
// width / 320 (at least 1); the dead zone in percent, (raw x 100 + 16383) /
// 32767; aspect mode 2 for 21:9, 1 for 16:9, else 0; the renderer clamped
// to the ones offered (software only when settings.toml chose it); the
// video filter + 1; scanline strength in percent, rounded; card switches 1
// on, -1 off; pad shortcut codes checked (0, 1..26, 100..111, above 1000,
// else the shortcut's default); rewind depth and interval 50 and 15 when 0
// or less.
//
// Taking back: every member converted the other way into the snapshot and
// the runtime's globals; the renderer and its internal resolution (the
// record's 1..8640 or -1 lines, else the one chosen before, else the one
// the supersampling before gives) turned into one scale factor; the
// launcher's netplay request; the multitap choice, written into the game
// configuration file in use unless digital pads are forced; memory cards;
// the BIOS and disc remembered; language, pad device, mode and dead zones.
// The snapshot is then saved over settings.toml, keeping the keys of the
// file that the exchange does not own (vsync, input latency, the other
// players' pads, ...) and dropping the mod-owned ones.
//
// Main thread only.
#ifndef PSX_HOST_LAUNCHER_EXCHANGE_H
#define PSX_HOST_LAUNCHER_EXCHANGE_H

#include <string>

#include "config/config_loader.h"
#include "host/startup_globals.h"
#include "launcher/launcher_records.h"

// What the exchange keeps between sending and taking back.
struct LauncherExchange {
    TolvaneV4::UserSettings snapshot;
    bool software_chosen = false;  // settings.toml chose the software renderer
    int internal_res_before = 0;   // g_video_internal_res when the launcher opened
    int scale_before = 1;          // g_video_scale when the launcher opened
};

// The BIOS shown to the player when the build offers a choice: the command
// line's or settings.toml's, else bios.cfg's, resolved and kept (canonical)
// only when the file exists. With none, and no bios.cfg file at all, a
// retail dump near the executable is adopted: remembered in bios.cfg and
// announced on stderr. Empty without a choice or a candidate.
std::string launcher_bios_preselect(const StartupValues &values, bool bios_choice, const char *argv0);

// The snapshot of the runtime's values, with the BIOS text given; reads
// settings.toml (g_lnch_settings_path) only to see whether it chose the
// software renderer.
LauncherExchange launcher_exchange_begin(const StartupValues &values, const std::string &bios_text);

// The record zeroed and filled from the snapshot.
void launcher_settings_send(const LauncherExchange &exchange, const StartupValues &values,
                            VorlinLauncherCSettings &record);

// 0: none, 1: keyboard, 2: a gamepad, for a pad device text.
int launcher_source_from_device(const std::string &device);

// Takes the record back on play (result: the disc path the launcher chose,
// or empty) into the snapshot, the start-up values and the globals, and
// remembers the BIOS (when the build offers a choice) and the disc.
void launcher_settings_take(const VorlinLauncherCSettings &record, const char *result, bool bios_choice,
                            LauncherExchange &exchange, StartupValues &values);

// The snapshot saved over settings.toml beside the executable (see above);
// false when it could not be written (the file is then as it was).
bool launcher_exchange_save(const LauncherExchange &exchange, const char *argv0);

#endif
