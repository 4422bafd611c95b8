// The setup choices: the BIOS and disc choices in memory and as the
// sidecars bios.cfg and disc.cfg in every place the next program may look
// (the project root, the working folder, beside the built program and in
// the build folder), written through the shared writer. Every write is
// best-effort: a place that cannot be written is skipped.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/file_write.h"
#include "launcher/codegen_host_runs.h"
#include "launcher/codegen_host_state.h"

char g_wizard_bios[CODEGEN_WIZARD_BIOS_BYTES];
int g_wizard_bios_explicit = 0;
char g_wizard_discs[CODEGEN_WIZARD_DISCS][CODEGEN_WIZARD_DISC_BYTES];
int g_wizard_disc_count = 0;

namespace {

bool is_relative(const char *path) {
    if (path[0] == '/' || path[0] == '\\') return false;
    const char c = path[0];
    return !(((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':');
}

// The real path of a regular file, when it fits.
bool real_file(char *out, const char *path) {
    if (!codegen_is_file(path)) return false;
    char real[PATH_MAX];
    return realpath(path, real) && codegen_copy(out, CODEGEN_WIZARD_BIOS_BYTES, real);
}

// The four places, each skipped when unknown or when it does not fit.
void write_everywhere(const char *name, const char *text) {
    char path[CODEGEN_PATH_BYTES];
    if (g_project_root[0] && join_path(path, sizeof path, g_project_root, name)) write_line_file(path, text);
    char cwd[CODEGEN_PATH_BYTES];
    if (getcwd(cwd, sizeof cwd) && join_path(path, sizeof path, cwd, name)) write_line_file(path, text);
    if (g_exe_path[0]) write_sidecar_near_exe(g_exe_path, name, text);
    if (g_build_dir[0] && join_path(path, sizeof path, g_build_dir, name)) write_line_file(path, text);
}

// The disc as it is written: its real path when it names a file (a
// relative path would name another file from each place), else as given.
std::string disc_as_written(const char *disc) {
    char real[CODEGEN_WIZARD_BIOS_BYTES];
    return absolutize_existing_file(real, disc) ? std::string(real) : std::string(disc);
}

void persist_bios(const char *bios) {
    g_wizard_bios_explicit = 1;
    char real[CODEGEN_WIZARD_BIOS_BYTES];
    if (bios[0] && absolutize_existing_file(real, bios)) codegen_copy(g_wizard_bios, sizeof g_wizard_bios, real);
    else g_wizard_bios[0] = '\0';
    write_everywhere("bios.cfg", g_wizard_bios);
}

}  // namespace

void codegen_host_choices_reset(void) {
    g_wizard_bios[0] = '\0';
    g_wizard_bios_explicit = 0;
    std::memset(g_wizard_discs, 0, sizeof g_wizard_discs);
    g_wizard_disc_count = 0;
}

int read_line_file(const char *path, char *out, size_t size) {
    if (!out || !size) return 0;
    out[0] = '\0';
    return path && path[0] && codegen_read_first_line(path, out, size);
}

int write_line_file(const char *path, const char *text) {
    if (!path || !path[0]) return 0;
    if (!text || !text[0]) return std::remove(path) == 0 || errno == ENOENT;
    const std::string body = std::string(text) + "\n";
    return file_write_all(path, body.data(), body.size(), 0, nullptr, 0);
}

int write_sidecar_near_exe(const char *path, const char *name, const char *text) {
    if (!path || !path[0] || !name || !name[0]) return 0;
    char dir[CODEGEN_PATH_BYTES], file[CODEGEN_PATH_BYTES];
    if (!dirname_copy(dir, sizeof dir, path) || !join_path(file, sizeof file, dir, name)) return 0;
    return write_line_file(file, text);
}

int absolutize_existing_file(char *out, const char *path) {
    out[0] = '\0';
    if (!path || !path[0]) return 0;
    if (real_file(out, path)) return 1;
    if (!is_relative(path)) return 0;
    char joined[CODEGEN_PATH_BYTES], exe_dir[CODEGEN_PATH_BYTES];
    if (g_project_root[0] && join_path(joined, sizeof joined, g_project_root, path) && real_file(out, joined)) return 1;
    if (g_exe_path[0] && dirname_copy(exe_dir, sizeof exe_dir, g_exe_path) &&
        join_path(joined, sizeof joined, exe_dir, path) && real_file(out, joined))
        return 1;
    out[0] = '\0';
    return 0;
}

int host_persist_setup(void *, const char *disc, const char *bios) {
    if (bios) persist_bios(bios);
    if (disc && disc[0]) write_everywhere("disc.cfg", disc_as_written(disc).c_str());
    return 0;
}

int host_persist_setup_discs(void *, const char *const *discs, int count, const char *bios) {
    if (bios) persist_bios(bios);
    if (!discs || count <= 0) return 0;
    const int n = count < CODEGEN_WIZARD_DISCS ? count : CODEGEN_WIZARD_DISCS;
    std::memset(g_wizard_discs, 0, sizeof g_wizard_discs);
    g_wizard_disc_count = 0;
    std::string text;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const char *entry = discs[i] ? discs[i] : "";
        codegen_copy(g_wizard_discs[i], sizeof g_wizard_discs[i], entry);
        if (entry[0]) {
            g_wizard_disc_count = i + 1;
            any = true;
            text += disc_as_written(entry);
        }
        if (i + 1 < n) text += '\n';
    }
    if (text.size() + 1 > CODEGEN_DISC_SET_TEXT_BYTES || !any) return 0;
    write_everywhere("disc.cfg", text.c_str());
    return 0;
}

void persist_relaunch_sidecars(const char *exe, const char *disc) {
    char cwd[CODEGEN_PATH_BYTES], path[CODEGEN_PATH_BYTES];
    const bool have_cwd = getcwd(cwd, sizeof cwd) != nullptr;
    // Beside the new program, in the working folder, in the project root.
    auto write_three = [&](const char *name, const char *text) {
        if (exe && exe[0]) write_sidecar_near_exe(exe, name, text);
        if (have_cwd && join_path(path, sizeof path, cwd, name)) write_line_file(path, text);
        if (g_project_root[0] && join_path(path, sizeof path, g_project_root, name)) write_line_file(path, text);
    };
    if (disc && disc[0]) write_three("disc.cfg", disc_as_written(disc).c_str());

    char bios[CODEGEN_WIZARD_BIOS_BYTES] = "";
    if (g_wizard_bios[0] && absolutize_existing_file(bios, g_wizard_bios)) {
        // the chosen BIOS, as it stands now
    } else if (g_wizard_bios_explicit) {
        write_three("bios.cfg", "");
        if (g_build_dir[0] && join_path(path, sizeof path, g_build_dir, "bios.cfg")) write_line_file(path, "");
        return;
    } else {
        char line[CODEGEN_WIZARD_BIOS_BYTES];
        bool found = have_cwd && join_path(path, sizeof path, cwd, "bios.cfg") && read_line_file(path, line, sizeof line);
        if (!found)
            found = g_project_root[0] && join_path(path, sizeof path, g_project_root, "bios.cfg") &&
                    read_line_file(path, line, sizeof line);
        if (found) absolutize_existing_file(bios, line);
    }
    if (!bios[0]) return;
    codegen_copy(g_wizard_bios, sizeof g_wizard_bios, bios);
    write_three("bios.cfg", bios);
}
