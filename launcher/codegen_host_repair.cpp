// Readiness with repair: broken "latest" entries healed, a broken active
// pack set aside, the legacy cache location migrated, an installed pack
// made the active one.
//
// Only what the host's own cache holds is ever removed or renamed: a pack
// whose real path lies inside one of the cache bases and that carries its
// quensel-toolchain.json, a "latest" link in a base, a "latest" folder
// carrying the pack marker. A broken pack anywhere else (named by a
// variable, the stamp or the project's toolchain folder) stays as it is;
// the note names it. Removal never follows a link inside a tree.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/codegen_host_env.h"
#include "launcher/codegen_host_seams.h"
#include "launcher/codegen_host_state.h"

int (*g_codegen_host_rename)(const char *from, const char *to) = std::rename;

namespace {

namespace fs = std::filesystem;

constexpr const char *kHealedNote =
    "Removed a broken portable toolchain cache (compiler/linker failed a smoke test). Download the latest pack to "
    "continue.";
constexpr const char *kDiscardedNote =
    "Portable toolchain is installed but cannot compile/link (path or library error). Redownload the latest pack.";

bool has_marker(const char *dir) {
    char json[CODEGEN_BIN_BYTES];
    return join_path(json, sizeof json, dir, "quensel-toolchain.json") && codegen_is_file(json);
}

// Whether the path (its real path; with the entry itself only, its folder)
// lies inside one of the host's cache bases.
bool inside_cache_base(const char *path, bool entry_itself) {
    char bases[CODEGEN_CACHE_BASES][CODEGEN_BIN_BYTES];
    int count = collect_toolchain_cache_bases(bases);
    char folder[CODEGEN_BIN_BYTES];
    if (entry_itself && !dirname_copy(folder, sizeof folder, path)) return false;
    for (int i = 0; i < count; ++i)
        if (entry_itself ? codegen_real_path_within(folder, bases[i], 1) : codegen_real_path_within(path, bases[i], 0))
            return true;
    return false;
}

// A link goes as a link; a folder with its tree (links inside it removed
// as links, never followed).
bool remove_entry(const char *path) {
    std::error_code ec;
    if (codegen_is_link(path)) return unlink(path) == 0;
    fs::remove_all(path, ec);
    return !ec && !codegen_exists_here(path);
}

// A "latest" entry the host may remove: a link in a cache base, or a
// folder in one that carries the pack marker.
bool latest_removable(const char *path) {
    if (!inside_cache_base(path, true)) return false;
    if (codegen_is_link(path)) return true;
    return codegen_is_dir(path) && has_marker(path);
}

void forget_active(void) {
    clear_project_toolchain_stamp();
    g_toolchain_bin[0] = g_cli_toolchain_bin[0] = g_cmake[0] = '\0';
}

void note_left_alone(const char *pack) {
    std::snprintf(g_tc_repair_note, sizeof g_tc_repair_note,
                  "Portable toolchain at %s cannot compile/link; fix it or point QUENSEL_TOOLCHAIN_DIR at another pack.",
                  pack);
}

bool leads_to_healthy_pack(const char *entry) {
    char root[CODEGEN_BIN_BYTES], bin[CODEGEN_BIN_BYTES];
    return unwrap_toolchain_pack_root(entry, root, sizeof root) && join_path(bin, sizeof bin, root, "bin") &&
           toolchain_bin_is_healthy(bin);
}

}  // namespace

int path_is_toolchain_latest_leaf(const char *path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t cut = p.find_last_of('/');
    std::string last = cut == std::string::npos ? p : p.substr(cut + 1);
    if (last == "latest") return 1;
    if (last != "bin" || cut == std::string::npos) return 0;
    std::string parent = p.substr(0, cut);
    size_t cut2 = parent.find_last_of('/');
    return (cut2 == std::string::npos ? parent : parent.substr(cut2 + 1)) == "latest";
}

int heal_broken_toolchain_pointers(void) {
    char bases[CODEGEN_CACHE_BASES][CODEGEN_BIN_BYTES];
    int count = collect_toolchain_cache_bases(bases);
    bool removed = false;
    for (int i = 0; i < count; ++i) {
        char latest[CODEGEN_BIN_BYTES];
        if (!join_path(latest, sizeof latest, bases[i], "latest") || !codegen_exists_here(latest)) continue;
        if (leads_to_healthy_pack(latest)) continue;
        if (latest_removable(latest) && remove_entry(latest)) removed = true;
    }
    if (!removed) return 0;
    forget_active();
    codegen_copy(g_tc_repair_note, sizeof g_tc_repair_note, kHealedNote);
    return 1;
}

void discard_unhealthy_active_toolchain(void) {
    if (!g_toolchain_bin[0] || toolchain_bin_is_healthy(g_toolchain_bin)) return;
    char pack[CODEGEN_BIN_BYTES];
    if (!dirname_copy(pack, sizeof pack, g_toolchain_bin)) return;
    bool left_alone = false;
    if (path_is_toolchain_latest_leaf(pack) || path_is_toolchain_latest_leaf(g_toolchain_bin)) {
        if (!latest_removable(pack) || !remove_entry(pack)) left_alone = true;
    } else if (codegen_is_dir(pack)) {
        if (inside_cache_base(pack, false) && has_marker(pack)) {
            std::string aside = std::string(pack) + ".broken";
            if (codegen_exists_here(aside.c_str())) remove_entry(aside.c_str());
            // A failed rename leaves the pack where it is.
            g_codegen_host_rename(pack, aside.c_str());
        } else {
            left_alone = true;
        }
    }
    forget_active();
    if (left_alone) note_left_alone(pack);
    else if (!g_tc_repair_note[0]) codegen_copy(g_tc_repair_note, sizeof g_tc_repair_note, kDiscardedNote);
}

void migrate_legacy_tolvane_toolchain(void) {
    char base[CODEGEN_BIN_BYTES], legacy[CODEGEN_BIN_BYTES];
    std::string xdg = codegen_env_value("XDG_DATA_HOME"), home = codegen_env_value("HOME");
    if (!xdg.empty()) {
        if (!join_path(legacy, sizeof legacy, xdg.c_str(), "tolvane/toolchains/cmake-clang-v1/latest")) return;
    } else if (!home.empty()) {
        if (!join_path(legacy, sizeof legacy, home.c_str(), ".local/share/tolvane/toolchains/cmake-clang-v1/latest"))
            return;
    } else {
        return;
    }
    char root[CODEGEN_BIN_BYTES], target[CODEGEN_BIN_BYTES];
    if (!unwrap_toolchain_pack_root(legacy, root, sizeof root)) return;
    if (!preferred_toolchain_cache_root(base, sizeof base) || !join_path(target, sizeof target, base, "latest")) return;
    if (std::strcmp(target, legacy) == 0 || unwrap_toolchain_pack_root(target, root, sizeof root)) return;
    if (!codegen_make_dirs(base)) return;
    if (codegen_is_link(target)) unlink(target);
    else if (codegen_exists_here(target)) return;  // someone's folder: left alone
    if (symlink(legacy, target) == 0 && unwrap_toolchain_pack_root(target, root, sizeof root)) return;
    if (codegen_is_link(target)) unlink(target);
    std::error_code ec;
    fs::copy(legacy, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
}

int activate_installed_pack_root(const char *dir) {
    char root[CODEGEN_BIN_BYTES], bin[CODEGEN_BIN_BYTES];
    if (!dir || !unwrap_toolchain_pack_root(dir, root, sizeof root) || !join_path(bin, sizeof bin, root, "bin"))
        return 0;
    codegen_copy(g_cli_toolchain_bin, sizeof g_cli_toolchain_bin, bin);
    codegen_env_set("QUENSEL_TOOLCHAIN_DIR", root);
    codegen_env_set("TOLVANE_TOOLCHAIN_DIR", root);
    write_project_toolchain_stamp(bin);
    codegen_toolchain_refresh();
    return find_cmake() && codegen_is_file(g_cmake) && cmake_path_runs(g_cmake) && toolchain_bin_is_healthy(bin);
}

void codegen_host_note_cli_toolchain_bin(const char *bin) {
    if (!bin || !codegen_is_dir(bin)) return;
    codegen_copy(g_cli_toolchain_bin, sizeof g_cli_toolchain_bin, bin);
    char parent[CODEGEN_BIN_BYTES];
    if (dirname_copy(parent, sizeof parent, bin) && std::strcmp(parent, ".") != 0)
        codegen_env_set("TOLVANE_TOOLCHAIN_DIR", parent);
}

extern "C" int host_toolchain_is_ready(void) {
    if (!g_project_root[0]) return 0;
    g_tc_repair_note[0] = '\0';
    migrate_legacy_tolvane_toolchain();
    heal_broken_toolchain_pointers();
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!codegen_toolchain_refresh()) return 0;
        if (host_portable_cmake_ready()) return 1;
        discard_unhealthy_active_toolchain();
    }
    return 0;
}

extern "C" const char *host_toolchain_repair_note(void) { return g_tc_repair_note[0] ? g_tc_repair_note : nullptr; }
