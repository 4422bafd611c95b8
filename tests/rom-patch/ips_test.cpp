// IPS and IPS32 over the hand-made table of ips_cases.h, the empty and the
// null source, the out-parameters after refusals, and an image grown by
// many records.
#include <gtest/gtest.h>

#include "ips_cases.h"
#include "tests/rom-patch/engine_support.h"

namespace {

using namespace rptest;

TEST(IpsApply, EveryTableCaseGivesItsImageOrIsRefusedUntouched) {
    const std::vector<uint8_t> source = ips_cases::source();
    for (const ips_cases::Case &c : ips_cases::table()) {
        SCOPED_TRACE(c.name);
        const Result r = apply(ips_apply, source, c.patch);
        ASSERT_EQ(r.ok, c.applies);
        if (!c.applies) {
            EXPECT_TRUE(r.untouched);
            continue;
        }
        EXPECT_EQ(r.image, ips_cases::expected(c));
        EXPECT_GE(r.image.size(), source.size());
    }
}

TEST(IpsApply, GapsBeforeARecordPastTheEndReadZero) {
    const std::vector<uint8_t> source = ips_cases::source();
    for (const ips_cases::Case &c : ips_cases::table()) {
        if (std::string(c.name) != "record_past_end") continue;
        const Result r = apply(ips_apply, source, c.patch);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.image.size(), 104u);
        for (size_t i = 64; i < 100; ++i) EXPECT_EQ(r.image[i], 0) << i;
        EXPECT_EQ(std::vector<uint8_t>(r.image.begin(), r.image.begin() + 64), source);
    }
}

TEST(IpsApply, NullSourceOfSizeZeroIsEmptyAndOfSizeOneIsRefused) {
    const std::string eof = ips_cases::b("PATCH" "EOF");
    Result r = apply(ips_apply, nullptr, 0, eof);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.untouched);
    EXPECT_TRUE(r.image.empty());

    r = apply(ips_apply, nullptr, 0, ips_cases::b("PATCH" "\x00\x00\x02" "\x00\x02" "hi" "EOF"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image, bytes_of(ips_cases::b("\x00\x00" "hi")));

    r = apply(ips_apply, nullptr, 1, eof);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.untouched);
}

TEST(IpsApply, MissingOutParametersOrPatchAreRefused) {
    const std::vector<uint8_t> source = ips_cases::source();
    const std::string eof = ips_cases::b("PATCH" "EOF");
    const auto *p = reinterpret_cast<const uint8_t *>(eof.data());
    uint8_t *out = sentinel_data();
    uint64_t size = kSentinelSize;
    EXPECT_EQ(ips_apply(source.data(), source.size(), p, eof.size(), nullptr, &size), 0);
    EXPECT_EQ(ips_apply(source.data(), source.size(), p, eof.size(), &out, nullptr), 0);
    EXPECT_EQ(ips_apply(source.data(), source.size(), nullptr, eof.size(), &out, &size), 0);
    EXPECT_EQ(out, sentinel_data());
    EXPECT_EQ(size, kSentinelSize);
}

// Three thousand records, each past the last, from an empty source: the
// image doubles its way up and keeps every record.
TEST(IpsApply, ManyRecordsExtendingTheImageKeepEveryByte) {
    std::string patch = "PATCH";
    std::vector<uint8_t> want;
    for (uint32_t i = 0; i < 3000; ++i) {
        const uint32_t offset = i * 40 + 7;
        patch += char(offset >> 16);
        patch += char(offset >> 8);
        patch += char(offset);
        patch += ips_cases::b("\x00\x02");
        patch += char(i);
        patch += char(i >> 8);
        want.resize(offset + 2, 0);
        want[offset] = uint8_t(i);
        want[offset + 1] = uint8_t(i >> 8);
    }
    patch += "EOF";
    const Result r = apply(ips_apply, nullptr, 0, patch);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image, want);
}

}  // namespace

namespace {

using namespace rptest;

// The image limit (512 MiB unless set): an image past it is refused like a
// failed allocation, one at it still applies.
TEST(RomPatchLimitImage, ImagesPastTheLimitAreRefused) {
    struct Reset {
        ~Reset() { rom_patch_limit_image(ROM_PATCH_IMAGE_LIMIT); }
    } reset;
    // By default: a 13-byte record asking for 4 GiB is refused without the
    // allocation.
    Result r0 = apply(ips_apply, nullptr, 0, ips_cases::b("IPS32" "\xFF\xFF\xFF\xF0" "\x00\x01" "x" "EEOF"));
    EXPECT_FALSE(r0.ok);
    EXPECT_TRUE(r0.untouched);
    rom_patch_limit_image(1 << 20);
    // IPS32 asking for 4 GiB with a 13-byte record.
    Result r = apply(ips_apply, nullptr, 0, ips_cases::b("IPS32" "\xFF\xFF\xFF\xF0" "\x00\x01" "x" "EEOF"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.untouched);
    // Exactly the limit: a record ending at 1 MiB.
    r = apply(ips_apply, nullptr, 0, ips_cases::b("IPS32" "\x00\x0F\xFF\xFF" "\x00\x01" "x" "EEOF"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.size(), size_t(1) << 20);
    EXPECT_EQ(r.image.back(), 'x');
    // A source past the limit is refused before any record.
    const std::vector<uint8_t> big((1 << 20) + 1, 7);
    EXPECT_FALSE(apply(ips_apply, big, ips_cases::b("PATCH" "EOF")).ok);
}

}  // namespace
