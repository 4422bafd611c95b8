// The command line.
#include "host/startup_cli.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Decimal, as the C library reads numbers (leading blanks and a sign
// allowed, trailing characters ignored, no number gives 0), clamped to the
// field's range instead of overflowing it.
int32_t cli_i32(const char *text) {
    // strtol itself saturates at the limits of long, so the checks below matter where long is
    // wider than 32 bits: "3000000000" becomes 2147483647 either way, and "12ms" gives 12.
    long n = std::strtol(text, nullptr, 10);
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return int32_t(n);
}

uint32_t cli_u32(const char *text) {
    // strtoul accepts a minus sign and wraps, so "-1" becomes the largest unsigned long and ends
    // up as 4294967295.
    unsigned long n = std::strtoul(text, nullptr, 10);
    return n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
}

// At most 63 characters, always terminated.
void cli_copy_address(char (&field)[64], const char *text) { std::snprintf(field, sizeof field, "%s", text); }

// The first test fails on an empty word, so the second character is read only when there is one.
bool starts_with_dashes(const char *word) { return word[0] == '-' && word[1] == '-'; }

}  // namespace

// For "--disc /d/My Game.cue" with i at 1, "/d/My" is tried first and, if absent, "/d/My Game.cue"
// next; when that exists, i ends at 3. The caller must have checked that argv[i + 1] exists.
const char *cli_path_value(StartupValues &values, int &i, int argc, char **argv) {
    const int s = i + 1;
    std::string joined;
    std::string best;
    int best_index = s;
    for (int j = s; j < argc; ++j) {
        if (!joined.empty()) joined += ' ';
        joined += argv[j];
        // With an error code, status reports a failed lookup instead of throwing, and the
        // candidate simply counts as not found.
        std::error_code ec;
        std::filesystem::file_status st = std::filesystem::status(joined, ec);
        if (!ec && std::filesystem::exists(st)) {
            // A later match replaces an earlier one and a miss does not stop the loop, which is
            // how the longest existing path wins.
            best = joined;
            best_index = j;
        }
        // Only the words after the first are tested for dashes, so the word right after the option
        // is taken as its value even if it begins with "--".
        if (j + 1 == argc || starts_with_dashes(argv[j + 1])) break;
    }
    // A path that names nothing is still returned, as the single next word, leaving its handling
    // to whoever opens it.
    if (best.empty()) {
        best = argv[s];
        best_index = s;
    }
    i = best_index;
    // The pointer is taken from the stored element, not from the local string, because a short
    // string keeps its characters inside the object itself.
    values.keep_alive.push_back(std::move(best));
    return values.keep_alive.back().c_str();
}

void startup_cli_read(StartupValues &values, int argc, char **argv) {
    PsxNetplayConfig &net = values.netplay;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // An option in last place fails its match when it needs a value and falls through to the
        // branch for words starting with a dash.
        const bool has_value = i + 1 < argc;
        auto is = [&](const char *option, bool needs_value) {
            return std::strcmp(arg, option) == 0 && (!needs_value || has_value);
        };
        if (is("--bios", true)) {
            values.bios_path = cli_path_value(values, i, argc, argv);
            values.bios_chosen = true;
        } else if (is("--game", true)) {
            values.cli_game_path = cli_path_value(values, i, argc, argv);
        } else if (is("--disc", true)) {
            values.cli_disc_path = cli_path_value(values, i, argc, argv);
        } else if (is("--debug-port", true)) {
            // The value still has to be stepped over, or "4000" in "--debug-port 4000" would be
            // taken as the BIOS image.
            ++i;  // the debug server is not started from the command line
        } else if (is("--memcard-dir", true)) {
            values.cli_memcard_dir = cli_path_value(values, i, argc, argv);
        } else if (is("--renderer", true)) {
            // The word is consumed before it is compared, so an unrecognised name cannot reach the
            // positional branch.
            const char *name = argv[++i];
            if (std::strcmp(name, "software") == 0) values.cli_renderer = STARTUP_RENDERER_SOFTWARE;
            else if (std::strcmp(name, "opengl") == 0) values.cli_renderer = STARTUP_RENDERER_OPENGL;
            else if (std::strcmp(name, "vulkan") == 0) values.cli_renderer = STARTUP_RENDERER_VULKAN;
        } else if (is("--window-title", true)) {
            // Points straight into argv, which outlives the start-up, so no keep-alive entry is
            // needed.
            values.cli_window_title = argv[++i];
        } else if (is("--launcher", false)) {
            values.force_launcher = true;
        } else if (is("--no-launcher", false)) {
            values.no_launcher = true;
        } else if (is("--headless", false)) {
            g_headless = 1;
            values.no_launcher = true;
        } else if (is("--netplay", false)) {
            net.enabled = 1;
        } else if (is("--net-slot", true)) {
            // Set before the number is read and regardless of it: "--net-slot abc" enables netplay
            // with slot 0.
            net.enabled = 1;
            net.slot = cli_i32(argv[++i]);
        } else if (is("--net-input-player", true)) {
            net.enabled = 1;
            net.input_player = cli_i32(argv[++i]);
        } else if (is("--net-bind", true)) {
            net.enabled = 1;
            cli_copy_address(net.bind, argv[++i]);
        } else if (is("--net-peer", true)) {
            net.enabled = 1;
            cli_copy_address(net.peer, argv[++i]);
        } else if (is("--net-delay", true)) {
            net.enabled = 1;
            net.delay = cli_i32(argv[++i]);
        } else if (is("--net-session-id", true)) {
            net.enabled = 1;
            net.session_id = cli_u32(argv[++i]);
        } else if (arg[0] == '-') {
            // unknown option, or an option without its value
        } else if (values.bios_chosen) {
            std::fprintf(stderr, "tolvane: ignoring unexpected positional argument after BIOS selection: %s\n", arg);
        } else {
            // The word is used as it stands, without the joining that --bios does.
            values.bios_path = arg;
            values.bios_chosen = true;
        }
    }

    // The variable can only switch headless on; PSX_HEADLESS=0 does not undo a --headless given on
    // the command line.
    const char *headless = std::getenv("PSX_HEADLESS");
    if (headless && headless[0] && headless[0] != '0') {
        g_headless = 1;
        values.no_launcher = true;
    }
}
