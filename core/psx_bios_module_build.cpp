// The build side of BIOS backend modules: the overlay toolchain beside the
// executable, the builder's argument vector, and its run as a child
// process whose output lines are echoed and turned into progress.
#include "core/psx_bios_module_build.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "core/psx_neighbours.h"

extern char **environ;

namespace {

// The builder's whole argument text (arguments joined by one space, the
// interpreter included) stays below 6,144 characters.
constexpr size_t kArgTextMax = 6143;
// Progress text of a line without a known stage is cut to this length.
constexpr size_t kProgressTextMax = 199;

bool is_regular_file(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first line of a file, trailing spaces, CR and LF removed; empty when
// the file cannot be read.
std::string first_line(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return std::string();
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

// The builder's stages by the prefix of its output lines, with the text
// shown for them (null: the line itself).
struct Stage {
    const char *prefix;
    float fraction;
    const char *shown;
};
constexpr Stage kStages[] = {
    {"dump:", 0.05f, nullptr},
    {"emit:", 0.15f, "Recompiling your BIOS image\u2026"},
    {"compile:", 0.3f, "Compiling the BIOS backend (this is the long step)\u2026"},
    {"self-check:", 0.9f, "Checking the built backend\u2026"},
    {"PSX_BIOS_MODULE_PUBLISHED", 1.0f, "BIOS backend ready."},
};

// At most max bytes of text, never splitting a UTF-8 sequence.
std::string cut_text(std::string_view text, size_t max) {
    if (text.size() <= max) return std::string(text);
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
    return std::string(text.substr(0, n));
}

void report_line(const char *line, size_t length) {
    std::string_view text(line, length);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty() || text.find("opcode 0x2F") != std::string_view::npos) return;
    for (const Stage &stage : kStages) {
        if (text.substr(0, std::strlen(stage.prefix)) == stage.prefix) {
            const std::string shown = stage.shown ? std::string(stage.shown) : cut_text(text, kProgressTextMax);
            bios_module_progress(shown.c_str(), stage.fraction);
            return;
        }
    }
    bios_module_progress(cut_text(text, kProgressTextMax).c_str(), -1.0f);
}

}  // namespace

std::string bios_module_absolute(const std::string &path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

bool bios_module_probe_toolchain(const char *root, BiosModuleToolchain &tc) {
    tc = BiosModuleToolchain();
    if (!root || !*root) return false;
    tc.dir = std::string(root) + "/overlay_toolchain";
    tc.python = tc.dir + "/python/bin/python3";
    tc.codegen = tc.dir + "/tolvane-bios";
    tc.tcc = tc.dir + "/tcc/tcc";
    tc.builder = tc.dir + "/bios_module_build.py";
    tc.compiler_file = tc.dir + "/compiler.txt";
    if (!is_regular_file(tc.python) || !is_regular_file(tc.builder) || !is_regular_file(tc.codegen)) return false;
    tc.have_tcc = is_regular_file(tc.tcc);
    std::string named = first_line(tc.compiler_file);
    // A relative name is the toolchain's own compiler, inside its folder.
    if (!named.empty() && named.front() != '/') named = tc.dir + "/" + named;
    if (!named.empty() && is_regular_file(named)) tc.gcc = named;
    tc.have_gcc = !tc.gcc.empty() || autocompile_toolchain_available() != 0;
    return tc.have_tcc || tc.have_gcc;
}

bool bios_module_builder_argv(const BiosModuleToolchain &tc, const std::string &bios_path, const std::string &stem,
                              const std::string &module_path, std::vector<std::string> &argv, std::string &reason) {
    // Absolute paths: a path beginning with "-" would otherwise be read as
    // an option by the builder's argument parser.
    argv = {bios_module_absolute(tc.python),
            bios_module_absolute(tc.builder),
            "--dump",
            bios_module_absolute(bios_path),
            "--toolchain",
            bios_module_absolute(tc.dir),
            "--stem",
            stem,
            "--out",
            bios_module_absolute(module_path),
            "--flavor",
            "0",
            "--compiler",
            tc.have_gcc ? "gcc" : "tcc"};
    if (!tc.gcc.empty()) {
        argv.push_back("--gcc");
        argv.push_back(bios_module_absolute(tc.gcc));
    } else if (!tc.have_gcc && tc.have_tcc) {
        argv.push_back("--tcc");
        argv.push_back(bios_module_absolute(tc.tcc));
    }
    size_t text = argv.size() - 1;
    for (const std::string &a : argv) text += a.size();
    if (text > kArgTextMax) {
        reason = "build command too long";
        return false;
    }
    return true;
}

int bios_module_run_builder(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        bios_module_note("cannot start the builder: %s", std::strerror(errno));
        return -1;
    }
    // Standard output into the pipe, standard error inherited, nothing to
    // read on standard input.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    std::fflush(stdout);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (rc != 0) {
        close(pipe_fds[0]);
        bios_module_note("cannot start %s: %s", argv[0], std::strerror(rc));
        return -1;
    }

    FILE *out = fdopen(pipe_fds[0], "r");
    if (out) {
        char *line = nullptr;
        size_t capacity = 0;
        ssize_t n;
        while ((n = getline(&line, &capacity, out)) >= 0) {
            std::fwrite(line, 1, static_cast<size_t>(n), stdout);
            if (n == 0 || line[n - 1] != '\n') std::fputc('\n', stdout);
            std::fflush(stdout);
            report_line(line, static_cast<size_t>(n));
        }
        std::free(line);
        std::fclose(out);
    } else {
        close(pipe_fds[0]);
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
