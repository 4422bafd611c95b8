// The launcher's disc conversion job (see disc_prepare.h).
#include "cdrom/disc_prepare.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "cdrom/bios_find.h"
#include "cdrom/disc_choice.h"
#include "host/runtime_files.h"
#include "host/startup_globals.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

// The exit code reported when an interpreter could not be started at all,
// as a shell reports a command it cannot find.
constexpr int kNotStarted = 127;

bool is_regular(const fs::path &p) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(p, ec));
}

// Runs program (looked up on PATH) with the arguments, standard input from
// /dev/null, and waits; its exit code, 128 + the signal that ended it, or
// kNotStarted.
int run_interpreter(const char *program, const std::vector<std::string> &args) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return kNotStarted;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return kNotStarted;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return kNotStarted;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return kNotStarted;
}

// Which file a path names, to tell a file written now from one left there
// before: the script renames a new file into place, so a new output has a
// new inode and new times.
struct FileMark {
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};
    struct timespec ctime {};
};

FileMark mark_of(const fs::path &p) {
    FileMark m;
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return m;
    m.present = true;
    m.dev = st.st_dev;
    m.ino = st.st_ino;
    m.mtime = st.st_mtim;
    m.ctime = st.st_ctim;
    return m;
}

bool same_time(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool written_since(const FileMark &before, const fs::path &p) {
    const FileMark now = mark_of(p);
    if (!now.present) return false;
    if (!before.present) return true;
    return now.dev != before.dev || now.ino != before.ino || !same_time(now.mtime, before.mtime) ||
           !same_time(now.ctime, before.ctime);
}

int fail(char *error, size_t error_size, const std::string &text) {
    if (error && error_size) std::snprintf(error, error_size, "%s", text.c_str());
    return 0;
}

}  // namespace

fs::path prepare_disc_script_root(const char *argv0) {
    return project_folder_holding(fs::path("tools") / "prepare_disc.py", argv0);
}

int ae_prepare_disc(const char *source, char *out_path, size_t out_size, char *error, size_t error_size) {
    if (!source || !*source || !out_path || out_size == 0) return 0;
    out_path[0] = '\0';
    if (error && error_size) error[0] = '\0';

    if (!is_regular(source)) return fail(error, error_size, "Source dump not found.");
    const fs::path root = prepare_disc_script_root(g_lnch_argv0 ? g_lnch_argv0 : "");
    if (root.empty()) return fail(error, error_size, "tools/prepare_disc.py not found near the executable.");

    const fs::path script = root / "tools" / "prepare_disc.py";
    const fs::path out_dir = root / "quib";
    std::error_code ec;
    fs::create_directories(out_dir, ec);  // the script says so when the folder cannot be made
    const fs::path cue = out_dir / (std::string(kPreparedDiscBaseName) + ".cue");
    const fs::path bin = out_dir / (std::string(kPreparedDiscBaseName) + ".bin");
    const FileMark cue_before = mark_of(cue);
    const FileMark bin_before = mark_of(bin);

    // The dump by its absolute path: a name that begins with "-" is then
    // never taken for an option.
    const fs::path dump = TolvaneV4::host_absolute(fs::path(source), ec);
    const std::vector<std::string> args = {script.string(), ec ? std::string(source) : dump.string(), "--out-dir",
                                           out_dir.string()};
    int status = run_interpreter("python3", args);
    if (status != 0) status = run_interpreter("python", args);
    if (status != 0) {
        char text[128];
        std::snprintf(text, sizeof text, "prepare_disc.py failed (exit %d). Check the dump is 2448 bytes/sector.",
                      status);
        return fail(error, error_size, text);
    }

    fs::path chosen;
    if (written_since(cue_before, cue)) chosen = cue;
    else if (written_since(bin_before, bin)) chosen = bin;
    else return fail(error, error_size, "prepare_disc finished but no .cue/.bin was written.");

    // A path cut to the buffer would name another file.
    const std::string mount = normalize_disc_path_for_launch(chosen).string();
    if (mount.size() >= out_size) return fail(error, error_size, "The converted image's path is too long: " + mount);
    std::snprintf(out_path, out_size, "%s", mount.c_str());
    return 1;
}
