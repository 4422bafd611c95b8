// Finding BIOS images for the start-up and the launcher: the path helpers
// their lookups share.
#ifndef PSX_CDROM_BIOS_FIND_H
#define PSX_CDROM_BIOS_FIND_H

#include <filesystem>
#include <system_error>

namespace TolvaneV4 {

// The path unchanged (error cleared) when it has a root directory, else
// its absolute form against the current folder; a failure (an empty path,
// an unreadable current folder) is reported through error, never thrown.
std::filesystem::path host_absolute(const std::filesystem::path &path, std::error_code &error);

}  // namespace TolvaneV4

#endif
