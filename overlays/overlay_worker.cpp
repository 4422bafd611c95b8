// Start-up overlay preparation: the worker's steps in their order.
#include "overlays/overlay_worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "host/host_neighbours.h"
#include "host/runtime_files.h"
#include "overlays/autocompile.h"
#include "overlays/overlay_capture.h"
#include "overlays/overlay_loader.h"

namespace {

namespace fs = std::filesystem;

// What the last worker run derived, for the built-in command.
struct WorkerPaths {
    std::string capture;   // the capture path in use
    std::string game_toml; // the game.toml in use ("game.toml" when none)
    std::string toolchain; // the overlay toolchain folder
    std::string cache;     // the cache folder
    std::string compiler;  // the compiler note's path, empty when none
};
// Empty until overlay_worker_main assigns it in one go. It has no lock and is written on the
// worker's thread, so another thread may call build_overlay_compile_command only after that run
// has finished.
WorkerPaths s_paths;

// Set and non-empty.
const char *env_value(const char *name) {
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

std::string trim(const std::string &s) {
    // The kept part is the half-open range from a to b. On blank text a climbs until it meets b,
    // and the result is empty. The casts are needed because isspace is undefined for negative char
    // values.
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// One path as one word of the POSIX shell.
std::string shell_quote(const std::string &path) {
    std::string q = "'";
    for (char c : path) {
        // Nothing can be escaped inside single quotes, so a quote in the path closes the word,
        // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// The environment files' search (step 3): the base folder becomes the
// folder of the first file that sets either key.
bool search_env_files(const fs::path &project_root, const fs::path &exe_dir, std::string *captures,
                      std::string *capture_root, fs::path *base) {
    // Order is priority: the project root's two files come before those beside the executable and
    // above it.
    std::vector<fs::path> files = {project_root / ".tolvane.env", project_root / ".env"};
    fs::path dir = exe_dir;
    // Looks at the executable's folder and at most seven ancestors. It stops early where a folder
    // has no parent or, like the root, is its own parent.
    for (int n = 0; n < 8; ++n) {
        files.push_back(dir / ".tolvane.env");
        if (!dir.has_parent_path() || dir.parent_path() == dir) break;
        dir = dir.parent_path();
    }
    for (const fs::path &f : files) {
        std::string c, r;
        if (!overlay_env_file_read(f.string(), &c, &r)) continue;
        // A file with neither key does not end the search, but one with a single key does. The
        // other key then stays empty, as values are not merged across files.
        if (c.empty() && r.empty()) continue;
        *captures = c;
        *capture_root = r;
        *base = f.parent_path();
        return true;
    }
    return false;
}

// Makes the folder with its missing ancestors; the system's error text
// when that fails.
bool make_folders(const fs::path &folder, std::string *why) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The error code decides, because create_directories also returns false when the folder
    // already exists.
    if (!ec) return true;
    *why = ec.message();
    return false;
}

// The compiler note's first line, when it names an existing path.
std::string compiler_from_note(const fs::path &note) {
    FILE *f = std::fopen(note.c_str(), "r");
    if (!f) return "";
    char line[4096] = "";
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got) return "";
    std::string path = line;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r' || path.back() == ' ')) path.pop_back();
    // With an error code, exists does not throw, and a path that cannot be examined counts as
    // missing.
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec) ? path : "";
}

} // namespace

int overlay_env_file_read(const std::string &path, std::string *captures, std::string *capture_root) {
    // Cleared before anything can fail, so a return of 0 leaves both results empty. Either pointer
    // may be null.
    if (captures) captures->clear();
    if (capture_root) capture_root->clear();
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the regular-file test
    // below then refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    // The checks use the open descriptor, not the path, so the file examined is the one read even
    // if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_uid != getuid() && st.st_uid != 0) ||
        (st.st_mode & (S_IWGRP | S_IWOTH))) {
        close(fd);
        std::fprintf(stderr, "tolvane: ignoring environment file %s (not owned by you, or writable by others)\n",
                     path.c_str());
        return 0;
    }
    FILE *f = fdopen(fd, "r");
    if (!f) {
        // A failed fdopen leaves the descriptor with us. After a successful one, fclose closes it
        // too.
        close(fd);
        return 0;
    }
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    size_t at = 0;
    // The last line needs no newline: for "A=1" end is 3, at becomes 4 and the loop stops. Text
    // ending in a newline gives one more, empty line, which is skipped.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = trim(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        // Splits at the first equals sign, so a value may contain more of them.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        // Strips one matching pair of quotes, after trimming, so blanks inside the quotes survive.
        // The size test keeps a lone quote from counting as both ends.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        // When a key is repeated, the last line wins, even with an empty value.
        if (key == "PSX_OVERLAY_CAPTURES" && captures) *captures = value;
        if (key == "PSX_OVERLAY_CAPTURE_ROOT" && capture_root) *capture_root = value;
    }
    return 1;
}

std::string build_overlay_compile_command(const std::string &flavour) {
    const fs::path tc = s_paths.toolchain;
    std::string cmd = shell_quote((tc / "python" / "bin" / "python3").string()) + " " +
                      shell_quote((tc / "compile_overlays.py").string());
    cmd += " --captures " + shell_quote(s_paths.capture);
    cmd += " --game-toml " + shell_quote(s_paths.game_toml.empty() ? "game.toml" : s_paths.game_toml);
    cmd += " --recompiler " + shell_quote((tc / "tolvane-game").string());
    cmd += " --runtime-include " + shell_quote((tc / "include").string());
    cmd += " --project-root " + shell_quote(tc.string());
    cmd += " --out-dir " + shell_quote(s_paths.cache);
    if (g_psx_cps_mode) cmd += " --cps";
    // The flavour goes in unquoted, so it must be a plain word.
    cmd += " --compiler " + flavour;
    if (flavour == "gcc" && !s_paths.compiler.empty()) cmd += " --gcc " + shell_quote(s_paths.compiler);
    if (flavour == "tcc") cmd += " --tcc " + shell_quote((tc / "tcc" / "tcc").string());
    return cmd;
}

// The parameters are references read as the steps reach them, so what they refer to must outlive
// the run and stay unchanged during it.
void overlay_worker_main(char **const &argv, const std::filesystem::path &project_root, const std::string &game_id,
                         const bool &capture_history, const std::string &capture_persist_dir,
                         const uint32_t &config_hash, const std::vector<uint32_t> &native_block,
                         const std::string &backend, const std::string &game_toml_path,
                         const std::string &autocompile_cmd, const bool &has_autocompile_cmd,
                         const std::string &autocompile_cmd_tcc, const bool &has_autocompile_cmd_tcc) {
    // 1. The executable's folder and the cache beside it.
    const fs::path exe_dir = exe_dir_from_argv(argv && argv[0] ? argv[0] : nullptr);
    const fs::path cache = exe_dir / "cache";
    const fs::path default_capture = exe_dir / "overlay_captures.json";

    // 2, 3. The capture settings: the environment, else environment files.
    std::string captures = env_value("PSX_OVERLAY_CAPTURES") ? env_value("PSX_OVERLAY_CAPTURES") : "";
    std::string capture_root = env_value("PSX_OVERLAY_CAPTURE_ROOT") ? env_value("PSX_OVERLAY_CAPTURE_ROOT") : "";
    fs::path base = project_root;
    // One variable set in the environment is enough to shut out the files; relative paths then
    // start at the project root.
    if (captures.empty() && capture_root.empty()) search_env_files(project_root, exe_dir, &captures, &capture_root, &base);

    // 4, 5. The capture path and its folder.
    fs::path capture = default_capture;
    // A capture file path wins over a capture root. With base /p, root caps and game id G, the
    // root gives /p/caps/G/overlay_captures.json.
    if (!captures.empty()) {
        const fs::path p(captures);
        capture = p.has_root_directory() ? p : base / p;
    } else if (!capture_root.empty()) {
        const fs::path r(capture_root);
        capture = (r.is_absolute() ? r : base / r) / game_id / "overlay_captures.json";
    }
    if (capture != default_capture) {
        std::string why;
        if (make_folders(capture.parent_path(), &why)) {
            capture = capture.lexically_normal();
        } else {
            std::fprintf(stderr, "tolvane: cannot create overlay capture store %s: %s\n",
                         capture.parent_path().c_str(), why.c_str());
            capture = default_capture;
        }
    }

    // 6, 7. Capture on.
    if (!overlay_capture_set_path(capture.c_str())) {
        // A refused custom path falls back to the default. If that is refused too, the exception
        // ends the run before capture is switched on or the loader started.
        capture = default_capture;
        if (!overlay_capture_set_path(capture.c_str()))
            throw std::runtime_error("overlay capture path exceeds runtime limit");
    }
    overlay_capture_set_enabled(1);
    std::printf("tolvane: additive overlay capture store = %s (+ .d history)\n", capture.c_str());

    // 8, 9. History and the immutable copies.
    std::string immutable;
    // Failing to make this folder costs only the immutable copies: the history flag is passed on
    // unchanged, with a null folder.
    if (capture_history && !capture_persist_dir.empty()) {
        const fs::path folder = project_root / capture_persist_dir;
        std::string why;
        if (make_folders(folder, &why))
            immutable = folder.string();
        else
            std::fprintf(stderr, "tolvane: cannot create overlay capture history %s: %s\n", folder.c_str(),
                         why.c_str());
    }
    overlay_capture_configure_history(capture_history ? 1 : 0, immutable.empty() ? nullptr : immutable.c_str(),
                                      game_id.c_str());

    // 10, 11, 12. The loader, its blocklist, auto-capture off for now.
    overlay_loader_init(cache.c_str(), game_id.c_str(), config_hash);
    for (uint32_t address : native_block) overlay_loader_native_block_add(address);
    if (!native_block.empty())
        std::printf("tolvane: overlay native blocklist seeded with %zu entr%s\n", native_block.size(),
                    native_block.size() == 1 ? "y" : "ies");
    // Stays off unless step 18 finds a command to run and compilation is not disabled.
    overlay_autocapture_set_enabled(0);

    // 13, 14. The toolchain and whether a gcc-class compiler is there.
    const fs::path toolchain = exe_dir / "overlay_toolchain";
    std::error_code ec;
    // symlink_status looks at the link itself, so a python3 link counts as present without its
    // target being checked.
    const bool interpreter = fs::exists(fs::symlink_status(toolchain / "python" / "bin" / "python3", ec));
    const std::string compiler = compiler_from_note(toolchain / "compiler.txt");
    int gcc_toolchain = 0;
    // Without a configured gcc command or the bundled interpreter this stays 0, even if the note
    // names a compiler.
    if (has_autocompile_cmd || interpreter) gcc_toolchain = autocompile_toolchain_available() ? 1 : !compiler.empty();

    // 15, 16. The backend and its command.
    const int chosen = overlay_backend_resolve(backend.empty() ? nullptr : backend.c_str(), gcc_toolchain);
    // Must come before the build_overlay_compile_command calls below, which take their paths from
    // here. The capture path is the accepted one, after any fallback.
    s_paths = WorkerPaths{capture.string(), game_toml_path, toolchain.string(), cache.string(), compiler};
    std::string command;
    // In either tier a configured command beats the bundled toolchain. With neither, the command
    // stays empty and step 18 is skipped.
    if (chosen == OVERLAY_BACKEND_TCC) {
        if (has_autocompile_cmd_tcc) {
            command = autocompile_cmd_tcc;
        } else if (interpreter) {
            command = build_overlay_compile_command("tcc");
            std::printf("tolvane: tcc tier using bundled toolchain (%s)\n", toolchain.c_str());
        } else {
            std::printf("tolvane: tcc tier active but no bundled toolchain at %s (overlay gaps -> interpreter)\n",
                        toolchain.c_str());
        }
    } else {
        if (has_autocompile_cmd) {
            command = autocompile_cmd;
        } else if (interpreter) {
            command = build_overlay_compile_command("gcc");
            std::printf("tolvane: gcc tier using bundled toolchain (%s) with %s\n", toolchain.c_str(),
                        compiler.empty() ? "gcc from PATH" : compiler.c_str());
        }
    }

    // 17. The environment's overrides.
    bool enabled = true;
    // Read after the tier's choice, so it replaces either tier's command. A blank variable changes
    // nothing.
    if (const char *v = env_value("PSX_OVERLAY_AUTOCOMPILE_CMD")) {
        command = v;
        std::printf("tolvane: overlay autocompile command overridden by environment\n");
    }
    // Only the first character counts: "1" or "no" disables compilation, "0" leaves it on.
    if (const char *v = env_value("PSX_OVERLAY_AUTOCOMPILE_OFF"); v && v[0] != '0') {
        std::printf("tolvane: overlay autocompile disabled by environment\n");
        enabled = false;
    }

    // 18. The background compiler.
    if (enabled && !command.empty()) {
        autocompile_set_cache_paths(cache.c_str(), capture.c_str());
        const char *cwd = env_value("PSX_OVERLAY_AUTOCOMPILE_CWD");
        const std::string work = cwd ? cwd : project_root.string();
        autocompile_configure(command.c_str(), work.c_str());
        // Switched on only after the compiler has its paths, command and working folder.
        overlay_autocapture_set_enabled(1);
        std::printf("tolvane: overlay autocompile enabled (%s); cache=%s; captures=%s\n", overlay_backend_name(chosen),
                    cache.c_str(), capture.c_str());
    }
    std::fflush(stdout);

    // 19. The code provider.
    code_provider_init(backend.empty() ? nullptr : backend.c_str(), gcc_toolchain);
}
