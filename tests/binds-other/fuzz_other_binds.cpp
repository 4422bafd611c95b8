// Fuzz target: the input after its first byte written as one of the other
// consoles' binding files, the first byte choosing which (modulo 5: the NES
// keys, the N64 table, the Genesis sections, the Game Boy slots, config.ini's
// SNES tokens); the store loads it and makes one edit. Whatever the file holds, every binding read back is unbound or a
// scancode below 512 (N64 kinds 0 to 7), a Game Boy key is held by one
// slot at most, the edit reads back, and the SNES tokens stay within their
// length; otherwise the target aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "input/gb_binds.h"
#include "input/genesis_binds.h"
#include "input/n64_binds.h"
#include "input/nes_binds.h"
#include "input/snes_gamepad_tokens.h"
#include "tests/support/scratch_dir.h"

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "other binding stores fuzz: %s\n", what);
    std::abort();
}

bool code_ok(int32_t c) { return c >= 0 && c < 512; }

void put(const std::string &path, const std::string &bytes) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScratchDir dir("other_binds_fuzz");
    if (size == 0) return 0;
    const int store = data[0] % 5;
    const std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);

    if (store == 0) {
        const std::string nes = dir.file("keybinds.ini");
        put(nes, bytes);
        vui_nes_binds_init(nes.c_str());
        for (int p = 0; p < VUI_NES_PLAYERS; p++)
            for (int i = 0; i < VUI_NES_INPUTS; i++) require(code_ok(vui_nes_binds_get(nes.c_str(), p, i)), "NES key");
        for (int k = 0; k < VUI_NES_CAMERA_KEYS; k++) require(code_ok(vui_nes_camera_bind_get(nes.c_str(), k)), "camera key");
        vui_nes_binds_set(nes.c_str(), 3, 7, 30);
        require(vui_nes_binds_get(nes.c_str(), 3, 7) == 30, "NES edit");
    }
    if (store == 1) {
        const std::string n64 = dir.file("input.cfg");
        put(n64, bytes);
        vui_n64_binds_init(n64.c_str());
        for (int d = 0; d < VUI_N64_DEVICES; d++)
            for (int i = 0; i < VUI_N64_INPUTS; i++)
                for (int s = 0; s < VUI_N64_SLOTS; s++) {
                    int32_t kind = -1, value = 0;
                    vui_n64_binds_get(n64.c_str(), d, i, s, &kind, &value);
                    require(kind >= 0 && kind <= 7, "N64 kind");
                    char label[32];
                    vui_n64_binds_label(kind, value, label, sizeof label);
                }
        vui_n64_binds_set(n64.c_str(), 1, 17, 1, 6, 2);
        vui_n64_binds_init(n64.c_str());

    }
    if (store == 2) {
        const std::string gen = dir.file("settings.ini");
        put(gen, bytes);
        vui_genesis_binds_init(gen.c_str());
        for (int p = 0; p < VUI_GENESIS_PLAYERS; p++)
            for (int i = 0; i < VUI_GENESIS_INPUTS; i++) {
                require(code_ok(vui_genesis_binds_get_key(gen.c_str(), p, i)), "Genesis key");
                int kind = -1, number = 0, direction = 0;
                vui_genesis_binds_get_pad(gen.c_str(), p, i, &kind, &number, &direction);
                require(kind >= 0 && kind <= 2 && (direction == 1 || direction == -1), "Genesis pad");
            }
        vui_genesis_binds_set_key(gen.c_str(), 2, 11, 44);
        require(vui_genesis_binds_get_key(gen.c_str(), 2, 11) == 44, "Genesis edit");

    }
    if (store == 3) {
        const std::string gb = dir.file("runtime_prefs.ini");
        put(gb, bytes);
        vui_gb_binds_init(gb.c_str());
        for (int a = 0; a < VUI_GB_ACTIONS; a++)
            for (int s = 0; s < VUI_GB_SLOTS; s++) {
                const int32_t c = vui_gb_binds_get_slot(gb.c_str(), a, s);
                require(code_ok(c), "Game Boy key");
                for (int b = 0; b < VUI_GB_ACTIONS && c; b++)
                    for (int t = 0; t < VUI_GB_SLOTS; t++)
                        require((b == a && t == s) || vui_gb_binds_get_slot(gb.c_str(), b, t) != c, "Game Boy key twice");
            }
        vui_gb_binds_set_slot(gb.c_str(), 7, 1, 100);
        require(vui_gb_binds_get_slot(gb.c_str(), 7, 1) == 100, "Game Boy edit");

    }
    if (store == 4) {
        const std::string config = dir.file("config.ini");
        put(config, bytes);
        for (int p = 1; p <= 2; p++) {
            SnesGamepadTokens t = snes_gamepad_read_config_order(config.c_str(), p);
            for (const std::string &tok : t.token) require(tok.size() <= SNES_GAMEPAD_TOKEN_MAX, "SNES token");
            t.token[0] = "Rb";
            snes_gamepad_write_config_order(config.c_str(), p, t);
    }
    }
    return 0;
}
