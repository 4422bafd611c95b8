// A guest program's headless runner with the program's game.toml handed to
// the runtime (--game-config), every frame gameplay (PSX_WS_FORCE_2D=1),
// until the program exits: its exit status, what it printed, and the
// runner's closing figures.
#pragma once

#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

struct GuestGameRun {
    int status = -1;
    std::string tty, output;
    unsigned long long cycles = 0, interpreted = 0;
};

// The guest's text goes to file tty of dir; extra are further options.
inline GuestGameRun run_guest_game(const std::string &runner, const std::string &exe, const std::string &config,
                                   bool interp, const std::string &extra, const ScratchDir &dir) {
    const ToolRun r = run_tool(runner,
                               "--exe " + shell_word(exe) + "--until-exit --frames 100 " + "--game-config " +
                                   shell_word(config) + (interp ? "--interp " : "") + extra + " --tty " +
                                   shell_word(dir.file("tty")),
                               "PSX_WS_FORCE_2D=1 ");
    GuestGameRun o;
    o.status = r.status;
    o.output = r.output;
    o.tty = dir.read("tty");
    size_t at = r.output.rfind("interpreted: ");
    if (at != std::string::npos) o.interpreted = std::stoull(r.output.substr(at + 13));
    at = r.output.rfind("cycles=");
    if (at != std::string::npos) o.cycles = std::stoull(r.output.substr(at + 7));
    return o;
}
