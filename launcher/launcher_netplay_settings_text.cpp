// The network settings file's text into the model: one "key=value" per
// line, read as a reader of 319-byte lines sees it (a longer line goes on
// as the next one), the first line feed and carriage return cut, keys
// matched exactly, empty values ignored, values cut to their fields.
#include <algorithm>
#include <cstring>

#include "launcher/launcher_netplay_pages.h"

namespace {

constexpr size_t kSettingsLineBytes = 319;

template <size_t N> void put(char (&field)[N], const char *text) {
    const size_t n = std::min(std::strlen(text), N - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

}  // namespace

void np_network_settings_apply(LauncherModel *m, const char *text, size_t size) {
    if (!m || !text) return;
    size_t at = 0;
    while (at < size) {
        // One line as a reader of 319-byte lines sees it: a longer line
        // goes on as the next "line".
        char line[kSettingsLineBytes + 1];
        size_t n = 0;
        while (at < size && n < kSettingsLineBytes) {
            const char c = text[at++];
            line[n++] = c;
            if (c == '\n') break;
        }
        line[n] = 0;
        if (char *lf = std::strchr(line, '\n')) *lf = 0;
        if (char *cr = std::strchr(line, '\r')) *cr = 0;
        char *eq = std::strchr(line, '=');
        if (!eq) continue;
        *eq = 0;
        const char *key = line, *value = eq + 1;
        if (!value[0]) continue;
        if (std::strcmp(key, "lobby_url") == 0) {
            put(m->np_lobby_address, value);
        } else if (std::strcmp(key, "preferred_ip") == 0) {
            put(m->np_host_address, value);
            put(m->np_preferred_ip, value);
        } else if (std::strcmp(key, "preferred_port") == 0) {
            put(m->np_port, value);
        }
    }
}

