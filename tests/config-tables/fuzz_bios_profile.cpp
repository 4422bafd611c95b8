// Fuzz target: the input written as a BIOS profile into a scratch project
// folder, then load_bios_config. A refusal is any exception; a record that
// comes back must hold every rule the reader promises, or the target aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "config/config_loader.h"
#include "tests/support/scratch_dir.h"

namespace {

struct Folder {
    ScratchDir dir{"bios_profile_fuzz"};
    std::filesystem::path toml;
    Folder() {
        std::ofstream(dir.file(".gitignore")) << "";
        std::filesystem::create_directories(dir.file("bios"));
        std::ofstream(dir.file("bios/KIT-1001.BIN")) << "image";
        toml = dir.file("profile.toml");
    }
};

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "BIOS profile fuzz: loaded record breaks: %s\n", what);
    std::abort();
}

void check(const TolvaneV4::BiosConfig &cfg, const Folder &folder) {
    require(cfg.config_path == folder.toml, "config path");
    require(cfg.project_root == std::filesystem::path(folder.dir.path()), "project root");
    require(!cfg.rom.empty() && cfg.rom.has_root_directory(), "image path");
    require(cfg.seeds.has_root_directory() && cfg.out_dir.has_root_directory(), "resolved paths");
    for (const TolvaneV4::BiosInstallSlot &s : cfg.install_slots) require(s.resume >= 0 && s.resume <= 2, "resume");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Folder folder;
    {
        std::error_code ec;
        std::filesystem::remove(folder.toml, ec);
        std::ofstream out(folder.toml, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    try {
        check(TolvaneV4::load_bios_config(folder.toml), folder);
    } catch (const std::exception &) {
        // refused: nothing came back
    }
    return 0;
}
