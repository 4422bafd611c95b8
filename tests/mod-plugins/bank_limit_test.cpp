// 256 banks of 1,024 x 512 texels (1 MiB each) fill the 256 MiB that all
// banks may hold together; the 257th, and any bank after it, is refused.
#include <gtest/gtest.h>

#include <vector>

#include "modrt/mod_texture_banks.h"

TEST(TextureBankLimit, TwoHundredFiftySixLargestBanksFillTheLimitExactly) {
    std::vector<uint16_t> texels(1024 * 512, 0x7C1F);
    for (uint32_t i = 1; i <= 256; ++i) {
        texels[0] = static_cast<uint16_t>(i);
        ASSERT_EQ(psx_mod_define_texture_bank(i, 1024, 512, texels.data()), 1) << i;
    }
    EXPECT_EQ(psx_mod_define_texture_bank(257, 1024, 512, texels.data()), 0);
    EXPECT_EQ(psx_mod_define_texture_bank(258, 1, 1, texels.data()), 0);
    uint32_t w = 0, h = 0;
    EXPECT_EQ(mod_texture_bank_pixels(257, &w, &h), nullptr);
    const uint16_t *last = mod_texture_bank_pixels(256, &w, &h);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last[0], 256u);
    EXPECT_EQ(psx_mod_define_texture_bank(256, 1024, 512, texels.data()), 1);  // identical: still accepted
}
