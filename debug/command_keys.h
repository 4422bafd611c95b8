// The request keys the debug command families read alike: the error reply,
// a required integer, a hexadecimal string key and a clamp.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "debug/debug_json.h"
#include "debug/debug_server_io.h"

inline void command_reply_error(int id, const char *error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// A number key that must be present: false when it is absent or not a number.
inline bool command_required_int(const char *request, const char *key, int *out) {
    const int a = json_get_int(request, key, INT_MIN);
    const int b = json_get_int(request, key, INT_MAX);
    if (a == INT_MIN && b == INT_MAX) return false;
    *out = a;
    return true;
}

// A hexadecimal string key (at most 31 characters, a leading 0x or 0X
// skipped; a quoted "1000" is 0x1000); false when absent.
inline bool command_hex_key(const char *request, const char *key, uint32_t *out) {
    char text[32];
    if (!json_get_str(request, key, text, sizeof text)) return false;
    const char *p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    *out = uint32_t(std::strtoul(p, nullptr, 16));
    return true;
}

inline int command_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The refusal of a read that would reach a device register.
constexpr const char *kCommandNotMemory =
    "not RAM, scratchpad or BIOS ROM (device registers change when read; use the device commands)";
