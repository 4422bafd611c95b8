// The start-up's disc choice (see disc_choice.h).
#include "cdrom/disc_choice.h"

#include <cstdio>
#include <system_error>

#include "cdrom/disc_identity.h"
#include "cdrom/disc_path.h"
#include "host/runtime_files.h"
#include "host/startup_globals.h"
#include "host/startup_strings.h"

namespace fs = std::filesystem;

namespace {

// Settles which disc image a run mounts by trying the command line, the configured path and
// "disc.cfg" in turn. Each candidate is first normalised to its mount path, then identified, and
// the player is warned about what looks wrong; only an unreadable image is refused. The per-disc
// lookups share one key, the upper-cased file stem, so "Game (Disc 1).cue" is looked up as "GAME
// (DISC 1)" and renaming a file changes what is expected of it.
std::string stem_key(const fs::path &disc) { return uppercase_ascii(disc.stem().string()); }

bool path_exists(const fs::path &path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

// A candidate of the configured path or "disc.cfg": used when it exists and
// validation lets it through.
fs::path accepted(const fs::path &chosen, const std::string &default_serial) {
    const fs::path disc = normalize_disc_path_for_launch(chosen);
    // Existence is tested first so that a stale path gives way to the next source without a
    // warning. A file that exists but cannot be read does warn before the next source is tried.
    if (path_exists(disc) && validate_disc_for_launch(disc, default_serial)) return disc;
    return {};
}

} // namespace

fs::path normalize_disc_path_for_launch(const fs::path &path) { return TolvaneV4::resolve_disc_path(path).mount_path; }

int roster_index_for_disc(const std::vector<fs::path> &roster, const fs::path &disc) {
    if (disc.empty()) return -1;
    const std::string key = stem_key(disc);
    for (size_t i = 0; i < roster.size(); i++)
        if (stem_key(roster[i]) == key) return int(i);
    return -1;
}

std::string expected_serial_for_disc(const fs::path &disc, const std::string &default_serial) {
    if (g_disc_serials.empty()) return default_serial;
    const auto it = g_disc_serials.find(stem_key(disc));
    // An unlisted disc does not fall back to `default_serial`. The empty result means no serial is
    // expected, and validate_disc_image then passes the serial check.
    return it == g_disc_serials.end() ? std::string() : it->second;
}

TolvaneV4::NetplayDiscExpect netplay_expect_for_disc(const fs::path &disc) {
    // Works on a copy, so one disc's fingerprint never ends up in the shared requirements.
    TolvaneV4::NetplayDiscExpect expect = g_netplay_disc_expect;
    if (!g_disc_netplay_fps.empty()) {
        const auto it = g_disc_netplay_fps.find(stem_key(disc));
        if (it != g_disc_netplay_fps.end()) expect.required_disc_fp = it->second;
    }
    return expect;
}

DiscImageCheck validate_disc_image(const fs::path &disc, const std::string &default_serial) {
    const std::string expected = expected_serial_for_disc(disc, default_serial);
    // With no CRC asked for, identification reads just the early part of the image instead of all
    // of it, which keeps start-up quick.
    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(disc, expected, 0, false, false, nullptr);
    DiscImageCheck check;
    check.readable = id.readable;
    check.iso9660 = id.iso9660;
    check.serial_ok = expected.empty() ? true : id.serial_match;
    check.message = id.error;
    // An error from identification takes precedence: if the image could not be scanned, that is
    // reported rather than a missing game ID.
    if (check.readable && check.iso9660 && !check.serial_ok && check.message.empty())
        check.message = "The disc header is readable, but it does not contain the expected game ID " +
                        uppercase_ascii(expected) + " in the early disc metadata.";
    return check;
}

bool validate_disc_for_launch(const fs::path &disc, const std::string &default_serial) {
    const DiscImageCheck check = validate_disc_image(disc, default_serial);
    if (!check.readable) {
        const std::string text = check.message + "\n\nSelected path:\n" + disc.string();
        launcher_warning("Disc Image Not Found", text.c_str());
        return false;
    }
    // Warns without refusing, so a disc with an unexpected serial or no ISO9660 header can still
    // be run.
    if (!check.iso9660 || !check.serial_ok) {
        const std::string text = check.message +
                                 "\n\nThis may be the wrong game or a corrupt image. The runtime will try to run it anyway.";
        launcher_warning("Disc Image Warning", text.c_str());
    }
    return true;
}

fs::path resolve_disc_for_runtime(const fs::path &configured, const char *cli_disc, const std::string &default_serial,
                                  const char *argv0) {
    // An explicit disc is final: if it is refused the result is empty, so the run never mounts a
    // different image from the one asked for. No existence test comes first, so a mistyped path
    // gets the warning.
    if (cli_disc && *cli_disc) {
        const fs::path disc = normalize_disc_path_for_launch(cli_disc);
        return validate_disc_for_launch(disc, default_serial) ? disc : fs::path();
    }
    if (!configured.empty()) {
        fs::path chosen = configured;
        if (configured.is_relative()) {
            const fs::path found = resolve_existing_runtime_path(configured.c_str(), argv0);
            // When the search finds nothing, the relative path is kept and so is tried against the
            // working directory.
            if (!found.empty()) chosen = found;
        }
        fs::path disc = accepted(chosen, default_serial);
        if (!disc.empty()) return disc;
    }
    const fs::path cached = read_cached_path(argv0, "disc.cfg");
    if (!cached.empty()) {
        fs::path disc = accepted(cached, default_serial);
        if (!disc.empty()) return disc;
    }

    const std::string prompt =
        "Select " + s_picker_game_name + " disc image (.cue / .bin / .img / .iso / .car / .chd)";
    // Both branches only print a hint. The empty path returned below tells the caller that there
    // is no disc.
    if (g_headless)
        std::fprintf(stderr,
                     "tolvane: headless — cannot prompt for '%s'.\n"
                     "  Supply it on the command line:  %s <path>   (or set it in game.toml).\n",
                     prompt.c_str(), "--disc");
    else
        std::fprintf(stderr,
                     "tolvane: no graphical file picker on this platform — '%s'\n"
                     "  must be supplied on the command line:  %s <path>\n"
                     "  Example:  ./<game-exe> --game game.toml --bios /path/to/SCPH1001.BIN --disc /path/to/game.cue\n"
                     "  (or set the path in game.toml). See the game's README, \"Building From Source\".\n",
                     prompt.c_str(), "--disc");
    std::fflush(stderr);
    return {};
}
