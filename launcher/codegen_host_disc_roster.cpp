// The disc roster: the "discs" array of the game configuration's "[game]"
// table, read with a small line scanner (not a TOML parser): quoted paths
// without escapes, "#" ending a line, "]" ending the array.
#include <cstdio>
#include <cstring>

#include "launcher/codegen_host_runs.h"
#include "launcher/codegen_host_state.h"

// The loader works in two passes over fixed global tables: it first copies quoted paths into the
// next free slot, then puts the project root before relative ones and, for two or more discs,
// fills roster entries that point back at those slots. The roster borrows its text from
// g_disc_paths, and a reload clears both tables, so entries handed out earlier change with it.
char g_disc_paths[CODEGEN_WIZARD_DISCS][CODEGEN_WIZARD_DISC_BYTES];
int g_num_discs = 0;
VorlinLauncherCDisc g_disc_roster[CODEGEN_WIZARD_DISCS];

namespace {

const char *skip_blanks(const char *p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// Scans a piece of the open array; true when "]" closed it.
bool scan_array(const char *p, int *count) {
    for (; *p && *p != '\n' && *p != '\r'; ++p) {
        if (*p == ']') return true;
        if (*p == '#') return false;
        if (*p != '"') continue;
        const char *start = p + 1;
        const char *end = start;
        while (*end && *end != '"' && *end != '\n' && *end != '\r') ++end;
        if (*end != '"') return false;  // no closing quote on the line: dropped
        const size_t len = size_t(end - start);
        // A path that is too long or finds no free slot is passed over, but the scan goes on so
        // that the closing "]" is still seen.
        if (*count < CODEGEN_WIZARD_DISCS && len < CODEGEN_WIZARD_DISC_BYTES) {
            std::memcpy(g_disc_paths[*count], start, len);
            g_disc_paths[*count][len] = '\0';
            ++*count;
        }
        // Rests on the closing quote; the loop's step moves past it, so it isn't taken as the next
        // opening quote.
        p = end;
    }
    return false;
}

bool is_relative(const char *path) {
    if (path[0] == '/' || path[0] == '\\') return false;
    const char c = path[0];
    return !(((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':');
}

}  // namespace

void load_game_toml_disc_roster(void) {
    std::memset(g_disc_paths, 0, sizeof g_disc_paths);
    std::memset(g_disc_roster, 0, sizeof g_disc_roster);
    g_num_discs = 0;
    if (!g_game_toml[0]) return;
    FILE *f = std::fopen(g_game_toml, "rb");
    if (!f) return;
    char line[CODEGEN_ROSTER_LINE_BYTES];
    int count = 0;
    bool in_game = false, in_array = false;
    while (std::fgets(line, sizeof line, f)) {
        if (in_array) {
            if (scan_array(line, &count)) break;
            continue;
        }
        const char *p = skip_blanks(line);
        if (*p == '\0' || *p == '\n' || *p == '\r' || *p == '#') continue;
        if (*p == '[') {
            in_game = std::strncmp(p, "[game]", 6) == 0;
            continue;
        }
        // A longer key such as "discs_old" passes this prefix test but stops at the "=" test
        // below.
        if (!in_game || std::strncmp(p, "discs", 5) != 0) continue;
        p = skip_blanks(p + 5);
        if (*p != '=') continue;
        in_array = true;
        if (scan_array(p + 1, &count)) break;
    }
    std::fclose(f);

    for (int i = 0; i < count; ++i) {
        char joined[CODEGEN_WIZARD_DISC_BYTES];
        if (is_relative(g_disc_paths[i]) && g_project_root[0] &&
            join_path(joined, sizeof joined, g_project_root, g_disc_paths[i]))
            std::memcpy(g_disc_paths[i], joined, sizeof joined);
    }
    // A single disc gets no roster: g_num_discs stays 0, though its path remains in slot 0.
    if (count < 2) return;
    g_num_discs = count;
    for (int i = 0; i < count; ++i) g_disc_roster[i] = VorlinLauncherCDisc{i + 1, nullptr, g_disc_paths[i]};
}
