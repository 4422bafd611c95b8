// Generate: the BIOS and game sources made again from the chosen disc
// (and BIOS) by the code generator, after the write probe, the
// interpreter, the disc set and the BIOS choice; and the search for a
// retail SCPH-1001 dump.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "launcher/codegen_host_env.h"
#include "launcher/codegen_host_install.h"
#include "launcher/codegen_host_runs.h"
#include "launcher/codegen_host_state.h"

namespace {

// The SCPH-1001 dump the generated code expects.
constexpr unsigned kRetailBiosCrc32 = 0x37157331u;
// Both letter cases are listed because file names may be case-sensitive.
constexpr const char *kRetailNames[] = {"SCPH1001.BIN", "scph1001.bin", "SCPH-1001.BIN", "scph-1001.bin"};
// Tried in this order at each level; the empty text stands for the level's folder itself.
constexpr const char *kRetailFolders[] = {"bios", "", "system", "firmware", "tolvane/bios", "tolvane-v4/bios"};
constexpr const char *kNoPython =
    "No usable Python. Install the portable toolchain step (includes CPython under python/), or set QUENSEL_PYTHON.";

// A null callback is allowed, so callers report without testing it.
void report(CodegenProgressFn progress, void *user, const char *text, float fraction) {
    if (progress) progress(user, text, fraction);
}

// A message longer than the buffer is cut, and a null or zero-sized buffer is left alone. The "%s"
// keeps a percent sign in the text from being read as a format.
void fail(char *err, size_t size, const char *text) {
    if (err && size) std::snprintf(err, size, "%s", text);
}

bool retail_dump(const char *path) {
    struct stat st;
    // The size test comes first because it is cheap: files of another size are turned down without
    // being read. It also means the buffer below fits the file exactly.
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != CODEGEN_RETAIL_BIOS_SIZE) return false;
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    std::vector<unsigned char> data(CODEGEN_RETAIL_BIOS_SIZE);
    const bool whole = std::fread(data.data(), 1, data.size(), f) == data.size();
    std::fclose(f);
    // A short read fails before the checksum, which would otherwise cover the zero bytes left in
    // the buffer.
    return whole && crc32_compute(data.data(), data.size()) == kRetailBiosCrc32;
}

// Tries the start folder and up to five parents, nearest first, and stops at the first match. At
// most 6 levels, 6 folders and 4 names give 144 paths to test.
bool search_from(const char *start, char *out, size_t size) {
    char dir[CODEGEN_PATH_BYTES], parent[CODEGEN_PATH_BYTES];
    if (!codegen_copy(dir, sizeof dir, start)) return false;
    for (int level = 0; level < 6; ++level) {
        for (const char *folder : kRetailFolders) {
            char sub[CODEGEN_PATH_BYTES];
            // A path that cannot be built skips this folder and not the whole search.
            if (folder[0] ? !join_path(sub, sizeof sub, dir, folder) : !codegen_copy(sub, sizeof sub, dir)) continue;
            for (const char *name : kRetailNames) {
                char path[CODEGEN_PATH_BYTES];
                if (join_path(path, sizeof path, sub, name) && retail_dump(path)) return codegen_copy(out, size, path);
            }
        }
        // A parent equal to the folder itself means the top is reached; going on would repeat the
        // same tests.
        if (!dirname_copy(parent, sizeof parent, dir) || std::strcmp(parent, dir) == 0) break;
        std::memcpy(dir, parent, sizeof dir);
    }
    return false;
}

// The retail dump found by the search becomes the choice: bios.cfg in the
// project root, the working folder and beside the built program.
void adopt_retail(const char *found) {
    // If no absolute form can be made, the path is kept as it was found.
    char real[CODEGEN_WIZARD_BIOS_BYTES];
    if (!absolutize_existing_file(real, found)) codegen_copy(real, sizeof real, found);
    // The choice is set in memory before the files are written, so this run can use it even if no
    // bios.cfg can be written.
    codegen_copy(g_wizard_bios, sizeof g_wizard_bios, real);
    char path[CODEGEN_PATH_BYTES], cwd[CODEGEN_PATH_BYTES];
    if (g_project_root[0] && join_path(path, sizeof path, g_project_root, "bios.cfg")) write_line_file(path, real);
    if (getcwd(cwd, sizeof cwd) && join_path(path, sizeof path, cwd, "bios.cfg")) write_line_file(path, real);
    if (g_exe_path[0]) write_sidecar_near_exe(g_exe_path, "bios.cfg", real);
    std::fprintf(stderr, "tolvane-codegen: setup adopted retail BIOS %s\n", real);
}

// The places of a bios.cfg Generate reads: the project root, beside the
// built program, the working folder.
std::vector<std::string> bios_cfg_places() {
    // The order is the priority, as choose_bios takes the first usable entry. The same path may
    // appear twice when two folders coincide, which merely repeats a test.
    std::vector<std::string> places;
    char path[CODEGEN_PATH_BYTES], dir[CODEGEN_PATH_BYTES];
    if (g_project_root[0] && join_path(path, sizeof path, g_project_root, "bios.cfg")) places.push_back(path);
    if (g_exe_path[0] && dirname_copy(dir, sizeof dir, g_exe_path) && join_path(path, sizeof path, dir, "bios.cfg"))
        places.push_back(path);
    if (getcwd(dir, sizeof dir) && join_path(path, sizeof path, dir, "bios.cfg")) places.push_back(path);
    return places;
}

// The BIOS of this run (rules 1 to 5); 0 with the message for a staged
// BIOS that is gone.
int choose_bios(char *bios, char *err, size_t err_size) {
    // An empty bios with a return of 1 means success without a BIOS. The buffer must hold
    // CODEGEN_WIZARD_BIOS_BYTES, since no size is passed for it.
    bios[0] = '\0';
    // A staged BIOS that has gone is an error, so the run does not quietly go on with a different
    // one.
    if (g_wizard_bios[0]) {
        if (!absolutize_existing_file(bios, g_wizard_bios)) {
            if (err && err_size) std::snprintf(err, err_size, "Staged BIOS not found: %s", g_wizard_bios);
            return 0;
        }
        return 1;
    }
    // With nothing staged, this flag makes the empty choice final: neither a bios.cfg nor the
    // search may override it.
    if (g_wizard_bios_explicit) return 1;
    const std::vector<std::string> places = bios_cfg_places();
    // An unreadable file or one naming a missing BIOS does not end the loop; a later place can
    // still supply the choice.
    for (const std::string &place : places) {
        char line[CODEGEN_WIZARD_BIOS_BYTES];
        if (read_line_file(place.c_str(), line, sizeof line) && absolutize_existing_file(bios, line)) {
            // Stored globally as well, because host_prepare_generate builds the --bios argument
            // from g_wizard_bios and not from this function's output.
            codegen_copy(g_wizard_bios, sizeof g_wizard_bios, bios);
            return 1;
        }
    }
    for (const std::string &place : places)
        if (codegen_is_file(place.c_str())) return 1;  // a stale choice: no BIOS, no search
    char found[CODEGEN_PATH_BYTES];
    if (codegen_find_retail_bios(found, sizeof found)) {
        adopt_retail(found);
        codegen_copy(bios, CODEGEN_WIZARD_BIOS_BYTES, g_wizard_bios);
    }
    return 1;
}

// The disc-set script beside the generator, with every recorded disc.
void record_disc_set(CodegenProgressFn progress, void *user) {
    // A single disc needs no set. The script needs the interpreter, so this has to run after
    // ensure_python.
    if (g_wizard_disc_count <= 1 || !g_python[0] || !g_cli_path[0] || !g_game_toml[0]) return;
    char cli_dir[CODEGEN_PATH_BYTES], script[CODEGEN_PATH_BYTES];
    if (!dirname_copy(cli_dir, sizeof cli_dir, g_cli_path) ||
        !join_path(script, sizeof script, cli_dir, "tools/new_project_layout/update_disc_set.py") ||
        !codegen_is_file(script))
        return;
    // Keeps the loop inside g_wizard_discs if the count is larger than the array.
    const int count = g_wizard_disc_count < CODEGEN_WIZARD_DISCS ? g_wizard_disc_count : CODEGEN_WIZARD_DISCS;
    std::vector<const char *> argv = {g_python, script, "--game-toml", g_game_toml};
    for (int i = 0; i < count; ++i) {
        // One empty slot gives up the whole recording, before anything is started or reported, so
        // no partial set is passed to the script.
        if (!g_wizard_discs[i][0]) return;
        argv.push_back(g_wizard_discs[i]);
    }
    argv.push_back(nullptr);
    report(progress, user, "Recording the disc set\xE2\x80\xA6", 0.03f);
    CodegenSpawn spawn;
    spawn.argv = argv.data();
    // A failure is reported as progress and does not stop Generate. The script's own output is
    // discarded, the default of CodegenSpawn.
    if (!codegen_spawn_run(spawn, nullptr))
        report(progress, user, "Could not record every disc \xE2\x80\x94 continuing with the boot disc.", 0.03f);
}

// The interpreter, with the toolchain installed (download allowed) when
// none is found.
int ensure_python(char *err, size_t err_size, CodegenProgressFn progress, void *user) {
    // Refreshes before each look-up, so the second one can see a toolchain installed in between.
    // Installation is tried once; if there is still no interpreter, the run fails with kNoPython.
    codegen_toolchain_refresh();
    if (find_python()) return 1;
    if (!host_ensure_toolchain_with_progress(1, nullptr, err, err_size, progress, user)) return 0;
    codegen_toolchain_refresh();
    if (find_python()) return 1;
    fail(err, err_size, kNoPython);
    return 0;
}

}  // namespace

int codegen_find_retail_bios(char *out, size_t size) {
    if (size) out[0] = '\0';
    // Stays empty when the program's path is unknown, and the loop below skips empty starts. The
    // project root is searched first, so a dump near it wins over one near the program.
    char exe_dir[CODEGEN_PATH_BYTES] = "";
    if (g_exe_path[0]) dirname_copy(exe_dir, sizeof exe_dir, g_exe_path);
    for (const char *start : {static_cast<const char *>(g_project_root), static_cast<const char *>(exe_dir)})
        if (start[0] && search_from(start, out, size)) return 1;
    return 0;
}

int host_prepare_generate(const char *disc, char *out, size_t out_size, char *err, size_t err_size,
                          CodegenProgressFn progress, void *user) {
    if (err && err_size) err[0] = '\0';
    // These checks come before anything is written or installed, so a refused call leaves the disk
    // as it was.
    if (!g_ready) {
        fail(err, err_size, "Local codegen tools are not available.");
        return 0;
    }
    if (!disc || !disc[0]) {
        fail(err, err_size, "No disc selected.");
        return 0;
    }
    char probe[CODEGEN_PATH_BYTES];
    // Creating a real file tests what permission bits may not show, such as a read-only mount. A
    // probe path that cannot be built ends in the same message.
    FILE *f = join_path(probe, sizeof probe, g_project_root, ".tolvane_write_probe") ? std::fopen(probe, "wb") : nullptr;
    if (!f) {
        if (err && err_size)
            std::snprintf(err, err_size,
                          "The install folder is not writable: %s. Move the game folder somewhere writable (e.g. your "
                          "user folder) or fix its permissions, then retry.",
                          g_project_root);
        return 0;
    }
    std::fclose(f);
    std::remove(probe);

    // The interpreter comes first because both the disc-set script and the generator run on it.
    if (!ensure_python(err, err_size, progress, user)) return 0;
    report(progress, user, "Starting tolvane generate\xE2\x80\xA6", 0.02f);
    record_disc_set(progress, user);

    char bios[CODEGEN_WIZARD_BIOS_BYTES];
    if (!choose_bios(bios, err, err_size)) return 0;
    // Runs after choose_bios so that a BIOS taken from a bios.cfg or the search is passed on too;
    // bios may be empty here.
    host_persist_setup(nullptr, disc, bios);

    // Left empty when no BIOS was chosen; the --bios argument is then omitted and the log line
    // says OpenBIOS.
    char use_bios[CODEGEN_WIZARD_BIOS_BYTES] = "";
    if (g_wizard_bios[0]) absolutize_existing_file(use_bios, g_wizard_bios);
    std::fprintf(stderr, "tolvane-codegen: generate disc=%s bios=%s\n", disc, use_bios[0] ? use_bios : "(OpenBIOS)");

    const char *dispatch = codegen_cfg_text(CODEGEN_CFG_DISPATCH, "generated/SLUS_946.02_dispatch.c");
    // The marker is the file name alone: "generated/SLUS_946.02_dispatch.c" gives
    // "SLUS_946.02_dispatch.c", and a text without a slash is used whole.
    const char *slash = std::strrchr(dispatch, '/');
    const char *marker = slash ? slash + 1 : dispatch;
    // Holds pointers, not copies, so use_bios and the other buffers must stay unchanged until
    // run_cli_posix returns.
    std::vector<const char *> argv = {g_python,     g_cli_path,  "generate", "--project-root", g_project_root,
                                      "--config",   g_game_toml, "--disc",   disc};
    if (use_bios[0]) {
        argv.push_back("--bios");
        argv.push_back(use_bios);
    }
    for (const char *a : {"--gen-marker", marker, "--json-progress"}) argv.push_back(a);
    argv.push_back(nullptr);
    // A failed run returns before the stamp below, so an older stamp keeps the time of the last
    // success.
    if (!run_cli_posix(argv.data(), progress, user, err, err_size, "tolvane generate")) return 0;

    char stamp[CODEGEN_PATH_BYTES];
    // Writes the time in seconds and a line feed. The result is not checked: a missing stamp does
    // not turn a finished run into a failure.
    if (join_path(stamp, sizeof stamp, g_project_root, ".tolvane_last_generate"))
        codegen_write_text(stamp, (std::to_string(static_cast<long long>(std::time(nullptr))) + "\n").c_str());
    // Hands back the disc path as it was given; a caller that does not want it may pass null or a
    // size of 0.
    if (out && out_size) codegen_copy(out, out_size, disc);
    report(progress, user, "Generate complete", 1.0f);
    return 1;
}
