// The code-generation host's scratch world (tests/codegen-host) with the
// force-setup variable cleared, the loop breaker's clock fixed, and a
// project root of this game found through its root variable.
#pragma once

#include <cstdlib>
#include <ctime>

#include "launcher/codegen_host_runs.h"
#include "launcher/codegen_host_seams.h"
#include "tests/codegen-host/codegen_fixture.h"
#include "tests/launcher-relaunch/relaunch_world.h"

namespace relaunch_test {

namespace fs = std::filesystem;
using codegen_test::read_file;
using codegen_test::write_file;

constexpr const char *kForceVar = "BRIMWALD___GATE_OF_OSTERMERE_FORCE_SETUP";
constexpr const char *kRootVar = "BRIMWALD___GATE_OF_OSTERMERE_PROJECT_ROOT";
constexpr time_t kNow = 1800000000;

inline time_t fixed_now(void) { return kNow; }

class ApplyTest : public codegen_test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        unsetenv(kForceVar);
        g_codegen_host_now = fixed_now;
        root_ = make_root(base() / "game");
        set_var(kRootVar, root_.string());
    }
    void TearDown() override {
        unsetenv(kForceVar);
        unsetenv(kRootVar);
        g_codegen_host_now = [] { return std::time(nullptr); };
        codegen_host_choices_reset();
        HostTest::TearDown();
    }
    void stamp(const std::string &line) { write_file(root_ / ".tolvane_last_generate", line + "\n"); }

    fs::path root_;
};

}  // namespace relaunch_test
