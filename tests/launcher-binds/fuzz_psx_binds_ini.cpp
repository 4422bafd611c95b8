// Fuzz target: the input written as keybinds.ini, then the launcher's PSX
// keyboard store loads it. Whatever the file holds, every binding is
// unbound, a scancode or a mouse button, every player keeps a primary
// binding, and the file is either left as it was or replaced by the default
// file with the defaults in memory; otherwise the target aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "input/psx_binds.h"
#include "tests/support/scratch_dir.h"

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "keybinds.ini store fuzz: %s\n", what);
    std::abort();
}

bool valid_binding(int32_t v) { return v == 0 || (v >= 1 && v <= 511) || (v >= 513 && v <= 517); }

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScratchDir dir("psx_binds_ini_fuzz");
    static const std::string ini = dir.file("keybinds.ini");
    static const std::string defaults = [] {
        const std::string first = dir.file("first.ini");
        vui_psx_binds_init(first.c_str());
        return read_all(first);
    }();
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    {
        std::error_code ec;
        std::filesystem::remove(ini, ec);
        std::ofstream(ini, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    vui_psx_binds_init(ini.c_str());

    const std::string after = read_all(ini);
    require(after == bytes || after == defaults, "keybinds.ini was rewritten with something else");
    const bool replaced = after != bytes;
    for (int p = 0; p < VUI_PSX_BINDS_PLAYERS; p++) {
        bool any = false;
        for (int i = 0; i < VUI_PSX_BINDS_INPUTS; i++) {
            const int32_t primary = vui_psx_binds_get(ini.c_str(), p, i);
            const int32_t alternate = vui_psx_binds_get_slot(ini.c_str(), p, i, 1);
            require(valid_binding(primary) && valid_binding(alternate), "a binding out of range");
            if (replaced) require(primary == kPsxDefaults[i] && alternate == 0, "replaced, but not by the defaults");
            any |= primary != 0;
        }
        require(any, "a player without any primary binding");
    }
    return 0;
}
