// Fuzz target: the input written as keybinds.ini beside a program in a
// scratch folder, then psx_keybinds_init over the default bindings.
// Whatever the file holds, every binding is unbound, a scancode or a mouse
// button, every player keeps at least one primary binding, and the
// player's file is never rewritten; otherwise the target aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "input/psx_keybinds.h"
#include "tests/support/scratch_dir.h"

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "keybinds.ini fuzz: %s\n", what);
    std::abort();
}

bool valid_binding(int32_t v) { return v == 0 || (v >= 1 && v <= 511) || (v >= 513 && v <= 517); }

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScratchDir dir("keybinds_ini_fuzz");
    static const std::string ini = dir.file("keybinds.ini"), argv0 = dir.file("runner");
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    {
        std::error_code ec;
        std::filesystem::remove(ini, ec);
        std::ofstream(ini, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    for (int p = 1; p <= PSX_KEYBINDS_PLAYERS; p++) psx_keybinds_reset_player(p);
    psx_keybinds_init(argv0.c_str());

    for (int p = 1; p <= PSX_KEYBINDS_PLAYERS; p++) {
        bool any = false;
        for (int r = 0; r < psx_keybinds_button_count(); r++) {
            require(valid_binding(psx_keybinds_get_button(p, r)), "a primary binding out of range");
            require(valid_binding(psx_keybinds_get_button_alt(p, r)), "an alternate binding out of range");
            any |= psx_keybinds_get_button(p, r) != 0;
        }
        require(any, "a player without any primary binding");
    }
    require(read_all(ini) == bytes, "keybinds.ini was rewritten");
    return 0;
}
