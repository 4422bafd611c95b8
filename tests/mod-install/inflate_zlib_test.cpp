// The DEFLATE decoder over zlib's own raw streams: every level and strategy
// over each sample content decodes to the original.
#include <gtest/gtest.h>

#include "modpkg/mod_inflate.h"
#include "tests/mod-install/install_support.h"
#include "tests/support/zlib_raw.h"

using namespace mod_install;

namespace {

struct Sample {
    const char *name;
    Bytes data;
};

// The list is built at the first call and shared afterwards, so the generators run once. At 100000
// bytes, "random" is longer than the 65535 bytes one stored block can hold, so level 0 needs at
// least two blocks for it.
const std::vector<Sample> &samples() {
    static const std::vector<Sample> list = {
        {"empty", {}},
        {"one byte", {0x5A}},
        {"text", text_bytes(200000)},
        {"random", random_bytes(100000, 3)},
        {"zeros", Bytes(300000, 0)},
        {"mixed 1 MiB", mixed_mib()},
    };
    return list;
}

TEST(ModInflateZlib, EveryLevelAndStrategyDecodesToTheOriginal) {
    // Level 0 emits stored blocks whatever the strategy; the other levels bring in Huffman codes
    // and matches, with Z_FIXED keeping to the fixed code tables.
    const int levels[] = {0, 1, 6, 9};
    const std::pair<int, const char *> strategies[] = {{Z_DEFAULT_STRATEGY, "default"},
                                                       {Z_FILTERED, "filtered"},
                                                       {Z_HUFFMAN_ONLY, "huffman-only"},
                                                       {Z_RLE, "rle"},
                                                       {Z_FIXED, "fixed"}};
    for (const Sample &s : samples())
        for (int level : levels)
            for (const auto &[strategy, strategy_name] : strategies) {
                const Bytes stream = zlib_deflate_raw(s.data, level, strategy);
                // Even empty data needs a final block, so an empty stream means that the
                // compression failed, not the decoder.
                ASSERT_FALSE(stream.empty());
                Bytes out;
                ASSERT_TRUE(TolvaneV4::inflate_deflate(stream.data(), stream.size(), s.data.size(), out))
                    << s.name << " level " << level << " " << strategy_name;
                ASSERT_TRUE(out == s.data) << s.name << " level " << level << " " << strategy_name;
            }
}

TEST(ModInflateZlib, TheExpectedSizeMustBeMetExactly) {
    const Bytes data = text_bytes(5000);
    const Bytes stream = zlib_deflate_raw(data, 9);
    Bytes out;
    EXPECT_TRUE(TolvaneV4::inflate_deflate(stream.data(), stream.size(), data.size(), out));
    // The stream yields 5000 bytes: 4999 is one too few to hold them, and 5001 is never reached.
    // The decoder must neither truncate nor pad.
    EXPECT_FALSE(TolvaneV4::inflate_deflate(stream.data(), stream.size(), data.size() - 1, out));
    EXPECT_FALSE(TolvaneV4::inflate_deflate(stream.data(), stream.size(), data.size() + 1, out));
    // Every cut of the stream runs out of input before the final block ends.
    for (size_t cut = 0; cut < stream.size(); cut += 97)
        EXPECT_FALSE(TolvaneV4::inflate_deflate(stream.data(), cut, data.size(), out)) << cut;
    // Bytes after the final block are ignored.
    Bytes padded = stream;
    padded.insert(padded.end(), {1, 2, 3, 4, 5});
    EXPECT_TRUE(TolvaneV4::inflate_deflate(padded.data(), padded.size(), data.size(), out));
    // The same vector went through the refused calls above, so equality also shows that nothing of
    // theirs stays in the result.
    EXPECT_TRUE(out == data);
}

}  // namespace
