// The boot executable of the disc in the drive, found as our BIOS finds it:
// SYSTEM.CNF in the root, its BOOT line ("cdrom:" in any case, "\" or "/",
// a file in the root or one directory down, an optional ";1"), the PS-X
// EXE it names, which must fit in RAM. Read with a reader of the runner's
// own before the machine starts, so that the runner can register the
// program as game code while the BIOS loads it by DMA.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/ps1_exe_parser.h"

struct HeadlessDiscBoot {
    std::optional<Tolvane::PS1Executable> exe;
    std::string reason;  // without an executable: what is missing, as our BIOS says it
};

HeadlessDiscBoot headless_read_disc_boot(const std::string &disc, uint32_t ram_bytes);

// The path SYSTEM.CNF's BOOT line names, without its leading separators and
// ";" version; empty when it has none.
std::string headless_boot_path(const uint8_t *text, size_t size);
