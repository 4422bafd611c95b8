// The encoded end-to-end frame as the build writes it beside the guest
// program (mdec-frame-encode): the parameters of the quantisation and
// matrix commands and the picture's streams, one per column of macroblocks
// (top to bottom), each padded with 0xFE00 to whole 32-word DMA blocks.
// Read by the end-to-end test and the benchmark.
//
// File layout, little-endian: "MDVF", version 1, the 128 quantisation
// bytes (luma, chroma), the 64 matrix halfwords, columns and rows of
// macroblocks, the words of each column's stream, then all the words.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct MdecFrameFile {
    std::array<uint8_t, 128> quant{};
    std::array<int16_t, 64> matrix{};
    uint32_t columns = 0, rows = 0;
    std::vector<uint32_t> column_words;
    std::vector<uint32_t> words;

    // Halfwords of one column's stream.
    std::vector<uint16_t> column_halfwords(uint32_t column) const {
        uint32_t first = 0;
        for (uint32_t c = 0; c < column; ++c) first += column_words[c];
        std::vector<uint16_t> h;
        for (uint32_t i = 0; i < column_words[column]; ++i) {
            h.push_back(uint16_t(words[first + i]));
            h.push_back(uint16_t(words[first + i] >> 16));
        }
        return h;
    }

    bool save(const std::string &path) const {
        std::vector<uint8_t> b;
        auto put = [&b](uint32_t v) {
            for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        };
        b.insert(b.end(), {'M', 'D', 'V', 'F'});
        put(1);
        b.insert(b.end(), quant.begin(), quant.end());
        for (int16_t v : matrix) {
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(uint16_t(v) >> 8));
        }
        put(columns);
        put(rows);
        for (uint32_t n : column_words) put(n);
        for (uint32_t w : words) put(w);
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
        return bool(f.flush());
    }

    // False when the file cannot be read or is not such a frame.
    bool load(const std::string &path) {
        std::ifstream f(path, std::ios::binary);
        const std::vector<uint8_t> b{std::istreambuf_iterator<char>(f), {}};
        size_t at = 0;
        auto get = [&](uint32_t &v) {
            if (at + 4 > b.size()) return false;
            v = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
            at += 4;
            return true;
        };
        uint32_t version = 0;
        if (b.size() < 8 + 128 + 128 || std::memcmp(b.data(), "MDVF", 4) != 0) return false;
        at = 4;
        if (!get(version) || version != 1) return false;
        std::memcpy(quant.data(), &b[at], 128);
        at += 128;
        for (int16_t &v : matrix) {
            v = int16_t(b[at] | b[at + 1] << 8);
            at += 2;
        }
        if (!get(columns) || !get(rows) || columns > 64 || rows > 64) return false;
        column_words.assign(columns, 0);
        uint64_t total = 0;
        for (uint32_t &n : column_words) {
            if (!get(n)) return false;
            total += n;
        }
        if (b.size() - at != total * 4) return false;
        words.assign(size_t(total), 0);
        for (uint32_t &w : words) get(w);
        return true;
    }
};
