// mdec-frame-encode OUT.c OUT.bin: encodes the end-to-end test's 320 x 240
// frame for the guest program guest/mdec_video. OUT.c holds the data the
// program sends (quantisation tables, IDCT matrix, the column streams),
// OUT.bin the same for the test and the benchmark (tests/mdec/
// mdec_frame_file.h). Luma and chroma use MPEG-1's intra matrix at
// quantiser scale 2, columns of 15 macroblocks top to bottom.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "mdec_encoder.h"
#include "mdec_frame_file.h"

namespace {

constexpr int kQuantScale = 2;
constexpr uint32_t kBlockWords = 32;  // the program's DMA block size

MdecFrameFile encode() {
    const mdec_enc::Picture picture = mdec_enc::test_frame();
    const auto q = mdec_enc::intra_quant();
    MdecFrameFile f;
    std::copy(q.begin(), q.end(), f.quant.begin());
    std::copy(q.begin(), q.end(), f.quant.begin() + 64);
    f.matrix = mdec_enc::idct_matrix();
    f.columns = uint32_t(picture.width / 16);
    f.rows = uint32_t(picture.height / 16);
    const mdec_enc::Quant quant{q.data(), q.data(), kQuantScale};
    for (uint32_t c = 0; c < f.columns; ++c) {
        std::vector<uint16_t> h;
        for (uint32_t r = 0; r < f.rows; ++r) mdec_enc::encode_macroblock(picture, int(c * 16), int(r * 16), quant, h);
        while (h.size() % (2 * kBlockWords)) h.push_back(0xFE00);
        for (size_t i = 0; i < h.size(); i += 2) f.words.push_back(uint32_t(h[i]) | uint32_t(h[i + 1]) << 16);
        f.column_words.push_back(uint32_t(h.size() / 2));
    }
    return f;
}

void put_words(std::string &c, const char *name, const uint32_t *w, size_t n) {
    c += "const uint32_t " + std::string(name) + "[" + std::to_string(n) + "] = {";
    for (size_t i = 0; i < n; ++i) {
        char word[32];
        std::snprintf(word, sizeof word, "%s0x%08X,", i % 8 ? " " : "\n    ", w[i]);
        c += word;
    }
    c += "\n};\n";
}

std::string c_source(const MdecFrameFile &f) {
    std::string c =
        "/* Written by mdec-frame-encode: the MDEC parameters of one encoded\n"
        " * 320 x 240 frame (quantisation tables, IDCT matrix, the streams of\n"
        " * its columns of macroblocks). */\n"
        "#include <stdint.h>\n\n";
    uint32_t quant[32], matrix[32];
    for (int i = 0; i < 32; ++i) {
        quant[i] = uint32_t(f.quant[4 * i]) | uint32_t(f.quant[4 * i + 1]) << 8 | uint32_t(f.quant[4 * i + 2]) << 16 |
                   uint32_t(f.quant[4 * i + 3]) << 24;
        matrix[i] = uint32_t(uint16_t(f.matrix[2 * i])) | uint32_t(uint16_t(f.matrix[2 * i + 1])) << 16;
    }
    put_words(c, "mdec_video_quant", quant, 32);
    put_words(c, "mdec_video_matrix", matrix, 32);
    put_words(c, "mdec_video_column_words", f.column_words.data(), f.column_words.size());
    put_words(c, "mdec_video_stream", f.words.data(), f.words.size());
    return c;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mdec-frame-encode OUT.c OUT.bin\n");
        return 2;
    }
    const MdecFrameFile f = encode();
    std::ofstream c(argv[1], std::ios::trunc);
    c << c_source(f);
    if (!c.flush()) {
        std::fprintf(stderr, "mdec-frame-encode: cannot write %s\n", argv[1]);
        return 1;
    }
    if (!f.save(argv[2])) {
        std::fprintf(stderr, "mdec-frame-encode: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
