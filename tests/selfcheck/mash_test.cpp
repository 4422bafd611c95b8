// The mash words: the first frames of seed 12648430 at rate 75 against a
// generator written here from the rules (xorshift 13/17/5 with 0 becoming
// 0xA5A5A5A5; a release with a hold of 0..2 frames, or one table button
// and up to two more, Start one draw in 12.5, held 1..3 frames), the word
// fixed within a frame boundary, rate 100 always pressing, the edges
// counted, and no word while mash is off.
#include "selfcheck_world.h"

namespace sc {
namespace {

struct Generator {
    uint32_t x;
    uint32_t rate;
    uint16_t word = 0xFFFF;
    uint32_t hold = 0;

    uint32_t draw() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (x == 0) x = 0xA5A5A5A5u;
        return x;
    }

    // The word of the next frame boundary.
    uint16_t next() {
        static const uint16_t table[12] = {0x0010, 0x0040, 0x0080, 0x0020, 0x1000, 0x2000,
                                           0x4000, 0x8000, 0x0400, 0x0800, 0x0100, 0x0200};
        if (hold) {
            --hold;
            return word;
        }
        if (draw() % 100 >= rate) {
            word = 0xFFFF;
            hold = draw() % 3;
            return word;
        }
        const uint32_t extra = draw() % 3;
        uint32_t pressed = table[draw() % 12];
        for (uint32_t i = 0; i < extra; ++i) pressed |= table[draw() % 12];
        if (draw() % 100 < 8) pressed |= 0x0008;
        word = uint16_t(~pressed & 0xFFFF);
        hold = draw() % 3 + 1;
        return word;
    }
};

using MashTest = SelfCheckWorld;

// The words of n frame boundaries, asked for twice in each.
std::vector<uint16_t> frame_words(int n) {
    std::vector<uint16_t> words;
    for (int i = 0; i < n; ++i) {
        uint16_t first = 0, again = 0;
        EXPECT_EQ(psx_selfcheck_mash_override(&first), 1);
        EXPECT_EQ(psx_selfcheck_mash_override(&again), 1);
        EXPECT_EQ(first, again) << "frame " << i << ": the word changed within one boundary";
        words.push_back(first);
        psx_selfcheck_finish_frame(0);
    }
    return words;
}

int changes(const std::vector<uint16_t> &words) {
    int n = 0;
    uint16_t previous = 0xFFFF;
    for (uint16_t w : words) {
        n += w != previous;
        previous = w;
    }
    return n;
}

TEST_F(MashTest, TheFirstSixtyWordsFollowTheRules) {
    init({{"PSX_RB_SELFCHECK_MASH", "1"}});
    const std::vector<uint16_t> words = frame_words(60);
    Generator g{12648430u, 75};
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i], g.next()) << "frame " << i;
    EXPECT_GT(changes(words), 10) << "the words change";
    EXPECT_EQ(view().mash_edges, uint32_t(changes(words)));
    int released = 0;
    for (uint16_t w : words) released += w == 0xFFFF;
    EXPECT_GT(released, 0);
    EXPECT_LT(released, 60);
}

TEST_F(MashTest, OtherSeedsAndRates) {
    const struct {
        const char *seed, *rate;
        uint32_t x, r;
    } rows[] = {{"1", "50", 1, 50}, {"4294967296", "1", 0xFFFFFFFFu, 1}, {"99", "100", 99, 100}};
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string("seed ") + row.seed + ", rate " + row.rate);
        psx_selfcheck_reset_for_tests();
        init({{"PSX_RB_SELFCHECK_MASH", "1"}, {"PSX_RB_SELFCHECK_MASH_SEED", row.seed},
              {"PSX_RB_SELFCHECK_MASH_RATE", row.rate}});
        const std::vector<uint16_t> words = frame_words(200);
        Generator g{row.x, row.r};
        for (size_t i = 0; i < words.size(); ++i) ASSERT_EQ(words[i], g.next()) << "frame " << i;
        EXPECT_EQ(view().mash_edges, uint32_t(changes(words)));
    }
}

TEST_F(MashTest, RateOneHundredAlwaysPresses) {
    init({{"PSX_RB_SELFCHECK_MASH", "1"}, {"PSX_RB_SELFCHECK_MASH_RATE", "100"}});
    const std::vector<uint16_t> words = frame_words(500);
    for (size_t i = 0; i < words.size(); ++i) ASSERT_NE(words[i], 0xFFFF) << "frame " << i;
    EXPECT_EQ(view().mash_edges, uint32_t(changes(words)));
}

TEST_F(MashTest, NoWordWithoutMashOrWhileOffOrReplaying) {
    uint16_t word = 0x1234;
    EXPECT_EQ(psx_selfcheck_mash_override(&word), 0) << "off";
    init();
    EXPECT_EQ(psx_selfcheck_mash_override(&word), 0) << "mash off";
    EXPECT_EQ(word, 0x1234);
    psx_selfcheck_reset_for_tests();
    init({{"PSX_RB_SELFCHECK_MASH", "1"}});
    ASSERT_TRUE(open_window());
    EXPECT_EQ(psx_selfcheck_mash_override(&word), 1) << "waiting for the snapshot";
    poll();
    EXPECT_EQ(psx_selfcheck_mash_override(&word), 1) << "recording";
    frames(8);
    ASSERT_EQ(view().phase, SELFCHECK_LOAD_PENDING);
    EXPECT_EQ(psx_selfcheck_mash_override(&word), 0) << "the replays take the recording";
}

}  // namespace
}  // namespace sc
