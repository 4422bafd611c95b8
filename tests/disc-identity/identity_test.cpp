// Identification of images as files: the boot serial and region from
// SYSTEM.CNF, the expected serial searched in the early disc metadata, the
// two places of the volume descriptor, and the whole-image CRC-32 checked
// against Python's zlib.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "cdrom/disc_identity.h"
#include "cdrom/iso_reader.h"
#include "identity_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using discfix::Bytes;

namespace {

constexpr const char *kNoHeader = "No ISO9660 CD001 header was found at the standard PS1 disc locations.";

TolvaneV4::DiscIdentity identify(const fs::path &path, const std::string &serial = "") {
    return TolvaneV4::identify_disc(path, serial, 0, false, false, nullptr);
}

// ---- SYSTEM.CNF ----

struct CnfCase {
    const char *name;
    std::string cnf;
    std::string expected;
    std::string boot_serial, region;
    bool match;
};
void PrintTo(const CnfCase &c, std::ostream *os) { *os << c.name; }

class SystemCnf : public ::testing::TestWithParam<CnfCase> {};

TEST_P(SystemCnf, GivesTheBootSerialAndRegion) {
    const CnfCase &c = GetParam();
    ScratchDir scratch("disc_cnf");
    ASSERT_TRUE(scratch.ok());
    const fs::path iso = scratch.file("disc.iso");
    ASSERT_TRUE(discfix::write_file(iso, idfix::cnf_volume(24, c.cnf)));

    const TolvaneV4::DiscIdentity id = identify(iso, c.expected);
    EXPECT_TRUE(id.readable);
    EXPECT_TRUE(id.iso9660);
    EXPECT_TRUE(id.toc_readable);
    EXPECT_EQ(id.volume_id, idfix::kVolumeId);
    EXPECT_EQ(id.boot_serial, c.boot_serial);
    EXPECT_EQ(id.region, c.region);
    EXPECT_EQ(id.serial_expected, !c.expected.empty());
    EXPECT_EQ(id.serial_match, c.match);
    EXPECT_EQ(id.error, "");
    EXPECT_TRUE(id.netplay_ok);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SystemCnf,
    ::testing::Values(
        CnfCase{"retail_line", idfix::boot_line("SLUS_900.01"), "", "SLUS-90001", "NTSC-U", false},
        CnfCase{"folder_boot_file", "BOOT = cdrom:\\MAIN\\PSX.EXE;1\r\n", "", "", "", false},
        // Without a boot serial the region is the expected serial's.
        CnfCase{"folder_boot_file_region_from_expected", "BOOT = cdrom:\\MAIN\\PSX.EXE;1\r\n", "SLES-90003", "",
                "PAL", false},
        CnfCase{"scpm_is_ntsc_j", idfix::boot_line("SCPM_900.04"), "", "SCPM-90004", "NTSC-J", false},
        CnfCase{"slka_has_no_region", idfix::boot_line("SLKA_900.05"), "", "SLKA-90005", "", false},
        CnfCase{"expected_in_lower_case", idfix::boot_line("SCES_900.06"), "sces-90006", "SCES-90006", "PAL", true},
        // The boot serial's region wins over the expected one's.
        CnfCase{"expected_of_another_game", idfix::boot_line("SCES_900.06"), "SLUS-90001", "SCES-90006", "PAL",
                false},
        CnfCase{"no_system_cnf", "", "", "", "", false}),
    [](const ::testing::TestParamInfo<CnfCase> &i) { return std::string(i.param.name); });

// ---- the expected serial in the early disc metadata ----

struct SearchCase {
    const char *name;
    std::string on_disc;   // the text of a file in the root, after a root record of that name
    std::string expected;
    bool match;
};
void PrintTo(const SearchCase &c, std::ostream *os) { *os << c.name; }

class SerialSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SerialSearch, FindsTheSerialOrItsBootFileName) {
    const SearchCase &c = GetParam();
    ScratchDir scratch("disc_search");
    ASSERT_TRUE(scratch.ok());
    // No SYSTEM.CNF: no boot serial, so only the bytes count.
    discfix::Volume v(24);
    v.descriptor(idfix::kVolumeId, 18, discfix::kCooked);
    v.directory(18, discfix::kCooked, 18, {{"README.TXT;1", 22, uint32_t(c.on_disc.size()), false}});
    v.file(22, Bytes(c.on_disc.begin(), c.on_disc.end()));
    const fs::path iso = scratch.file("disc.iso");
    ASSERT_TRUE(discfix::write_file(iso, v.bytes()));

    const TolvaneV4::DiscIdentity id = identify(iso, c.expected);
    EXPECT_EQ(id.boot_serial, "");
    EXPECT_TRUE(id.serial_expected);
    EXPECT_EQ(id.serial_match, c.match);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SerialSearch,
    ::testing::Values(SearchCase{"boot_file_form", "run SLUS_900.09 first", "SLUS-90009", true},
                      SearchCase{"boot_file_form_for_lower_case", "run SLUS_900.09 first", "slus-90009", true},
                      SearchCase{"serial_form", "game ID SLUS-90009", "slus-90009", true},
                      SearchCase{"case_counts_on_the_disc", "run slus_900.09 first", "SLUS-90009", false},
                      SearchCase{"another_serial", "run SLUS_900.09 first", "SLUS-90010", false},
                      // Not of the four-dash-five form: only the text itself.
                      SearchCase{"other_form_as_is", "ID SLUS90009", "slus90009", true},
                      SearchCase{"other_form_no_boot_name", "run SLUS_900.09", "SLUS90009", false}),
    [](const ::testing::TestParamInfo<SearchCase> &i) { return std::string(i.param.name); });

// SYSTEM.CNF sorted after a 17 MiB file: neither form of the serial is in
// the first 16 MiB, the boot serial read through the file system matches.
TEST(SerialSearchBeyondTheScan, MatchesTheBootSerialOfSystemCnf) {
    ScratchDir scratch("disc_far_cnf");
    ASSERT_TRUE(scratch.ok());
    const fs::path tree = scratch.file("tree");
    fs::create_directories(tree);
    ASSERT_TRUE(discfix::write_sparse_pattern_file(tree / "AAAA.DAT", 17u << 20, 2048, 0, 1));
    ASSERT_TRUE(discfix::write_text(tree / "SYSTEM.CNF", idfix::boot_line("SLPS_900.07")));
    discfix::TreeDisc disc;
    std::string error;
    ASSERT_TRUE(idfix::build_disc(PSX_DISC_BUILD, tree, scratch.file("far"), disc, error)) << error;

    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(disc.iso.string())) << reader.LastOpenError();
    PS1::ISOFileEntry cnf;
    ASSERT_TRUE(reader.FindFile("SYSTEM.CNF", cnf));
    ASSERT_GE(uint64_t(cnf.lba) * 2048, uint64_t(16) << 20) << "SYSTEM.CNF lies inside the first 16 MiB";
    const Bytes bytes = discfix::read_file(disc.iso);
    const std::string early(bytes.begin(), bytes.begin() + (16 << 20));
    ASSERT_EQ(early.find("SLPS-90007"), std::string::npos);
    ASSERT_EQ(early.find("SLPS_900.07"), std::string::npos);

    const TolvaneV4::DiscIdentity id = identify(disc.iso, "slps-90007");
    EXPECT_EQ(id.boot_serial, "SLPS-90007");
    EXPECT_EQ(id.region, "NTSC-J");
    EXPECT_TRUE(id.serial_match);
    EXPECT_FALSE(identify(disc.iso, "slps-90008").serial_match);
}

// ---- the volume descriptor's two places ----

// A descriptor block naming `volume_id` (padded with spaces).
Bytes descriptor_block(const std::string &volume_id) {
    Bytes block(2048, 0);
    block[0] = 1;
    std::memcpy(&block[1], "CD001", 5);
    block[6] = 1;
    std::memset(&block[40], ' ', 32);
    std::memcpy(&block[40], volume_id.data(), std::min<size_t>(volume_id.size(), 32));
    return block;
}

void put(Bytes &image, size_t offset, const Bytes &block) {
    std::copy(block.begin(), block.end(), image.begin() + std::ptrdiff_t(offset));
}

struct PlaceCase {
    const char *name;
    Bytes image;
    bool iso9660;
    std::string volume_id;
};
void PrintTo(const PlaceCase &c, std::ostream *os) { *os << c.name; }

// A cooked image of `size` bytes, cut from one whose descriptor at 32,768
// (sector 16) is whole at 34,816 bytes.
Bytes cooked_edge(size_t size) {
    Bytes image(34816, 0);
    put(image, 32768, descriptor_block("EDGE DISC\t"));
    image.resize(size);
    return image;
}

// A raw image whose own descriptor (37,656) is damaged or renamed, with a
// descriptor at the cooked place (32,768, inside raw sector 13).
Bytes raw_with_two(bool damage_raw, bool damage_cooked) {
    Bytes image = discfix::wrap_raw(idfix::cnf_volume(24, idfix::boot_line("SLUS_900.01")));
    put(image, 32768, descriptor_block("COOKED_PLACE"));
    if (damage_raw) image[37656 + 3] = 'X';
    if (damage_cooked) image[32768] = 2;
    return image;
}

class DescriptorPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(DescriptorPlace, IsTestedWhereTheImageIsLongEnough) {
    const PlaceCase &c = GetParam();
    ScratchDir scratch("disc_place");
    ASSERT_TRUE(scratch.ok());
    const fs::path img = scratch.file("disc.img");
    ASSERT_TRUE(discfix::write_file(img, c.image));

    const TolvaneV4::DiscIdentity id = identify(img);
    EXPECT_TRUE(id.readable);
    EXPECT_EQ(id.iso9660, c.iso9660);
    EXPECT_EQ(id.volume_id, c.volume_id);
    EXPECT_EQ(id.error, c.iso9660 ? "" : kNoHeader);
}

INSTANTIATE_TEST_SUITE_P(
    Images, DescriptorPlace,
    ::testing::Values(PlaceCase{"cooked_34816_bytes", cooked_edge(34816), true, "EDGE DISC"},
                      PlaceCase{"cooked_34815_bytes", cooked_edge(34815), false, ""},
                      PlaceCase{"raw_damaged_cooked_good", raw_with_two(true, false), true, "COOKED_PLACE"},
                      PlaceCase{"raw_place_first", raw_with_two(false, false), true, idfix::kVolumeId},
                      PlaceCase{"both_damaged", raw_with_two(true, true), false, ""},
                      PlaceCase{"empty_file", Bytes(), false, ""}),
    [](const ::testing::TestParamInfo<PlaceCase> &i) { return std::string(i.param.name); });

// ---- the whole-image CRC-32 ----

class ImageCrc : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ASSERT_TRUE(idfix::write_two_track_set(scratch.path(), "crc", idfix::boot_line("SLUS_900.01"), set));
        python = idfix::python_crc32(PSX_PYTHON3, set.data_bin);
        ASSERT_GE(python, 0) << "python3 gave no CRC";
    }
    ScratchDir scratch{"disc_crc"};
    idfix::TwoTrackSet set;
    int64_t python = -1;
};

TEST_F(ImageCrc, IsTheDataFilesAsPythonComputesIt) {
    // The data file is 9,408,000 bytes: nine whole 1 MiB blocks and a part.
    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(set.cue, "", 0, false, true, nullptr);
    EXPECT_TRUE(id.crc_computed);
    EXPECT_EQ(int64_t(id.crc32), python);
    EXPECT_FALSE(id.crc_check);
    EXPECT_FALSE(id.crc_match);

    const TolvaneV4::DiscIdentity checked =
        TolvaneV4::identify_disc(set.cue, "", uint32_t(python), true, true, nullptr);
    EXPECT_TRUE(checked.crc_check);
    EXPECT_TRUE(checked.crc_match);
}

TEST_F(ImageCrc, AWrongExpectedCrcIsComputedAndDoesNotMatch) {
    const TolvaneV4::DiscIdentity id =
        TolvaneV4::identify_disc(set.cue, "", uint32_t(python) ^ 1u, true, true, nullptr);
    EXPECT_TRUE(id.crc_computed);
    EXPECT_EQ(int64_t(id.crc32), python);
    EXPECT_FALSE(id.crc_match);
}

TEST_F(ImageCrc, NotAskedForIsNotComputed) {
    // An expected CRC of 0 would equal the untouched field.
    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(set.cue, "", 0, true, false, nullptr);
    EXPECT_TRUE(id.crc_check);
    EXPECT_FALSE(id.crc_computed);
    EXPECT_FALSE(id.crc_match);
    EXPECT_EQ(id.crc32, 0u);
}

TEST_F(ImageCrc, AnImageWithoutFileSystemGetsNone) {
    const fs::path junk = scratch.file("junk.iso");
    ASSERT_TRUE(discfix::write_pattern_file(junk, 64 * 1024));
    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(junk, "", 0, true, true, nullptr);
    EXPECT_FALSE(id.iso9660);
    EXPECT_FALSE(id.crc_computed);
    EXPECT_EQ(id.crc32, 0u);
}

// The data track's file is the one identified: the set chosen by its
// data file is redirected to its sheet, and the flags say so.
TEST_F(ImageCrc, ADataFileChosenIsIdentifiedThroughItsSheet) {
    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(set.data_bin, "", 0, false, true, nullptr);
    EXPECT_TRUE(id.mount_is_cue);
    EXPECT_TRUE(id.redirected_to_cue);
    EXPECT_FALSE(id.fell_back_to_image);
    EXPECT_EQ(id.track_count, 2);
    EXPECT_EQ(id.boot_serial, "SLUS-90001");
    EXPECT_EQ(int64_t(id.crc32), python);
}

}  // namespace
