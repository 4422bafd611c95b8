// The hand-off's test world: the BIOS tests' scratch tree (the
// "executable" in bin/, images of our own bytes with forced CRC-32s, the
// registry chosen), the start-up values and the globals the exchange reads
// and writes set to a run's defaults (the settings tests' reset), and the
// launcher window's double.
#pragma once

#include <string>

#include "config/config_loader.h"
#include "host/launcher_handoff.h"
#include "host/startup_globals.h"
#include "tests/bios-choice/bios_choice_support.h"
#include "tests/host-settings/settings_world.h"
#include "window_double.h"

class LauncherWorld : public bctest::BiosTest {
protected:
    void SetUp() override {
        bctest::BiosTest::SetUp();
        g_window = WindowDouble{};
        argv0_ = exe();
        argv_[0] = argv0_.data();
        argv_[1] = nullptr;
        values = StartupValues{};
        values.argc = 1;
        values.argv = argv_;
        values.memcard_dir = exe_dir();
        reset_startup_globals();
        g_lnch_settings_path = exe_dir() / "settings.toml";
        g_mod_controller_mode_override = -1;
        g_turbo_loads_enabled = 0;
    }

    // The hand-off with the window's double; what it wrote to stderr.
    LauncherHandoffAnswer open_launcher(std::string *err = nullptr) {
        LauncherHandoffAnswer answer = LAUNCHER_HANDOFF_AS_READ;
        const std::string log = bctest::stderr_of([&] { answer = launcher_handoff_run(values); });
        if (err) *err = log;
        return answer;
    }

    std::string read(const std::string &rel) const {
        std::ifstream in(at(rel), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    StartupValues values;

private:
    std::string argv0_;
    char *argv_[2] = {};
};
