// The replay test of a fuzz target (tests/CMakeLists.txt, psx_fuzz): feeds
// LLVMFuzzerTestOneInput every seed of PSX_FUZZ_SEEDS and every input the
// long fuzz runs kept in PSX_FUZZ_FINDS (when that is another folder), then
// truncations and byte flips of each seed drawn from a generator seeded by
// its name, so a run is the same every time and the sanitizer build covers
// the target without libFuzzer. The finds, named by their SHA-1 as
// libFuzzer's merge names them, are mutations already and are fed as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fs = std::filesystem;

namespace {

constexpr int kTruncations = 12;
constexpr int kFlipVariants = 40;

void add_files(const fs::path &dir, std::vector<fs::path> &files) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().filename().string()[0] != '.') files.push_back(it->path());
}

// The seeds, then the finds, each in name order.
std::vector<fs::path> seed_files() {
    std::vector<fs::path> seeds, finds;
    add_files(PSX_FUZZ_SEEDS, seeds);
    std::error_code ec;
    if (!fs::equivalent(PSX_FUZZ_SEEDS, PSX_FUZZ_FINDS, ec)) add_files(PSX_FUZZ_FINDS, finds);
    std::sort(seeds.begin(), seeds.end());
    std::sort(finds.begin(), finds.end());
    seeds.insert(seeds.end(), finds.begin(), finds.end());
    return seeds;
}

bool found_by_fuzzing(const std::string &name) {
    return name.size() == 40 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::vector<uint8_t> read_all(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void feed(const std::vector<uint8_t> &input) {
    // A copy of exactly the input's size, so reading past it is caught.
    std::vector<uint8_t> exact(input);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

// The suite is named after the target (FuzzReplay_<label>_<name>).
TEST(PSX_FUZZ_SUITE, EverySeedWithTruncationsAndByteFlips) {
    const std::vector<fs::path> seeds = seed_files();
    ASSERT_FALSE(seeds.empty()) << "no seeds in " << PSX_FUZZ_SEEDS;
    for (const fs::path &seed : seeds) {
        const std::string name = seed.filename().string();
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = read_all(seed);
        feed(bytes);
        if (found_by_fuzzing(name)) continue;
        std::seed_seq seq(name.begin(), name.end());
        std::mt19937 rng(seq);
        feed({});

        for (int i = 0; i < kTruncations && !bytes.empty(); i++) {
            size_t length = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(rng);
            feed(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(length)));
        }

        // Flips land on the seed's non-zero bytes half the time: in images
        // those are the descriptors and directory records, not the padding.
        std::vector<size_t> busy;
        for (size_t i = 0; i < bytes.size(); i++)
            if (bytes[i] != 0) busy.push_back(i);
        for (int v = 0; v < kFlipVariants && !bytes.empty(); v++) {
            std::vector<uint8_t> flipped = bytes;
            int flips = std::uniform_int_distribution<int>(1, 4)(rng);
            for (int f = 0; f < flips; f++) {
                size_t at;
                if (!busy.empty() && rng() % 2 == 0)
                    at = busy[std::uniform_int_distribution<size_t>(0, busy.size() - 1)(rng)];
                else
                    at = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(rng);
                flipped[at] ^= uint8_t(std::uniform_int_distribution<int>(1, 255)(rng));
            }
            feed(flipped);
        }
    }
}

}  // namespace
