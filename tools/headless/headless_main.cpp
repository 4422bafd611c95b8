// psx-headless: runs the console without a window, from our own BIOS (or
// another translated one) with an optional side-loaded PS-X EXE, or with
// the BIOS booting the disc in the drive, until a frame count, a cycle
// count or a text printed by the guest; writes the guest's text, pictures
// of VRAM and of the display, RAM dumps and the SPU's output as a WAV file.
// A game.toml given with --game-config sets the widescreen machinery up as
// the program's start-up does. --save-state and --load-state write and load
// machine snapshots at safe points of the run, --digests lists the state
// digests of every host frame (tools/headless/headless_run.cpp).
// --overlay-cache DIR starts the overlay loader on that cache root before
// the guest runs, under the game id and overlay configuration hash of the
// --game-config file (without one: the disc's boot serial or "UNKNOWN",
// hash 0).
// --overlay-capture FILE turns overlay capture and auto-capture on with FILE
// as the latest capture file (no history): the auto-capture tick runs once
// per host frame and the run ends with the runtime's shutdown sequence of
// capture, whose last step writes every executed page.
//
// --xlate DIR[:LANG] loads the text translation tables of DIR/translations
// before the guest runs, as the program's start-up does with the project
// folder (test equipment).
//
// Bad input files are refused before anything runs, with one line naming
// the file and exit status 2.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "cdrom/iso_reader.h"
#include "core/crc32.h"
#include "modrt/text_xlate.h"
#include "overlays/overlay_capture.h"
#include "state/boot_state.h"
#include "tools/headless/headless_disc.h"
#include "tools/headless/headless_game_config.h"
#include "tools/headless/headless_options.h"
#include "tools/headless/headless_run.h"

namespace {

constexpr uint32_t kRamBytes = 2u * 1024u * 1024u;

[[noreturn]] void refuse(const std::string &line) {
    std::fprintf(stderr, "psx-headless: %s\n", line.c_str());
    std::exit(2);
}

// The guest kit's BIOS: where the build wrote it, else beside the program.
std::string default_bios() {
    std::error_code ec;
    if (std::filesystem::exists(PSX_KIT_BIOS_PATH, ec)) return PSX_KIT_BIOS_PATH;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = self.parent_path() / "kit_bios.bin";
        if (std::filesystem::exists(beside, ec)) return beside.string();
    }
    return PSX_KIT_BIOS_PATH;
}

}  // namespace

int main(int argc, char **argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    setvbuf(stderr, nullptr, _IOLBF, 0);

    HeadlessOptions options;
    std::string error;
    bool usage = true;
    if (!headless_parse_args(argc, argv, options, error, usage)) {
        if (error == "help") {
            std::fputs(headless_usage(), stdout);
            return 0;
        }
        if (!usage) refuse(error);
        std::fprintf(stderr, "psx-headless: %s\n%s", error.c_str(), headless_usage());
        return 2;
    }
    for (const std::string &path : options.discs) {
        // A disc that does not open is named with its problem before
        // anything runs (the drive itself would only stay empty).
        PS1::ISOReader disc;
        if (!disc.Open(path)) refuse(disc.LastOpenError());
    }

    // A snapshot to load that this run does not write itself must be one
    // now (its sections are checked when it is loaded).
    const HeadlessStateAt &load = options.load_state;
    if (!load.path.empty() && load.path != options.save_state.path) {
        std::vector<uint8_t> head(BOOT_STATE_HEADER_BYTES);
        FILE *f = std::fopen(load.path.c_str(), "rb");
        if (!f) refuse(load.path + ": cannot open the snapshot (" + std::strerror(errno) + ")");
        const size_t got = std::fread(head.data(), 1, head.size(), f);
        std::fclose(f);
        BootStateHeader header;
        if (got != head.size() || !boot_state_parse_header(head.data(), head.size(), &header) ||
            header.magic != BOOT_STATE_MAGIC)
            refuse(load.path + ": not a machine snapshot (no BXSP header)");
    }

    TolvaneV4::GameConfig game_config;
    if (!options.game_config.empty() && !headless_read_game_config(options.game_config, game_config, error))
        refuse(error);

    const std::string bios_path = options.bios.empty() ? default_bios() : options.bios;
    std::vector<uint8_t> image;
    if (!headless_read_bios(bios_path, image, error)) refuse(error);
    const PsxBiosBackend *backend = headless_backend_for(image);
    if (!backend) {
        char crc[16];
        std::snprintf(crc, sizeof crc, "0x%08X", crc32_compute(image.data(), image.size()));
        refuse(bios_path + ": no translated backend for this BIOS image (CRC-32 " + crc + ")");
    }

    std::optional<Tolvane::PS1Executable> exe;
    if (!options.exe.empty()) {
        std::string warning;
        exe = headless_read_exe(options.exe, kRamBytes, error, warning);
        if (!exe) refuse(error);
        if (!warning.empty()) std::fprintf(stderr, "psx-headless: %s: %s\n", options.exe.c_str(), warning.c_str());
    }
    for (const HeadlessRamDump &d : options.ram_dumps) {
        const uint64_t phys = d.address & 0x1FFFFFFFu;
        if (d.length == 0 || phys + d.length > kRamBytes) {
            char range[80];
            std::snprintf(range, sizeof range, "0x%08X+%u", d.address, d.length);
            refuse(d.path + ": the range " + range + " is not inside the 2048 KiB of RAM");
        }
    }
    // Without --exe our BIOS boots the disc: its program is found here too.
    std::optional<Tolvane::PS1Executable> disc_exe;
    if (!options.disc.empty() && options.exe.empty()) {
        HeadlessDiscBoot boot = headless_read_disc_boot(options.disc, kRamBytes);
        if (boot.exe)
            disc_exe = std::move(boot.exe);
        else
            std::fprintf(stderr, "psx-headless: warning: %s: %s; nothing is registered as game code\n",
                         options.disc.c_str(), boot.reason.c_str());
    }
    if (!options.game_config.empty()) headless_apply_game_config(game_config, options);
    if (!options.overlay_cache.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(options.overlay_cache, ec))
            refuse(options.overlay_cache + ": the overlay cache is not a folder");
        const HeadlessOverlayGame game =
            headless_overlay_game(options.game_config.empty() ? nullptr : &game_config, options.disc);
        headless_start_overlay_loader(options.overlay_cache, game);
        std::printf("psx-headless: overlay loader on %s, game %s, configuration hash 0x%08X\n",
                    options.overlay_cache.c_str(), game.game_id.c_str(), game.config_hash);
    }
    if (!options.overlay_capture.empty()) {
        if (!overlay_capture_set_path(options.overlay_capture.c_str()))
            refuse(options.overlay_capture + ": the overlay capture path is too long");
        overlay_capture_set_enabled(1);
        overlay_autocapture_set_enabled(1);
    }
    if (!options.xlate_dir.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(options.xlate_dir, ec))
            refuse(options.xlate_dir + ": the translation folder is not a folder");
        text_xlate_init(options.xlate_dir.c_str(), options.xlate_lang.c_str());
    }
    headless_run(options, bios_path, backend, exe, disc_exe);
}
