// Persisted game options: arming, reading the saved values file, and the
// store filter that hands a saved value to a guest store.
#include "config/game_options.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/game_options_state.h"

GameOptionsState g_game_options;

namespace {

constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;  // KUSEG, KSEG0 and KSEG1 aliases agree here
constexpr char kVersionKey[] = "format_version";

// Copies text into a field of n bytes, cut to n - 1 characters.
void copy_cut(char *field, size_t n, const char *text) {
    std::snprintf(field, n, "%s", text);
}

// One piece of the file (at most 255 characters of a line): a value for the
// armed option of its name, the format version, or nothing. Returns false
// when the format version is refused and reading must stop.
bool take_line(const char *line, int &accepted) {
    GameOptionsState &s = g_game_options;
    if (line[0] == '\n' || line[0] == '\r' || line[0] == '#') return true;
    const char *eq = std::strchr(line, '=');
    if (!eq) return true;
    const size_t key_len = size_t(eq - line);
    const long long value = std::strtoll(eq + 1, nullptr, 0);
    if (key_len == sizeof kVersionKey - 1 && std::memcmp(line, kVersionKey, key_len) == 0)
        return value <= GAME_OPTIONS_FORMAT_VERSION;
    for (int i = 0; i < s.count; i++) {
        if (std::strlen(s.name[i]) != key_len || std::memcmp(s.name[i], line, key_len) != 0) continue;
        if (value < s.vmin[i] || value > s.vmax[i]) {
            s.dbg_rejected++;  // refused, never clamped
        } else {
            s.loaded[i] = uint32_t(value);
            s.loaded_valid[i] = 1;
            accepted++;
        }
        return true;
    }
    return true;
}

void load_saved_values() {
    GameOptionsState &s = g_game_options;
    FILE *f = std::fopen(s.path, "r");
    if (!f) return;  // no saved values yet
    s.dbg_fopen = 1;
    char line[256];
    int accepted = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (!take_line(line, accepted)) {
            // A newer format: none of its values are used, and the file is
            // kept as it is at exit.
            s.dbg_ver_bad = 1;
            std::memset(s.loaded_valid, 0, sizeof s.loaded_valid);
            std::fclose(f);
            return;
        }
    }
    std::fclose(f);
    s.dbg_matched = accepted;
    s.have_file = accepted > 0;
}

} // namespace

extern "C" {

void game_options_configure(const char *path, const uint32_t *addrs, const uint8_t *sizes,
                            const char *const *names, const int32_t *mins, const int32_t *maxs, int count) {
    GameOptionsState &s = g_game_options;
    s.count = 0;
    if (!path || !addrs || count <= 0) return;
    const int armed = count < GAME_OPTIONS_MAX ? count : GAME_OPTIONS_MAX;
    copy_cut(s.path, sizeof s.path, path);
    for (int i = 0; i < armed; i++) {
        s.addr[i] = addrs[i];
        s.size[i] = sizes && sizes[i] == 2 ? 2 : 1;
        copy_cut(s.name[i], sizeof s.name[i], names && names[i] ? names[i] : "f");
        s.vmin[i] = mins ? mins[i] : INT32_MIN;
        s.vmax[i] = maxs ? maxs[i] : INT32_MAX;
        s.loaded[i] = 0;
    }
    s.have_file = 0;
    s.dbg_fopen = 0;
    s.dbg_matched = 0;
    s.dbg_rejected = 0;
    s.dbg_ver_bad = 0;
    std::memset(s.loaded_valid, 0, sizeof s.loaded_valid);
    s.count = armed;
    load_saved_values();
}

uint32_t psx_game_option_store(uint32_t address, uint32_t value) {
    const GameOptionsState &s = g_game_options;
    if (s.have_file != 1) return value;
    for (int i = 0; i < s.count; i++) {
        if (((s.addr[i] ^ address) & kPhysicalMask) != 0) continue;
        return s.loaded_valid[i] ? s.loaded[i] : value;
    }
    return value;
}

}  // extern "C"
