// The start-up's BIOS choice (see bios_choice.h).
#include "cdrom/bios_choice.h"

#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "cdrom/bios_find.h"
#include "core/psx_bios_backend.h"
#include "core/psx_bios_module.h"
#include "host/runtime_files.h"
#include "host/startup_globals.h"

namespace fs = std::filesystem;

namespace {

// Settles which BIOS image boots and activates the backend translated from it.
// resolve_bios_for_runtime picks a candidate path and hands it to validate_bios_for_launch, which
// matches the file's contents to a registered backend or has a module built. When that gives
// nothing and the game permits it, shipped_image supplies the bundled image instead.
// s_bios_exe_dir links the steps: it has to be set before module support is asked about or a
// module is built.
constexpr size_t kModuleMessageBytes = 256;

// The error_code overload keeps an unreachable folder from throwing; a failed lookup reads as
// absent.
bool path_exists(const fs::path &p) {
    std::error_code ec;
    return fs::exists(fs::status(p, ec));
}

// False until resolve_bios_for_runtime has recorded the folder, so validating an image earlier
// would refuse one that needs a module.
bool modules_supported() {
    return !s_bios_exe_dir.empty() && psx_bios_module_supported(s_bios_exe_dir.c_str());
}

void warn_setup_host() {
    launcher_warning("Setup host — finish Generate & rebuild",
                     "This executable is the first-run setup host (no game/BIOS code linked).\n\n"
                     "Use Generate & rebuild in the launcher. After that succeeds, open this same shortcut again "
                     "— it starts the game from build-release/ (where bios/, mods/, and settings live).\n\n"
                     "Or run build-release/<game>.exe directly.");
}

// The BIOS-needed notice, then the command-line hint (no file picker here).
void tell_bios_needed() {
    const std::string title = s_picker_game_name + " — PlayStation BIOS needed";
    const std::string text = s_picker_game_name +
                             " requires a PlayStation BIOS.\n\nStep 1 of 2 — PlayStation BIOS\n\nIn the next window, "
                             "select your PlayStation BIOS dump. This build requires the exact image it was compiled "
                             "from: " +
                             bios_accepted_images() + ". Usually named " + psx_expected_bios_label() +
                             " and exactly 512 KB. Dump from your own console or otherwise legally obtain it.\n\n"
                             "(This is NOT the game disc — that is asked for next.)";
    launcher_information(title.c_str(), text.c_str());

    const std::string prompt =
        s_picker_game_name + " — Step 1 of 2: select PlayStation BIOS (" + psx_expected_bios_label() + ")";
    if (g_headless)
        std::fprintf(stderr,
                     "tolvane: headless — cannot prompt for '%s'.\n"
                     "  Supply it on the command line:  %s <path>   (or set it in game.toml).\n",
                     prompt.c_str(), "--bios");
    else
        std::fprintf(stderr,
                     "tolvane: no graphical file picker on this platform — '%s'\n"
                     "  must be supplied on the command line:  %s <path>\n"
                     "  Example:  ./<game-exe> --game game.toml --bios /path/to/SCPH1001.BIN --disc /path/to/game.cue\n"
                     "  (or set the path in game.toml). See the game's README, \"Building From Source\".\n",
                     prompt.c_str(), "--bios");
    std::fflush(stderr);
}

void warn_bundled_missing(const PsxBiosBackend *shipped) {
    // Each link may be null, and building a std::string from a null pointer is undefined, so the
    // name falls back to empty text.
    const char *name = shipped && shipped->image && shipped->image->image_id ? shipped->image->image_id : "";
    const std::string text = std::string("This build ships its own BIOS (") + name +
                             "), but the bundled image is missing or does not match.\n\nExpected next to the "
                             "executable:\n" +
                             (s_bundled_bios_rel.empty() ? std::string("(default path)") : s_bundled_bios_rel) +
                             "\n\nReinstall or rebuild.";
    launcher_warning("Bundled BIOS Missing", text.c_str());
}

// The shipped image beside the program, its backend active; empty after
// the "Bundled BIOS Missing" warning.
fs::path shipped_image(const PsxBiosBackend *shipped, const char *argv0) {
    if (shipped) {
        const fs::path path = resolve_bios_path(s_bundled_bios_rel, argv0);
        // The tests run in this order on purpose: the file must match this very backend, not
        // merely some registered one, and activation comes last so a mismatch leaves the active
        // backend alone.
        if (!path.empty() && path_exists(path) && bios_backend_for_file(path, nullptr, nullptr) == shipped &&
            psx_bios_activate(shipped))
            return path;
    }
    warn_bundled_missing(shipped);
    return {};
}

}  // namespace

fs::path resolve_bios_for_runtime(const std::string &bios, const char *argv0, bool bios_given) {
    const PsxBiosBackend *shipped = psx_bios_bundled();
    const bool fallback = shipped && s_openbios_allowed;
    s_bios_exe_dir = exe_dir_from_argv(argv0).string();

    // Seeding has to precede the count test, or a normal build could look like one with no
    // backends and stop at the setup notice.
    psx_bios_registry_seeded_count();
    if (psx_bios_registry_count == 0) {
        warn_setup_host();
        return {};
    }

    // Skipped when the bundled image is the sole possibility, in which case even a path given for
    // this run is ignored. Without a fallback the block is entered and returns on each of its
    // paths, so the code after it runs only with a shipped backend.
    if (psx_bios_has_selectable() || modules_supported() || !fallback) {
        fs::path candidate;
        // A given but empty path counts as not given and lets bios.cfg decide. A given path that
        // names nothing does not fall back to bios.cfg.
        if (bios_given && !bios.empty()) {
            candidate = resolve_bios_path(bios, argv0);
        } else {
            const fs::path cached = read_cached_path(argv0, "bios.cfg");
            if (!cached.empty() && path_exists(cached)) candidate = cached;
        }
        // Tested again because resolve_bios_path may return a path that names no file.
        if (!candidate.empty() && path_exists(candidate)) {
            // A refused image is not fatal when there is a fallback: the player sees the warning,
            // then the bundled image is tried.
            if (validate_bios_for_launch(candidate)) return candidate;
            if (!fallback) return {};  // the validation has told the player why
        } else if (!fallback) {
            tell_bios_needed();
            return {};
        }
    }
    return shipped_image(shipped, argv0);
}

bool validate_bios_for_launch(const fs::path &path) {
    // Both stay zero for a file that cannot be opened, which then ends in the mismatch warning
    // showing 0 bytes and CRC32 00000000.
    uint32_t crc = 0;
    uint64_t size = 0;
    if (const PsxBiosBackend *b = bios_backend_for_file(path, &crc, &size)) return psx_bios_activate(b) != 0;

    // The CRC is looked up only for a file of exactly 524,288 bytes; one byte less leaves label
    // null and leads to the mismatch warning.
    const char *label = size == kBiosImageBytes ? psx_bios_module_known_id(crc, kBiosImageBytes) : nullptr;
    if (label && modules_supported()) {
        // Told beforehand, since the acquire call below may spend a while compiling; a cached
        // module needs no notice.
        if (!psx_bios_module_is_cached(path.c_str(), s_bios_exe_dir.c_str())) {
            const std::string text = std::string(label) +
                                     " is not part of this build, so it will be compiled from your own image now. "
                                     "This happens once and can take a minute; the game starts when it finishes.";
            launcher_information("Preparing your BIOS", text.c_str());
        }
        // Starts as an empty string so the warning text stays well formed if the acquire call
        // writes no message.
        char message[kModuleMessageBytes] = "";
        if (const PsxBiosBackend *b =
                psx_bios_module_acquire(path.c_str(), s_bios_exe_dir.c_str(), 1, message, sizeof message))
            return psx_bios_activate(b) != 0;
        const std::string text = std::string("Could not build a backend for this BIOS: ") + message +
                                 "\n\nSee the log beside the executable. Clear the BIOS field to play on the bundled "
                                 "OpenBIOS.";
        launcher_warning("BIOS Not Prepared", text.c_str());
        return false;
    }

    char text[512];
    // The accepted-images list varies in length, so snprintf cuts the text at 511 characters
    // instead of overrunning the buffer.
    std::snprintf(text, sizeof text,
                  "That BIOS (%" PRIu64 " bytes, CRC32 %08X) is not an image this build was compiled from.\n\n"
                  "This build accepts: %s\n\nThe compiled-in code would execute against mismatched data and crash.",
                  size, crc, bios_accepted_images().c_str());
    launcher_warning("BIOS Mismatch", text);
    return false;
}
