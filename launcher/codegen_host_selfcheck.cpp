// "--setup-selfcheck": the project's state as one JSON object on standard
// output, for scripts that ask an executable about its setup without
// opening a window. The process ends after it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/codegen_host_env.h"
#include "launcher/codegen_host_state.h"

namespace {

// The retail BIOS the generated code expects.
constexpr const char *kBiosStem = "SCPH1001";
constexpr const char *kBiosId = "SCPH-1001";
constexpr unsigned kBiosCrc32 = 0x37157331u;

// Ends the process, so callers need no return after it: code following a failed check can rely on
// that check having passed.
[[noreturn]] void finish(const std::string &text, int status) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    std::exit(status);
}

// "overlay_cache", blanks, "=", blanks: the value after it, or null.
const char *overlay_cache_value(const char *line) {
    while (*line == ' ' || *line == '\t') ++line;
    static const char kKey[] = "overlay_cache";
    // sizeof counts the terminating NUL, so 1 is taken off to compare and skip just the 13 letters
    // of the key.
    if (std::strncmp(line, kKey, sizeof kKey - 1) != 0) return nullptr;
    line += sizeof kKey - 1;
    while (*line == ' ' || *line == '\t') ++line;
    // Also turns away longer keys: in "overlay_cache_dir = x" the next character is '_', not '='.
    if (*line != '=') return nullptr;
    ++line;
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

std::string json_text(const char *text) {
    char buf[4 * CODEGEN_PATH_BYTES];
    // codegen_json_string appends to what the buffer holds, so it must start as an empty string.
    buf[0] = '\0';
    codegen_json_string(buf, sizeof buf, text);
    return buf;
}

}  // namespace

// Answers 0 for a file that cannot be opened or has no such key. Table headers are not looked at,
// so the key counts in any table, and the last one wins: true followed by false gives 0.
int codegen_overlay_cache_configured(const char *game_toml_path) {
    FILE *f = std::fopen(game_toml_path, "rb");
    if (!f) return 0;
    char piece[512];
    int configured = 0;
    // Pieces of up to 511 characters; each starts a candidate line only
    // where the previous piece ended a line.
    bool line_start = true;
    while (std::fgets(piece, sizeof piece, f)) {
        size_t len = std::strlen(piece);
        // A line of 600 characters arrives as pieces of 511 and 89; only the first is tested, so
        // text in the middle of a long line is not taken for a key. Comparing four characters lets
        // a newline or a trailing comment follow "true".
        if (line_start)
            if (const char *value = overlay_cache_value(piece)) configured = std::strncmp(value, "true", 4) == 0;
        line_start = len > 0 && piece[len - 1] == '\n';
    }
    std::fclose(f);
    return configured;
}

// Appends text as a quoted JSON string after what out already holds; out must be terminated on
// entry.
void codegen_json_string(char *out, size_t size, const char *text) {
    std::string s = "\"";
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 names, do not turn negative and
    // pass for control characters.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            s += '\\';
            s += char(*p);
        } else if (*p < 0x20 || *p == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04X", *p);
            s += esc;
        } else {
            s += char(*p);
        }
    }
    s += '"';
    size_t used = std::strlen(out);
    // All or nothing: a string that does not fit with its NUL leaves out as it was, never cut
    // inside an escape.
    if (used + s.size() + 1 > size) return;
    std::memcpy(out + used, s.c_str(), s.size() + 1);
}

// Returns without touching any state unless the switch is among the arguments after argv[0]; with
// it, every path ends the process.
extern "C" void tolvane_codegen_host_forward_if_built(const char *const *config, int argc, char **argv) {
    bool asked = false;
    for (int i = 1; i < argc && argv && !asked; ++i) asked = argv[i] && std::strcmp(argv[i], "--setup-selfcheck") == 0;
    if (!asked) return;

    if (!config || !config[CODEGEN_CFG_TARGET] || !config[CODEGEN_CFG_TARGET][0] || !config[CODEGEN_CFG_EXE] ||
        !config[CODEGEN_CFG_EXE][0])
        finish("{\"error\": \"no codegen host config linked\"}\n", 1);
    g_cfg = config;
    codegen_env_capture();
    // A root that is already set is kept; discovery runs only when there is none.
    if (!g_project_root[0] && !discover_project_root()) finish("{\"error\": \"project root not found\"}\n", 1);

    const char *dispatch_name = codegen_cfg_text(CODEGEN_CFG_DISPATCH, "generated/SLUS_946.02_dispatch.c");
    char dispatch[CODEGEN_PATH_BYTES], toml[CODEGEN_PATH_BYTES];
    const bool dispatch_present =
        join_path(dispatch, sizeof dispatch, g_project_root, dispatch_name) && codegen_is_file(dispatch);
    const bool backends_present = !bios_backends_missing();
    // Either part missing is enough. This alone picks the final exit status; the toolchain's state
    // is only reported.
    const bool missing = !dispatch_present || !backends_present;
    const bool overlay_cache = join_path(toml, sizeof toml, g_project_root, "game.toml") &&
                               codegen_overlay_cache_configured(toml);

    // Cleared first so that the report cannot carry a note from an earlier check. Unlike
    // host_toolchain_is_ready, this path calls none of the migrate, heal or discard steps itself.
    g_tc_repair_note[0] = '\0';
    codegen_toolchain_refresh();
    const bool toolchain_ready = host_portable_cmake_ready();

    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08X", kBiosCrc32);
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    std::string text = "{\n";
    text += "  \"display_name\": " + json_text(codegen_cfg_text(CODEGEN_CFG_TITLE, "Game")) + ",\n";
    text += "  \"project_root\": " + json_text(g_project_root) + ",\n";
    text += "  \"expected_bios_stem\": " + json_text(kBiosStem) + ",\n";
    text += "  \"expected_bios_id\": " + json_text(kBiosId) + ",\n";
    text += "  \"expected_bios_crc32\": " + json_text(crc) + ",\n";
    text += "  \"game_dispatch\": " + json_text(dispatch_name) + ",\n";
    text += "  \"game_dispatch_present\": " + flag(dispatch_present) + ",\n";
    text += "  \"bios_backends_present\": " + flag(backends_present) + ",\n";
    text += "  \"sources_missing\": " + flag(missing) + ",\n";
    text += "  \"overlay_cache_configured\": " + flag(overlay_cache) + ",\n";
    text += "  \"toolchain_ready\": " + flag(toolchain_ready) + ",\n";
    text += "  \"toolchain_note\": " + json_text(g_tc_repair_note) + "\n";
    text += "}\n";
    // 0 means the sources are there, 2 that some are missing, while 1 is kept for the two early
    // errors. With the dispatch file present but a backend missing, the report says
    // sources_missing true and the status is 2, even if the toolchain is ready.
    finish(text, missing ? 2 : 0);
}
