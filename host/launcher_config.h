// The launcher's configuration record: how the game and the host are
// described to the launcher window (title, region label, players, the
// console profile, the binding files, the pad rules, the lists of
// renderers, host shortcuts, languages and internal resolutions, the
// multi-disc set, the icon, the mod table and the host's callbacks with
// their texts), and the memory-card inspection the launcher calls.
//
// The console profile block: the launcher serves several consoles; the
// profile name is matched without regard to ASCII case against each
// profile's aliases, and the first match sets the platform title, key,
// media noun and that console's capability switches. This program always
// asks for "psx"; the other rows are there for the launcher library's
// other users. An unmatched name leaves title and key empty, noun "ROM".
//
// Main thread only.
#ifndef PSX_HOST_LAUNCHER_CONFIG_H
#define PSX_HOST_LAUNCHER_CONFIG_H

#include <string>
#include <vector>

#include "host/startup_globals.h"
#include "launcher/launcher_records.h"

// The texts and tables the record points into; they live as long as the
// record is in use.
struct LauncherConfigTexts {
    std::string title;
    std::string region;
    std::vector<const char *> languages;
    std::vector<std::string> disc_paths;
    std::vector<VorlinLauncherCDisc> discs;
};

// 1 when a and b are equal with A-Z and a-z taken as one (other bytes as
// they are); 0 otherwise, and for a null text.
int lps_streq_ci(const char *a, const char *b);

// The console profile block for profile.
void launcher_profile_apply(VorlinLauncherCConfig *config, const char *profile);

// The region label a boot serial gives ("(USA)", "(Europe)", "(Japan)"),
// empty for a serial of two characters or less or an unknown prefix.
std::string launcher_region_label(const std::string &serial);

// The launcher window's title: "<game> - Launcher", "PSX - Launcher"
// without a game name.
std::string launcher_window_title(const StartupValues &values);

// The record zeroed and filled in the table's order from the start-up
// values, the BIOS choice the build offers and the executable named by
// argv0; texts is the record's storage. The setup check, the
// code-generation slots and the BIOS preparation offer come later.
void launcher_config_fill(VorlinLauncherCConfig &config, LauncherConfigTexts &texts, const StartupValues &values,
                          bool bios_choice, const char *argv0);

// The card image at path: formatted flag, blocks in use and which, of 15.
// A missing or unreadable file is an unformatted card; 0 only for a null
// or empty path or a null record.
extern "C" int ae_memcard_inspect(const char *path, VorlinLauncherCMemcard *out);

#endif
