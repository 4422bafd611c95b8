// Pictures of the machine for the headless runner: the whole VRAM and the
// displayed area, as PNG files.
#pragma once

#include <string>

// The 1024x512 VRAM, 15-bit colour widened to 8 bits a channel. Empty
// error on success.
bool headless_write_vram_png(const std::string &path, std::string &error);

// The area the display registers show, at its own size (24-bit displays
// included), through the screen colour table.
bool headless_write_display_png(const std::string &path, std::string &error);

// The wide surface of the displayed frame buffer (native-wide widescreen),
// its rows of the display, at the surface's width. Fails when no surface
// holds that frame buffer.
bool headless_write_wide_png(const std::string &path, std::string &error);
