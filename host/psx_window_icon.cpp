// The program's icon (see psx_window_icon.h).
#include "host/psx_window_icon.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_surface.h>
#include <SDL3/SDL_video.h>
#include <stb_image.h>

namespace fs = std::filesystem;

namespace {

// Looks for the icon under one base folder, then takes it from file bytes to decoded pixels to an
// SDL surface to the window, and stops at the first step that fails. The first request for the
// path fixes the answer for the process, so the search runs once.
constexpr const char *kIconName = "tolvane.png";

// The absolute form's parent folder, empty when it cannot be made.
fs::path absolute_parent(const char *path) {
    std::error_code ec;
    // In the folder /opt/app the name "game" becomes /opt/app/game, whose parent is /opt/app. The
    // error code form reports a failure without throwing.
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? fs::path() : absolute.parent_path();
}

fs::path search_base(const char *argv0) {
    const char *appimage = std::getenv("APPIMAGE");
    if (appimage && *appimage) {
        fs::path base = absolute_parent(appimage);
        if (!base.empty()) return base;
    }
    if (argv0 && *argv0) {
        fs::path base = absolute_parent(argv0);
        if (!base.empty()) return base;
    }
    if (const char *sdl_base = SDL_GetBasePath()) return fs::path(sdl_base);
    return fs::path(".");
}

bool regular_file(const fs::path &path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The whole file, empty when it cannot be read or is empty.
std::vector<unsigned char> read_whole(const char *path) {
    std::vector<unsigned char> bytes;
    FILE *file = std::fopen(path, "rb");
    if (!file) return bytes;
    // Stays -1 when the seek fails, so the size test below rejects it just as it rejects ftell's
    // own -1.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    // The upper bound keeps the size within the int that stb_image takes.
    if (size > 0 && size <= 0x7FFFFFFFL && std::fseek(file, 0, SEEK_SET) == 0) {
        bytes.resize(size_t(size));
        // A short read empties the result, so a partial file is not decoded.
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    }
    std::fclose(file);
    return bytes;
}

}  // namespace

fs::path find_icon_png(const char *argv0) {
    const fs::path base = search_base(argv0);
    const fs::path candidates[] = {base / "assets" / kIconName, base / kIconName, base / ".." / "assets" / kIconName};
    for (const fs::path &candidate : candidates)
        if (regular_file(candidate)) return candidate;
    return {};
}

const char *psx_window_icon_path(const char *argv0) {
    static const std::string s_path = find_icon_png(argv0).string();
    return s_path.c_str();
}

void psx_apply_window_icon(SDL_Window *window, const char *argv0) {
    if (!window) return;
    const char *path = psx_window_icon_path(argv0);
    if (!*path) return;
    const std::vector<unsigned char> bytes = read_whole(path);
    if (bytes.empty()) return;
    int width = 0, height = 0, channels = 0;
    // The 4 forces four channels whatever the file holds, which makes a row width * 4 bytes.
    stbi_uc *pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) return;
    if (width > 0 && height > 0) {
        // The surface borrows the pixels without copying them, so they are freed after it is
        // destroyed.
        SDL_Surface *surface = SDL_CreateSurfaceFrom(width, height, SDL_PIXELFORMAT_RGBA32, pixels, width * 4);
        if (surface) {
            SDL_SetWindowIcon(window, surface);
            SDL_DestroySurface(surface);
        }
    }
    stbi_image_free(pixels);
}
