// Finding BIOS images: path helpers.
#include "cdrom/bios_find.h"

namespace TolvaneV4 {

std::filesystem::path host_absolute(const std::filesystem::path &path, std::error_code &error) {
    if (path.has_root_directory()) {
        error.clear();
        return path;
    }
    return std::filesystem::absolute(path, error);
}

}  // namespace TolvaneV4
