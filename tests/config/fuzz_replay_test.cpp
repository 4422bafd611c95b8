// The game.toml fuzz target's entry point fed every seed (the fixtures) and,
// for each, seeded truncations and byte flips, so the ordinary and the
// sanitizer builds run what the fuzzer runs. The target aborts on a bad
// record; here every input must simply come back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<std::vector<uint8_t>> seeds() {
    std::vector<std::vector<uint8_t>> out;
    for (const auto &e : std::filesystem::recursive_directory_iterator(PSX_CONFIG_FIXTURES)) {
        if (e.path().filename() != "game.toml") continue;
        std::ifstream in(e.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

void feed(const std::vector<uint8_t> &bytes) { LLVMFuzzerTestOneInput(bytes.data(), bytes.size()); }

TEST(GameTomlFuzzReplay, SeedsTruncationsAndFlips) {
    const std::vector<std::vector<uint8_t>> all = seeds();
    ASSERT_GE(all.size(), 90u);
    std::mt19937 rng(28);
    size_t inputs = 0;
    for (const std::vector<uint8_t> &seed : all) {
        feed(seed);
        inputs++;
        for (int i = 0; i < 12; i++) {
            std::vector<uint8_t> cut(seed.begin(), seed.begin() + (seed.empty() ? 0 : rng() % seed.size()));
            feed(cut);
            std::vector<uint8_t> flipped = seed;
            for (int flips = 1 + int(rng() % 3); flips > 0 && !flipped.empty(); flips--)
                flipped[rng() % flipped.size()] ^= uint8_t(1u << (rng() % 8));
            feed(flipped);
            inputs += 2;
        }
    }
    // Inputs no seed holds: empty, NUL bytes, one deep nesting.
    feed({});
    feed(std::vector<uint8_t>(64, 0));
    for (uint8_t open : {'[', '{'}) {
        std::vector<uint8_t> deep = {'a', '='};
        deep.insert(deep.end(), 100000, open);
        feed(deep);
    }
    SUCCEED() << inputs << " inputs";
}

} // namespace
