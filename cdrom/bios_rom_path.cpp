// BIOS file names and the lookup by model token (see bios_rom_path.h).
#include "cdrom/bios_rom_path.h"

namespace fs = std::filesystem;

namespace {

bool path_exists(const fs::path &p) {
    std::error_code ec;
    return fs::exists(fs::status(p, ec));
}

bool is_regular(const fs::path &p) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(p, ec));
}

bool is_folder(const fs::path &p) {
    std::error_code ec;
    return fs::is_directory(fs::status(p, ec));
}

std::string ascii_lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

std::string ascii_upper(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// The first regular .bin or .rom file of the folder, in listing order,
// whose model token is `token`; empty when none (an empty token matches
// nothing; a listing error ends the walk).
fs::path find_by_token(const fs::path &folder, const std::string &token) {
    if (token.empty()) return {};
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path &p = it->path();
        const std::string ext = ascii_lower(p.extension().string());
        if ((ext == ".bin" || ext == ".rom") && is_regular(p) && TolvaneV4::bios_model_token(p) == token) return p;
    }
    return {};
}

}  // namespace

namespace TolvaneV4 {

std::string bios_model_token(const fs::path &path) {
    std::string stem = path.stem().string();
    const size_t dash = stem.rfind('-');
    if (dash != std::string::npos) stem.erase(0, dash + 1);
    return ascii_upper(stem);
}

fs::path host_absolute(const fs::path &path, std::error_code &error) {
    if (path.has_root_directory()) {
        error.clear();
        return path;
    }
    return fs::absolute(path, error);
}

fs::path resolve_bios_rom(const fs::path &path) {
    if (path.empty()) return path;
    if (path_exists(path) && !is_folder(path)) return path;
    const std::string token = bios_model_token(path);
    const fs::path parent = path.parent_path();
    if (!parent.empty() && is_folder(parent)) {
        fs::path found = find_by_token(parent, token);
        if (!found.empty()) return found;
    }
    fs::path found = find_by_token(parent.empty() ? fs::path("bios") : parent / "bios", token);
    return found.empty() ? path : found;
}

}  // namespace TolvaneV4
