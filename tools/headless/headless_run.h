// The headless runner's machine: the console booted from a BIOS image with
// the software renderer and no window, an optional executable side-loaded at
// the shell entry (or the disc's boot executable registered as the game
// while our BIOS boots it), guest text watched at the dispatcher, and the
// run stopped at a frame count, a cycle count or a text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/ps1_exe_parser.h"
#include "core/psx_tables.h"
#include "tools/headless/headless_options.h"

// Precise geometry from PSX_GEOMETRY_CORRECTION, PSX_PERSPECTIVE_TEXTURING
// and PSX_PGXP_CPU_MODE, applied in that order as the program's start-up
// applies its video settings (each on when set to a text that is neither
// empty nor starting with "0", else off); the tolerance stays the default.
// The machine's boot calls it right after the GPU starts.
void headless_apply_precise_geometry();

// The registered backend translated from this BIOS image, or null.
const PsxBiosBackend *headless_backend_for(const std::vector<uint8_t> &image);

// Runs the machine. Never returns: after writing the outputs the options ask
// for and the summary line, the process exits with 0 when the run reached
// what it asked for (the TTY text or the guest's exit call; the frame or
// cycle limit when it asked for neither), 1 when it did not (a limit came
// first, the guest run ended, a side-loaded EXE was never loaded, a trap
// ended it, an output could not be written), with the reasons after the
// summary (a trap's before it). disc_exe, the disc's boot executable, is
// registered as the game when nothing is side-loaded; its bytes are not
// copied into RAM.
[[noreturn]] void headless_run(const HeadlessOptions &options, const std::string &bios_path,
                               const PsxBiosBackend *backend,
                               const std::optional<Tolvane::PS1Executable> &exe,
                               const std::optional<Tolvane::PS1Executable> &disc_exe = std::nullopt);

// How a run in this process ended (headless_run_here).
struct HeadlessRunEnd {
    bool stopped = false;         // a stop condition or a limit ended it
    const char *limit = nullptr;  // "frames" or "cycles" when a limit did
    bool loaded = false;          // the EXE was loaded (true without one)
    std::string tty;              // everything the guest printed
};

// The same machine, run in this process for tests that set the machine up
// themselves: it returns when a stop condition holds, a limit is reached or
// the guest run ends, writes no output file and no summary, and leaves the
// machine as the run left it. Once per process. disc_exe is registered as
// the game as headless_run registers it.
HeadlessRunEnd headless_run_here(const HeadlessOptions &options, const std::string &bios_path,
                                 const PsxBiosBackend *backend,
                                 const std::optional<Tolvane::PS1Executable> &exe,
                                 const std::optional<Tolvane::PS1Executable> &disc_exe = std::nullopt);
// The CPU registers of that run.
const CPUState &headless_cpu();
