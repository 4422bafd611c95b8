// Persisted game options: the saved values file written from guest RAM at
// exit, and the JSON report of the options for the debug server.
#include "config/game_options.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "config/config_loader_internal.h"
#include "config/game_options_state.h"
#include "core/memory.h"

namespace {

constexpr char kHeaderLine[] = "# Persistent game options (issue #5). Written by the runtime on exit.\n";

// The option's bytes in guest RAM, least significant first.
uint32_t current_value(int i) {
    const GameOptionsState &s = g_game_options;
    uint32_t value = 0;
    for (uint32_t k = 0; k < s.size[i]; k++) value |= (psx_read_byte(s.addr[i] + k) & 0xFFu) << (8 * k);
    return value;
}

// A JSON string's contents: quote, backslash and control characters escaped,
// and a byte that is not part of well-formed UTF-8 shown as U+FFFD.
std::string json_escaped(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t n = TolvaneV4::utf8_sequence_length(text, at);
        if (n == 0) {
            out += "\\ufffd";
            at++;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (n > 1) out.append(text.substr(at, n));
        else if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20) out += fmt::format("\\u{:04x}", c);
        else out += char(c);
        at += n;
    }
    return out;
}

std::string field_json(int i) {
    const GameOptionsState &s = g_game_options;
    return fmt::format("{{\"name\":\"{}\",\"addr\":\"0x{:08X}\",\"size\":{},\"min\":{},\"max\":{},\"loaded\":{},"
                       "\"valid\":{},\"cur\":{}}}",
                       json_escaped(s.name[i]), s.addr[i], s.size[i], s.vmin[i], s.vmax[i], s.loaded[i],
                       s.loaded_valid[i], current_value(i));
}

} // namespace

extern "C" {

void game_options_save_now(void) {
    const GameOptionsState &s = g_game_options;
    if (s.count <= 0) return;
    if (s.dbg_ver_bad) {
        // Replacing the file would lose the values of the program that wrote it.
        std::fprintf(stderr, "tolvane: %s: saved game options of a newer format are kept; this run's are not saved\n",
                     s.path);
        return;
    }
    uint32_t values[GAME_OPTIONS_MAX];
    bool any = false;
    for (int i = 0; i < s.count; i++) {
        values[i] = current_value(i);
        any = any || values[i] != 0;
    }
    if (!any && !s.have_file) return;  // nothing to keep yet
    std::string text = kHeaderLine;
    text += fmt::format("format_version={}\n", GAME_OPTIONS_FORMAT_VERSION);
    for (int i = 0; i < s.count; i++) text += fmt::format("{}={}\n", s.name[i], values[i]);
    TolvaneV4::config_write_player_file(s.path, text);
}

int32_t game_options_debug_json(char *buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    const GameOptionsState &s = g_game_options;
    const size_t room = size_t(size) - 1;  // characters before the terminating NUL
    std::string out = fmt::format("{{\"count\":{},\"have_file\":{},\"fopen\":{},\"matched\":{},\"rejected\":{},"
                                  "\"version_rejected\":{},\"format_version\":{}",
                                  s.count, s.have_file, s.dbg_fopen, s.dbg_matched, s.dbg_rejected, s.dbg_ver_bad,
                                  GAME_OPTIONS_FORMAT_VERSION);
    // Room for this much more and what closes the text after it.
    const auto fits = [&](size_t more, size_t closing) { return out.size() + more + closing <= room; };
    if (!fits(0, 1)) {
        out = room >= 2 ? "{}" : "";
    } else {
        std::string path = s.path;
        for (char &c : path)
            if (c == '\\') c = '/';
        const std::string path_member = ",\"path\":\"" + json_escaped(path) + "\"";
        if (fits(path_member.size(), 1)) out += path_member;
        const std::string_view open = ",\"fields\":[";
        if (fits(open.size(), 2)) {
            out += open;
            for (int i = 0; i < s.count; i++) {
                std::string field = i ? "," : "";
                field += field_json(i);
                if (!fits(field.size(), 2)) break;  // "]}"
                out += field;
            }
            out += ']';
        }
        out += '}';
    }
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = '\0';
    return int32_t(out.size());
}

}  // extern "C"
