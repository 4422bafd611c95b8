// BPS over the patches tests/rom-patch/bps_cases.py writes from the
// published format (PSX_BPS_CASES), damaged sources and patches, format
// detection and the routing of rom_patch_apply.
#include <gtest/gtest.h>

#include "ips_cases.h"
#include "tests/rom-patch/engine_support.h"

namespace {

using namespace rptest;

// A case is a set of files sharing one name: .src is the source, .bps the patch and .tgt the
// expected result.
std::string case_file(const std::string &name, const char *ext) {
    return std::string(PSX_BPS_CASES) + "/" + name + ext;
}

// A file that cannot be opened reads as empty, so a missing source looks just like a deliberately
// empty one.
std::vector<uint8_t> case_source(const std::string &name) { return bytes_of(read_file(case_file(name, ".src"))); }
std::string case_patch(const std::string &name) { return read_file(case_file(name, ".bps")); }

// Each name must match a case that has all three files.
const char *const kApplying[] = {"source_read",        "target_read", "source_copy_back",
                                 "target_copy_repeat", "mixed",       "empty_target",
                                 "empty_source"};

TEST(BpsApply, EncodersPatchesGiveItsTargetsByteForByte) {
    for (const char *name : kApplying) {
        SCOPED_TRACE(name);
        const std::string patch = case_patch(name);
        ASSERT_FALSE(patch.empty());
        const std::vector<uint8_t> target = bytes_of(read_file(case_file(name, ".tgt")));
        for (Applier f : {bps_apply, rom_patch_apply}) {
            // For "empty_source" the vector overload of apply passes a null pointer with length 0,
            // so this also covers a null source that is valid.
            const Result r = apply(f, case_source(name), patch);
            ASSERT_TRUE(r.ok);
            EXPECT_FALSE(r.untouched);
            EXPECT_EQ(r.image, target);
        }
    }
}

TEST(BpsApply, TargetCopyWithStepZeroRepeatsTheOneWrittenByte) {
    const Result r = apply(bps_apply, case_source("target_copy_repeat"), case_patch("target_copy_repeat"));
    ASSERT_TRUE(r.ok);
    // The copy starts with one byte written and goes on to read bytes that it has itself just
    // produced. It must therefore run byte by byte; a block copy would read output not yet filled
    // in.
    EXPECT_EQ(r.image, std::vector<uint8_t>(32, 'Z'));
}

TEST(BpsApply, EmptyTargetGivesALengthZeroResult) {
    // Calls bps_apply directly, since apply() keeps only the bytes and an empty image would not
    // show what became of the pointer.
    uint8_t *out = sentinel_data();
    uint64_t size = kSentinelSize;
    const std::vector<uint8_t> source = case_source("empty_target");
    const std::string patch = case_patch("empty_target");
    ASSERT_EQ(bps_apply(source.data(), source.size(), reinterpret_cast<const uint8_t *>(patch.data()), patch.size(),
                        &out, &size),
              1);
    EXPECT_EQ(size, 0u);
    // Success has to replace the pointer even when there are no bytes to return; the caller then
    // frees it as usual.
    EXPECT_NE(out, sentinel_data());
    std::free(out);
}

TEST(BpsApply, SourceOfTheWrongSizeOrCrcIsRefused) {
    const std::string patch = case_patch("mixed");
    std::vector<uint8_t> source = case_source("mixed");
    // One byte too few, one too many, and one flipped bit at the right length. Only the source's
    // CRC can reveal the last.
    std::vector<uint8_t> shorter(source.begin(), source.end() - 1);
    std::vector<uint8_t> longer = source;
    longer.push_back(0);
    std::vector<uint8_t> changed = source;
    changed[20] ^= 0x40;
    for (const auto *s : {&shorter, &longer, &changed}) {
        for (Applier f : {bps_apply, rom_patch_apply}) {
            const Result r = apply(f, *s, patch);
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.untouched);
        }
    }
    // A null source with a length of 64 must be refused, not read.
    EXPECT_FALSE(apply(bps_apply, nullptr, 64, patch).ok);
}

TEST(BpsApply, OneDamagedByteAnywhereFailsThePatch) {
    const std::vector<uint8_t> source = case_source("mixed");
    const std::string patch = case_patch("mixed");
    for (size_t at = 0; at < patch.size(); ++at) {
        // 0x01 changes the lowest bit and 0x80 the top one, which marks the last byte of a BPS
        // number. Over all positions this reaches the header, the body and the footer's checksums.
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80)}) {
            std::string damaged = patch;
            damaged[at] = char(damaged[at] ^ flip);
            // Goes to bps_apply directly, because damage in the first four bytes would make
            // rom_patch_apply treat the patch as IPS.
            const Result r = apply(bps_apply, source, damaged);
            EXPECT_FALSE(r.ok) << "byte " << at;
            EXPECT_TRUE(r.untouched) << "byte " << at;
        }
    }
}

// Patches whose CRC-32s are all right but whose body is not.
TEST(BpsApply, MalformedBodiesAreRefused) {
    for (const char *name : {"number_11_bytes", "number_into_footer", "action_too_long", "source_cursor_negative",
                             "target_copy_first", "bytes_after_actions", "wrong_target_crc"}) {
        SCOPED_TRACE(name);
        const std::string patch = case_patch(name);
        // An unreadable case file would give an empty patch, which is refused as well, and the
        // test would pass without trying the malformed body.
        ASSERT_FALSE(patch.empty());
        const Result r = apply(bps_apply, case_source(name), patch);
        EXPECT_FALSE(r.ok);
        // Some of these faults show only after part of the target is built, so the out-parameters
        // may be set only once everything has been checked.
        EXPECT_TRUE(r.untouched);
    }
}

TEST(BpsApply, ShortOrForeignPatchesAreRefused) {
    const std::vector<uint8_t> source = case_source("source_read");
    const std::string patch = case_patch("source_read");
    // The smallest BPS patch has 19 bytes: 4 of mark, three one-byte numbers and 12 of checksums.
    // 18 is one short.
    EXPECT_FALSE(apply(bps_apply, source, patch.substr(0, 18)).ok);
    EXPECT_FALSE(apply(bps_apply, source, "BPS2" + patch.substr(4)).ok);
    // A well-formed IPS patch without records; bps_apply does not fall back to IPS.
    EXPECT_FALSE(apply(bps_apply, source, ips_cases::b("PATCH" "EOF")).ok);
}

TEST(IpsDetectFormat, TableOverShortAndFiveByteInputs) {
    // "BPS1" is recognised from four bytes, while the IPS marks need all five, so "PATC" is no
    // format. Bytes after the mark do not matter, but letter case does.
    struct Row {
        std::string bytes;
        int format;
    } rows[] = {
        {"", IPS_FORMAT_NONE},        {"PAT", IPS_FORMAT_NONE},      {"BPS", IPS_FORMAT_NONE},
        {"BPS1", IPS_FORMAT_BPS},     {"PATC", IPS_FORMAT_NONE},     {"IPS3", IPS_FORMAT_NONE},
        {"PATCH", IPS_FORMAT_IPS},    {"IPS32", IPS_FORMAT_IPS32},   {"BPS1x", IPS_FORMAT_BPS},
        {"PATCX", IPS_FORMAT_NONE},   {"ips32", IPS_FORMAT_NONE},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(ips_detect_format(reinterpret_cast<const uint8_t *>(row.bytes.data()), row.bytes.size()),
                  row.format);
    }
    // A null pointer gives no format even when the length claims enough bytes for a mark.
    EXPECT_EQ(ips_detect_format(nullptr, 5), IPS_FORMAT_NONE);
}

TEST(RomPatchApply, SendsBps1ToBpsAndTheRestToIps) {
    // An IPS patch through rom_patch_apply gives what ips_apply gives.
    const std::vector<uint8_t> source = ips_cases::source();
    // Comparing all three fields makes refusals count too: a case that ips_apply rejects must be
    // rejected the same way when routed.
    for (const ips_cases::Case &c : ips_cases::table()) {
        SCOPED_TRACE(c.name);
        const Result direct = apply(ips_apply, source, c.patch);
        const Result routed = apply(rom_patch_apply, source, c.patch);
        EXPECT_EQ(routed.ok, direct.ok);
        EXPECT_EQ(routed.untouched, direct.untouched);
        EXPECT_EQ(routed.image, direct.image);
    }
    // A "BPS1" patch is never read as IPS, and four bytes of it are refused.
    EXPECT_FALSE(apply(rom_patch_apply, source, "BPS1").ok);
    // Three bytes are too few for the BPS mark, so this goes the IPS way and is refused there.
    EXPECT_FALSE(apply(rom_patch_apply, source, "BPS").ok);
    EXPECT_TRUE(apply(rom_patch_apply, case_source("mixed"), case_patch("mixed")).ok);
    // The same patch that was just accepted when routed fails here: the choice of format is made
    // in rom_patch_apply, not in ips_apply.
    EXPECT_FALSE(apply(ips_apply, case_source("mixed"), case_patch("mixed")).ok);
}

}  // namespace
