// The start-up's disc choice: which disc image a run mounts, and the
// warning when it does not look like the game this build was made for.
// The chosen image is normalised to the path the drive will mount
// (disc_path.h), then identified (disc_identity.h) against the game ID the
// game configuration expects of that disc. A disc that cannot be opened is
// refused with "Disc Image Not Found"; one that opens but lacks a file
// system or the game ID is used after "Disc Image Warning" (both through
// launcher_warning: standard error, and a box unless headless).
//
// Also the per-disc lookups of a multi-disc game that the launcher shares:
// a disc's expected serial and netplay requirements (from the start-up
// globals g_disc_serials, g_disc_netplay_fps and g_netplay_disc_expect,
// keyed by the disc file's upper-cased stem), and its place in the disc
// roster. Main thread only.
#ifndef PSX_CDROM_DISC_CHOICE_H
#define PSX_CDROM_DISC_CHOICE_H

#include <filesystem>
#include <string>
#include <vector>

#include "config/config_loader.h"

struct DiscImageCheck {
    bool readable = false;   // the identity's
    bool iso9660 = false;    // the identity's
    bool serial_ok = false;  // the expected serial is there, or none is expected
    std::string message;     // the identification error, or the missing-game-ID text
};

// The path the drive is to mount for a chosen disc path.
std::filesystem::path normalize_disc_path_for_launch(const std::filesystem::path &path);

// The place in the roster of the first disc of the same file stem (without
// regard to ASCII case or extension); -1 for an empty disc or none.
int roster_index_for_disc(const std::vector<std::filesystem::path> &roster, const std::filesystem::path &disc);

// The serial the disc should carry: the game's without a per-disc list,
// else the disc's entry, or empty for a disc the list does not hold.
std::string expected_serial_for_disc(const std::filesystem::path &disc, const std::string &default_serial);

// The game's netplay requirements with the disc's own required
// fingerprint, when the per-disc list holds one.
TolvaneV4::NetplayDiscExpect netplay_expect_for_disc(const std::filesystem::path &disc);

// Identifies the disc against its expected serial (no CRC, no netplay
// check). Shows nothing.
DiscImageCheck validate_disc_image(const std::filesystem::path &disc, const std::string &default_serial);

// Validates and tells the player; true when the run may use the disc (it
// could be opened).
bool validate_disc_for_launch(const std::filesystem::path &disc, const std::string &default_serial);

// The normalised disc image this run mounts, or an empty path: the
// command line's (and nothing else when one is given), else the
// configured path (a relative one found beside the executable or above
// it), else "disc.cfg" beside the executable. With none the command-line
// hint naming "--disc" goes to standard error.
std::filesystem::path resolve_disc_for_runtime(const std::filesystem::path &configured, const char *cli_disc,
                                               const std::string &default_serial, const char *argv0);

#endif
