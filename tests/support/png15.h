// A PNG picture read back into the console's 15-bit colour (each 8-bit
// channel's top five bits), for tests of the pictures the runner writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <stb_image.h>

struct Png15 {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;  // row-major, bits 0-4 red, 5-9 green, 10-14 blue

    bool load(const std::string &path) {
        int channels = 0;
        unsigned char *rgb = stbi_load(path.c_str(), &width, &height, &channels, 3);
        if (!rgb) return false;
        pixels.resize(size_t(width) * height);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint16_t((rgb[3 * i] >> 3) | (rgb[3 * i + 1] >> 3) << 5 | (rgb[3 * i + 2] >> 3) << 10);
        stbi_image_free(rgb);
        return true;
    }
    uint16_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
