// Turning a BIOS file name into an existing file: the model token of a
// name and the lookup by it beside the name and in a "bios" folder. Plain
// file-system work with no other part of the runtime, shared by the BIOS
// choice and the BIOS profile reader of the configuration files.
#ifndef PSX_CDROM_BIOS_ROM_PATH_H
#define PSX_CDROM_BIOS_ROM_PATH_H

#include <filesystem>
#include <string>
#include <system_error>

namespace TolvaneV4 {

// The model token of a file name: its stem, only the part after the last
// "-" when it has one, upper-cased (ASCII): scph-1001.bin gives 1001,
// SCPH1001.BIN gives SCPH1001.
std::string bios_model_token(const std::filesystem::path &path);

// The path unchanged (error cleared) when it has a root directory, else
// its absolute form against the current folder; a failure (an empty path,
// an unreadable current folder) is reported through error, never thrown.
std::filesystem::path host_absolute(const std::filesystem::path &path, std::error_code &error);

// An existing BIOS file for the path: the path itself when it names a file,
// else the first .bin or .rom file (extension in any case) of the same
// model token in its folder, then in the "bios" folder inside it; the path
// unchanged when none matches. File system errors count as not found.
std::filesystem::path resolve_bios_rom(const std::filesystem::path &path);

}  // namespace TolvaneV4

#endif
