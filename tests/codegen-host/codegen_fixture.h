// The code-generation host's test world: a scratch folder with HOME,
// XDG_DATA_HOME and TMPDIR inside it and every toolchain variable cleared,
// project roots made of game.toml and a link to our generator, packs made
// by our pack tool (tools/toolchain_pack.py) and fake packs that only
// resolve. The host state is reset and the host environment taken afresh
// for every test; the working directory comes back at the end.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/codegen_host_env.h"
#include "launcher/codegen_host_state.h"
#include "launcher/codegen_setup.h"
#include "tests/support/scratch_dir.h"

namespace codegen_test {

namespace fs = std::filesystem;

inline const char *const kClearedVars[] = {
    "QUENSEL_TOOLCHAIN_DIR", "TOLVANE_TOOLCHAIN_DIR", "TOOLCHAIN_DIR", "WQZ_TOOLCHAIN_DIR",
    "QUENSEL_TOOLCHAIN_CACHE", "QUENSEL_DATA_HOME", "QUENSEL_TOOLCHAIN_MIN_VERSION", "QUENSEL_PYTHON", "PYTHON",
    "CMAKE", "APPIMAGE", "CMAKE_PREFIX_PATH", "LD_LIBRARY_PATH", "ZLIB_ROOT",
    "BRIMWALD___GATE_OF_OSTERMERE_PROJECT_ROOT", "BRIMWALD___GATE_OF_OSTERMERE_BUILD_DIR",
};

inline void write_file(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every entry of a tree with its kind, mode and contents (or link target):
// two equal pictures mean the tree is byte for byte the same.
inline std::map<std::string, std::string> tree_picture(const fs::path &root) {
    std::map<std::string, std::string> picture;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st;
        const std::string path = it->path().string();
        if (lstat(path.c_str(), &st) != 0) continue;
        std::string what = std::to_string(st.st_mode);
        if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode)) what += " " + read_file(it->path());
        picture[fs::relative(it->path(), root).string()] = what;
    }
    return picture;
}

// A child with its own working directory and whole environment; standard
// output and error into files.
struct ChildRun {
    int status = -1;
    std::string out, err;
};

inline ChildRun run_child(const std::vector<std::string> &args, const std::vector<std::string> &env,
                          const fs::path &cwd, const fs::path &scratch) {
    const fs::path out_file = scratch / "child.out", err_file = scratch / "child.err";
    std::vector<char *> argv, envp;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (!freopen(out_file.c_str(), "w", stdout) || !freopen(err_file.c_str(), "w", stderr)) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ChildRun run;
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) run.status = WEXITSTATUS(st);
    run.out = read_file(out_file);
    run.err = read_file(err_file);
    return run;
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.ok());
        old_cwd_ = fs::current_path();
        saved_ = {{"HOME", ""}, {"XDG_DATA_HOME", ""}, {"TMPDIR", ""}};
        for (const char *var : kClearedVars) saved_[var] = "";
        for (auto &[name, value] : saved_) {
            const char *v = std::getenv(name.c_str());
            had_[name] = v != nullptr;
            if (v) value = v;
        }
        for (const char *var : kClearedVars) unsetenv(var);
        home_ = base() / "home";
        data_ = base() / "data";
        tmp_ = base() / "tmp";
        fs::create_directories(home_);
        fs::create_directories(data_);
        fs::create_directories(tmp_);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        setenv("TMPDIR", tmp_.c_str(), 1);
        fs::current_path(base());
        codegen_host_state_reset();
        g_cfg = kCodegenConfig;
        codegen_env_capture();
    }

    void TearDown() override {
        fs::current_path(old_cwd_);
        for (auto &[name, value] : saved_) {
            if (had_[name]) setenv(name.c_str(), value.c_str(), 1);
            else unsetenv(name.c_str());
        }
        codegen_host_state_reset();
        codegen_env_capture();
    }

    fs::path base() const { return scratch_.path(); }

    // Sets (or with null, clears) a variable of the test process and takes
    // the host environment afresh.
    void set_var(const char *name, const std::string *value) {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
        codegen_env_capture();
    }
    void set_var(const char *name, const std::string &value) { set_var(name, &value); }

    // game.toml and tolvane/tolvane_cli.py (a link to our generator).
    fs::path make_root(const fs::path &dir, const std::string &toml = "") {
        write_file(dir / "game.toml", toml);
        fs::create_directories(dir / "tolvane");
        std::error_code ec;
        fs::create_symlink(PSX_GENERATOR_SCRIPT, dir / "tolvane/tolvane_cli.py", ec);
        return dir;
    }

    // The generated sources the self-check looks for.
    void make_sources(const fs::path &root, bool dispatch = true, bool backend = true) {
        if (dispatch) write_file(root / "generated/SLUS_907.13_dispatch.c", "/* game */\n");
        write_file(root / "tolvane/generated/OpenBIOS_full.c", "/* bios */\n");
        write_file(root / "tolvane/generated/OpenBIOS_dispatch.c",
                   backend ? "int x;\nvoid OpenBIOS_psx_bios_backend(void) {}\n" : "int x;\n");
    }

    // A pack that resolves (bin/cmake is a regular file) but runs nothing.
    fs::path fake_pack(const fs::path &dir) {
        write_file(dir / "bin/cmake", "");
        return dir;
    }

    // A pack of our pack tool, copied from the one made for the process.
    fs::path real_pack(const fs::path &dir, bool python = false) {
        const fs::path &made = python ? made_pack(true) : made_pack(false);
        fs::create_directories(dir.parent_path());
        fs::copy(made, dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        return dir;
    }

    static fs::path made_pack(bool python) {
        static ScratchDir store("codegen_packs");
        const fs::path dir = fs::path(store.path()) / (python ? "with_python" : "plain");
        if (!fs::exists(dir / "quensel-toolchain.json")) {
            std::vector<std::string> args = {PSX_PYTHON3, PSX_PACK_TOOL, dir.string()};
            if (python) args.push_back("--python");
            EXPECT_TRUE(codegen_spawn_quiet(args)) << "the pack tool failed";
        }
        return dir;
    }

    // The XDG base of the preferred cache.
    fs::path quensel_base() const { return data_ / "quensel/toolchains/cmake-clang-v1"; }

    ScratchDir scratch_{"codegen_host"};
    fs::path old_cwd_, home_, data_, tmp_;
    std::map<std::string, std::string> saved_;
    std::map<std::string, bool> had_;
};

}  // namespace codegen_test
