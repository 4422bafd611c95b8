// The boot serial a disc declares in SYSTEM.CNF and its region, as disc
// identification reads them (the drive's GetID takes its licence from them).
#include <gtest/gtest.h>

#include <string>

#include "cdrom/disc_identity_internal.h"

namespace {

// Passing text.size() as the length lets a NUL inside the text reach the scanner as data, which
// the ends_at_a_nul case needs.
std::string serial(const std::string &text) {
    return TolvaneV4::scan_boot_serial(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

struct SerialCase {
    // Becomes the suffix of the generated test's name, so it must be unique in the list and hold
    // only letters, digits and underscores.
    const char *name;
    // A std::string, so that a case can carry an embedded NUL or a name built to a given length.
    std::string text;
    // Four letters in upper case, a hyphen and five digits, whatever the punctuation in the text:
    // SCES_012.34 gives SCES-01234. Empty when the text yields no serial.
    std::string serial;
};
void PrintTo(const SerialCase &c, std::ostream *os) { *os << c.name; }

class BootSerial : public ::testing::TestWithParam<SerialCase> {};

TEST_P(BootSerial, IsTheFirstCdromFileNamedLikeASerial) { EXPECT_EQ(serial(GetParam().text), GetParam().serial); }

// The two long names sit on either side of the cut. 30 X, a backslash and "SL" fill 33 bytes, so
// the serial is lost; 20 X, a backslash and the 11 characters of SLUS_907.13 make 32 and fit.
INSTANTIATE_TEST_SUITE_P(
    Texts, BootSerial,
    ::testing::Values(
        SerialCase{"retail_line", "BOOT = cdrom:\\SLUS_907.13;1\r\nTCB = 4\r\n", "SLUS-90713"},
        SerialCase{"folder_boot_file", "BOOT = cdrom:\\MAIN\\PSX.EXE;1\r\n", ""},
        SerialCase{"serial_in_a_folder", "BOOT=cdrom:\\GAME\\SCES_012.34;1", "SCES-01234"},
        SerialCase{"any_case_and_slashes", "boot = CdRoM://slps_000.01;1", "SLPS-00001"},
        SerialCase{"no_separator", "BOOT = cdrom:SLUS12345", "SLUS-12345"},
        SerialCase{"extra_characters_ignored", "BOOT = cdrom:\\SLES_123.456789;1", "SLES-12345"},
        SerialCase{"ends_at_a_space", "BOOT = cdrom:\\SLUS_907 .13", ""},
        SerialCase{"ends_at_a_tab", "BOOT = cdrom:\\SLUS\t90713", ""},
        SerialCase{"ends_at_a_nul", std::string("BOOT = cdrom:\\SLUS_9\0" "0713", 25), ""},
        SerialCase{"first_candidate_fails_second_counts",
                   "cdrom:\\PSX.EXE;1 cdrom:\\SCUS_944.55;1", "SCUS-94455"},
        SerialCase{"digits_first", "cdrom:\\12345ABCD", ""},
        // A name of more than 32 bytes is cut after its 33rd: the serial
        // past the last folder then falls outside it.
        SerialCase{"long_name_cut", "cdrom:\\" + std::string(30, 'X') + "\\SLUS_907.13", ""},
        SerialCase{"long_folder_kept", "cdrom:\\" + std::string(20, 'X') + "\\SLUS_907.13", "SLUS-90713"},
        SerialCase{"no_cdrom", "BOOT = SLUS_907.13", ""},
        SerialCase{"six_bytes", "cdrom:", ""},
        SerialCase{"nothing_after_prefix", "xcdrom:", ""}),
    [](const ::testing::TestParamInfo<SerialCase> &i) { return std::string(i.param.name); });

// The length is deliberately not zero, so the null pointer itself has to give the empty answer.
TEST(BootSerial, ANullBufferHasNone) { EXPECT_EQ(TolvaneV4::scan_boot_serial(nullptr, 100), ""); }

// An unlisted prefix such as SLKA, or fewer than four characters, gives an empty region.
TEST(Region, ComesFromTheSerialsFirstFourCharactersInAnyCase) {
    const struct {
        const char *serial;
        const char *region;
    } cases[] = {
        {"SCUS-94455", "NTSC-U"}, {"SLUS-90713", "NTSC-U"}, {"LSP9-12345", "NTSC-U"}, {"slus-00001", "NTSC-U"},
        {"SCES-01234", "PAL"},    {"SLES-00001", "PAL"},    {"SCED-00001", "PAL"},    {"SLED-00001", "PAL"},
        {"SCPS-10001", "NTSC-J"}, {"SLPS-00001", "NTSC-J"}, {"SLPM-86123", "NTSC-J"}, {"SCPM-00001", "NTSC-J"},
        {"ESPM-00001", "NTSC-J"}, {"SLKA-25001", ""},       {"SLU", ""},              {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(TolvaneV4::region_from_serial(c.serial), c.region) << c.serial;
}

} // namespace
