// The setup sidecars and the host's persist callbacks (see
// launcher_setup.h).
#include "launcher/launcher_setup.h"

#include <cstring>
#include <string>

#include "launcher/launcher_files.h"

namespace {

// The folder part of an executable's path, or "" when it has none.
std::string folder_of(const char *path) {
    // A null path is treated as empty and yields no folder.
    const std::string p = path ? path : "";
    // Accepts both separators: "games/a.exe" gives "games", "a.exe" gives "", and "/a.exe" keeps
    // the root "/".
    const size_t slash = p.find_last_of("/\\");
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

void write_all_places(const LauncherModel *m, const char *name, const char *text) {
    // The results are not examined, so a failed write in one place does not stop the others. When
    // two places are the same folder, the second write repeats the same text.
    launcher_files_write_sidecar(nullptr, name, text);
    char exe_dir[LAUNCHER_PATH_BYTES];
    if (launcher_files_exe_dir(exe_dir, sizeof exe_dir)) launcher_files_write_sidecar(exe_dir, name, text);
    const std::string relaunch_dir = folder_of(m->relaunch_exe);
    if (!relaunch_dir.empty()) launcher_files_write_sidecar(relaunch_dir.c_str(), name, text);
}

}  // namespace

extern "C" {

void launcher_setup_disc_list(const LauncherModel *m, char *out, size_t capacity) {
    if (!out || capacity == 0) return;
    out[0] = 0;
    if (!m) return;
    if (m->disc_count <= 1 || launcher_model_discs_ready_count(m) < 1) {
        launcher_files_copy_text(out, capacity, m->rom_selected ? m->rom_path : "");
        return;
    }
    std::string list;
    bool started = false;
    for (int i = 0; i < m->disc_count; ++i) {
        const char *path = launcher_model_disc_path(m, i);
        if (!started && !path[0]) continue;  // no empty line before the first path
        // The newline leads the line, so none trails the list. Paths "a.cue", "" and "b.cue"
        // become "a.cue", an empty line and "b.cue".
        std::string line = started ? "\n" : "";
        line += path;
        // Using >= reserves the terminator, and stopping at the first path that does not fit keeps
        // the lines in disc order.
        if (list.size() + line.size() >= capacity) break;
        list += line;
        started = true;
    }
    launcher_files_copy_text(out, capacity, list.c_str());
}

void launcher_setup_persist(const LauncherModel *m) {
    if (!m) return;
    const char *rom = m->rom_selected ? m->rom_path : "";
    const char *bios = m->settings.bios_path;
    if (!m->host_persists_only) {
        char list[LAUNCHER_DISC_LIST_BYTES];
        launcher_setup_disc_list(m, list, sizeof list);
        write_all_places(m, "rom.cfg", rom);
        write_all_places(m, "disc.cfg", list);
        if (m->bios_step) write_all_places(m, "bios.cfg", bios);
    }
    if (m->disc_count > 1) {
        // A set is not reported through persist_setup when its own callback is missing.
        if (!m->persist_disc_set) return;
        const char *paths[LAUNCHER_MAX_DISCS];
        const int count = m->disc_count < LAUNCHER_MAX_DISCS ? m->disc_count : LAUNCHER_MAX_DISCS;
        // The array lives on this stack, so the host may use it only during the call.
        for (int i = 0; i < count; ++i) paths[i] = launcher_model_disc_path(m, i);
        m->persist_disc_set(m->persist_user, paths, count, bios);
    } else if (m->persist_setup) {
        m->persist_setup(m->persist_user, rom, bios);
    }
}

}  // extern "C"
