// The headless runner's machine: the console booted from a BIOS image with
// the software renderer and no window, an optional executable side-loaded at
// the shell entry, guest text watched at the dispatcher, and the run stopped
// at a frame count, a cycle count or a text.
#pragma once

#include <optional>
#include <string>

#include "config/ps1_exe_parser.h"
#include "core/psx_tables.h"
#include "tools/headless/headless_options.h"

// Runs the machine. Never returns: the process exits with 0 when the stop
// condition was reached, 1 when the guest run ended before it (or a trap
// ended it), after writing the outputs the options ask for and the summary
// line.
[[noreturn]] void headless_run(const HeadlessOptions &options, const std::string &bios_path,
                               const PsxBiosBackend *backend,
                               const std::optional<Tolvane::PS1Executable> &exe);
