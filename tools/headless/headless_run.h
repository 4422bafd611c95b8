// The headless runner's machine: the console booted from a BIOS image with
// the software renderer and no window, an optional executable side-loaded at
// the shell entry (or the disc's boot executable registered as the game
// while our BIOS boots it), guest text watched at the dispatcher, and the
// run stopped at a frame count, a cycle count or a text.
#pragma once

#include <optional>
#include <string>

#include "config/ps1_exe_parser.h"
#include "core/psx_tables.h"
#include "tools/headless/headless_options.h"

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
                               const std::optional<Tolvane::PS1Executable> &disc_exe);
