// The generator runs' test world: the code-generation host's scratch world
// (tests/codegen-host/codegen_fixture.h) with a project root whose
// generator and disc-set script are our fake generator (fake_generator.py:
// scripted output and exit status, its arguments and environment
// recorded), the host state pointed at it, the setup choices emptied, and
// the progress a call reports.
#pragma once

#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/codegen_host_runs.h"
#include "tests/codegen-host/codegen_fixture.h"
#include "tests/support/text_split.h"

namespace runs_test {

using codegen_test::read_file;
using codegen_test::write_file;
namespace fs = std::filesystem;

struct Progress {
    // The text (or nullopt for a null one) and the fraction of each report.
    std::vector<std::pair<std::optional<std::string>, float>> steps;
    static void record(void *user, const char *text, float fraction) {
        auto *self = static_cast<Progress *>(user);
        self->steps.emplace_back(text ? std::optional<std::string>(text) : std::nullopt, fraction);
    }
    bool has(const std::string &text, float fraction) const {
        for (const auto &[t, f] : steps)
            if (t && *t == text && f == fraction) return true;
        return false;
    }
};

inline std::vector<std::string> split(const std::string &text, char sep) { return text_split(text, sep); }

inline std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines = split(text, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

class RunsTest : public codegen_test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        codegen_host_choices_reset();
        fake_ = base() / "fake";
        fs::create_directories(fake_);
        set_var("FAKE_GENERATOR_DIR", fake_.string());
        set_var("QUENSEL_PYTHON", std::string(PSX_PYTHON3));
        root_ = fake_root(base() / "game");
        point_host_at(root_);
    }

    void TearDown() override {
        unsetenv("FAKE_GENERATOR_DIR");
        unsetenv("QUENSEL_PYTHON");
        codegen_host_choices_reset();
        HostTest::TearDown();
    }

    // game.toml, the fake as tolvane/tolvane_cli.py and as the disc-set
    // script beside it.
    fs::path fake_root(const fs::path &dir, const std::string &toml = "[game]\nname = \"fixture\"\n") {
        write_file(dir / "game.toml", toml);
        const std::string fake = read_file(PSX_FAKE_GENERATOR);
        write_file(dir / "tolvane/tolvane_cli.py", fake);
        write_file(dir / "tolvane/tools/new_project_layout/update_disc_set.py", fake);
        return dir;
    }

    // The state the host's apply leaves for a root: ready, with its
    // generator, configuration, interpreter, build folder and program.
    void point_host_at(const fs::path &root) {
        codegen_copy(g_project_root, sizeof g_project_root, root.c_str());
        codegen_copy(g_cli_path, sizeof g_cli_path, (root / "tolvane/tolvane_cli.py").c_str());
        codegen_copy(g_game_toml, sizeof g_game_toml, (root / "game.toml").c_str());
        codegen_copy(g_python, sizeof g_python, PSX_PYTHON3);
        codegen_copy(g_cmake_target, sizeof g_cmake_target, "psx-runtime");
        codegen_copy(g_exe_basename, sizeof g_exe_basename, "Brimwald___Gate_of_Ostermere");
        resolve_build_paths();
        g_ready = 1;
    }

    // What the fake does at its next calls.
    void script(const std::string &out, const std::string &status = "0", const char *name = "tolvane_cli.py") {
        write_file(fake_ / (std::string(name) + ".out"), out);
        write_file(fake_ / (std::string(name) + ".status"), status);
    }

    // The recorded calls, each the arguments after the script.
    std::vector<std::vector<std::string>> calls(const char *name = "tolvane_cli.py") const {
        std::vector<std::vector<std::string>> all;
        for (const std::string &line : lines_of(read_file(fake_ / (std::string(name) + ".calls"))))
            all.push_back(split(line, '\x1f'));
        return all;
    }
    std::vector<std::string> envs(const char *name = "tolvane_cli.py") const {
        return lines_of(read_file(fake_ / (std::string(name) + ".env")));
    }

    // The runner over the fake generator alone.
    int run(Progress *progress, std::string *err, const char *label = "tolvane generate") {
        const std::string cli = (root_ / "tolvane/tolvane_cli.py").string();
        const char *argv[] = {PSX_PYTHON3, cli.c_str(), "generate", nullptr};
        char buf[512] = "";
        const int ok = run_cli_posix(argv, progress ? Progress::record : nullptr, progress, buf, sizeof buf, label);
        if (err) *err = buf;
        return ok;
    }

    std::string real(const fs::path &p) const { return fs::canonical(p).string(); }

    fs::path fake_, root_;
};

}  // namespace runs_test
