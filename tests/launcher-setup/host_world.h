// The wizard over the code-generation host: the page harness
// (setup_world.h) whose configuration record gets the host's slots from
// psx_game_codegen_setup_apply over a fixture project in the scratch
// folder: game.toml, our fake generator (tests/codegen-runs/
// fake_generator.py) as tolvane/tolvane_cli.py, no generated game code, a
// pack of our pack tool as the toolchain (its archive beside it), the
// project-root and build-folder variables pointing at them, HOME,
// XDG_DATA_HOME and TMPDIR inside the
// scratch folder and every other toolchain variable cleared. The fake
// curl of tests/support/fake_tools is first on PATH. The variables come
// back and the host state is reset at the end.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "launcher/codegen_host_runs.h"
#include "launcher/codegen_setup.h"
#include "tests/codegen-host/codegen_fixture.h"
#include "tests/launcher-setup/setup_world.h"

namespace setup_test {

namespace fs = std::filesystem;

constexpr const char *kRootVar = "BRIMWALD___GATE_OF_OSTERMERE_PROJECT_ROOT";
constexpr const char *kBuildVar = "BRIMWALD___GATE_OF_OSTERMERE_BUILD_DIR";
constexpr const char *kExeName = "Brimwald___Gate_of_Ostermere";

// Until the job record satisfies holds (read under its lock); false when
// it did not within two minutes (a stuck job, not a slow one: each wait
// is for one line or one step of a local child).
inline bool job_reaches(const std::function<bool(const LauncherPrepJob &)> &holds) {
    for (int i = 0; i < 12000; ++i) {
        {
            std::lock_guard<std::mutex> lock(g_prep_lock);
            if (holds(g_prep_job)) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class HostSetupWorld : public SetupWorld {
protected:
    void SetUp() override {
        SetupWorld::SetUp();
        if (HasFatalFailure()) return;
        for (const char *var : codegen_test::kClearedVars) keep(var);
        for (const char *var : {"HOME", "XDG_DATA_HOME", "TMPDIR", "PATH", "FAKE_GENERATOR_DIR", "FAKE_CURL_DIR",
                                "QUENSEL_TOOLCHAIN_SKIP_UPDATE", "QUENSEL_TOOLCHAIN_WEB", "QUENSEL_TOOLCHAIN_API",
                                "QUENSEL_TOOLCHAIN_REPO"})
            keep(var);
        for (const char *var : codegen_test::kClearedVars) unsetenv(var);
        const fs::path base = scratch.path();
        for (const char *dir : {"home", "data", "tmp", "fake", "curl"}) fs::create_directories(base / dir);
        setenv("HOME", (base / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
        setenv("TMPDIR", (base / "tmp").c_str(), 1);
        setenv("PATH", (std::string(PSX_FAKE_TOOLS) + ":" + saved_["PATH"]).c_str(), 1);
        fake = base / "fake";
        setenv("FAKE_GENERATOR_DIR", fake.c_str(), 1);
        setenv("FAKE_CURL_DIR", (base / "curl").c_str(), 1);
        setenv("QUENSEL_PYTHON", PSX_PYTHON3, 1);
        setenv("QUENSEL_TOOLCHAIN_SKIP_UPDATE", "1", 1);

        root = base / "game";
        codegen_test::write_file(root / "game.toml", "[game]\nname = \"fixture\"\n");
        codegen_test::write_file(root / "tolvane/tolvane_cli.py", codegen_test::read_file(PSX_FAKE_GENERATOR));
        build = base / "build";
        fs::create_directories(build);
        setenv(kRootVar, root.c_str(), 1);
        setenv(kBuildVar, build.c_str(), 1);
        exe = build / kExeName;

        const fs::path pack = base / "pack";
        const ToolRun made = run_tool(PSX_PYTHON3, " " + shell_word(PSX_PACK_TOOL) + shell_word(pack) + "--zip");
        ASSERT_EQ(made.status, 0) << made.output;
        pack_zip = base / "cmake-clang-v1-linux-x64.zip";
        setenv("QUENSEL_TOOLCHAIN_DIR", pack.c_str(), 1);
        installed = pack_version(pack);
    }

    void TearDown() override {
        for (auto &[name, value] : saved_) {
            if (had_[name]) setenv(name.c_str(), value.c_str(), 1);
            else unsetenv(name.c_str());
        }
        codegen_host_state_reset();
        codegen_host_choices_reset();
        codegen_env_capture();
        SetupWorld::TearDown();
    }

    // The record's host slots from this game's binding, over the
    // variables as they are now.
    void apply_host() { psx_game_codegen_setup_apply(&config); }

    // What the fake does at its next call of the subcommand sub
    // ("generate", "rebuild").
    void script(const std::string &sub, const std::string &out, const std::string &status = "0") {
        codegen_test::write_file(fake / ("tolvane_cli.py." + sub + ".out"), out);
        codegen_test::write_file(fake / ("tolvane_cli.py." + sub + ".status"), status);
    }

    // A gate for the subcommand's lines: a named pipe the fake reads one
    // byte from before each line and before it ends; the answer is this
    // process's end of it (open for reading and writing, so neither side
    // waits for the other to open it).
    int gate(const std::string &sub) {
        const fs::path pipe = fs::path(scratch.path()) / ("gate_" + sub);
        if (mkfifo(pipe.c_str(), 0600) != 0) return -1;
        codegen_test::write_file(fake / ("tolvane_cli.py." + sub + ".gate"), pipe.string());
        return open(pipe.c_str(), O_RDWR | O_CLOEXEC);
    }

    // The release the rebuild makes: the program in the build folder.
    void rebuild_makes_program() { codegen_test::write_file(fake / "tolvane_cli.py.touch", exe.string()); }

    // The fake curl answering the latest-release question with tag.
    void announce_release(const std::string &tag) {
        unsetenv("QUENSEL_TOOLCHAIN_SKIP_UPDATE");
        setenv("QUENSEL_TOOLCHAIN_API", "https://api.invalid", 1);
        setenv("QUENSEL_TOOLCHAIN_WEB", "https://web.invalid", 1);
        setenv("QUENSEL_TOOLCHAIN_REPO", "example/cmake-clang", 1);
        codegen_test::write_file(fs::path(scratch.path()) / "curl/file", "{\"tag_name\":\"" + tag + "\"}\n");
    }

    static std::string pack_version(const fs::path &pack) {
        const std::string json = codegen_test::read_file(pack / "quensel-toolchain.json");
        const size_t key = json.find("\"version\"");
        const size_t open = key == std::string::npos ? key : json.find('"', key + 9);
        const size_t close = open == std::string::npos ? open : json.find('"', open + 1);
        return close == std::string::npos ? "" : json.substr(open + 1, close - open - 1);
    }

    fs::path root, build, exe, fake, pack_zip;  // pack_zip: the pack as its archive
    std::string installed;

private:
    void keep(const char *name) {
        const char *v = std::getenv(name);
        had_[name] = v != nullptr;
        saved_[name] = v ? v : "";
    }
    std::map<std::string, std::string> saved_;
    std::map<std::string, bool> had_;
};

}  // namespace setup_test
