// The card image files: a new directory gets two formatted images, an
// existing image is loaded as it is, a file that is not a card image or a
// card that cannot be created leaves its slot empty with one warning and
// the file untouched, paths longer than their 511-character field are
// refused, and the card inspector's summary of image files.
#include "card_world.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

using namespace card_test;

namespace {

// The fixture starts no cards itself: a test first lays out its files in the scratch directory,
// then calls init_capturing, which sets up both slots anew and returns the warnings, an empty
// string when there were none.
class Images : public CardWorld {
protected:
    // memcard_init_slots with standard error captured.
    std::string init_capturing(const char *directory, const MemcardSlotConfig *config = nullptr) {
        ::testing::internal::CaptureStderr();
        memcard_init_slots(directory, config);
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(Images, ANewDirectoryWithItsParentsGetsTwoFormattedImages) {
    const std::string cards = dir() + "/saves/ps1/cards/";
    EXPECT_EQ(init_capturing(cards.c_str()), "");
    const Bytes reference = formatted_reference();
    for (int slot = 0; slot < 2; ++slot) {
        const Bytes file = read_bytes(dir() + "/saves/ps1/cards/card" + std::to_string(slot + 1) + ".mcd");
        ASSERT_EQ(file.size(), kImageBytes) << "slot " << slot;
        EXPECT_TRUE(file == reference) << "slot " << slot << " differs from the layout table";
        EXPECT_EQ(memcard_is_present(slot), 1);
        EXPECT_EQ(slot_dirty(slot), 0);
    }
    // The directory examined is an intermediate one, made on the way to the cards. The mask 0777
    // strips the file type from st_mode and leaves the permission bits.
    struct stat st;
    ASSERT_EQ(::stat((dir() + "/saves/ps1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_TRUE(temporaries(dir() + "/saves/ps1/cards").empty());
}

TEST_F(Images, AnExistingImageIsLoadedAsItIs) {
    Bytes image = formatted_reference();
    // This is byte 12805 of the image, 0xFF on a formatted card, so the 0x42 would be lost if the
    // slot were formatted anew.
    image[100 * kSector + 5] = 0x42;
    write_bytes(card_path(0), image);
    EXPECT_EQ(init_capturing(dir().c_str()), "");
    EXPECT_TRUE(card_file(0) == image);
    uint8_t sector[128];
    ASSERT_EQ(memcard_read_sector(0, 100, sector), 0);
    EXPECT_EQ(sector[5], 0x42);
    EXPECT_TRUE(card_file(1) == formatted_reference()) << "the missing one is created";
}

TEST_F(Images, DisabledSlotsStayEmptyAndConfiguredPathsAreUsed) {
    const std::string own = dir() + "/mine.mcd";
    // Path and enable flag of slot 1, then those of slot 2. A slot's own path takes the place of
    // the directory, so no card1.mcd appears there.
    const MemcardSlotConfig config = {own.c_str(), 1, nullptr, 0};
    EXPECT_EQ(init_capturing(dir().c_str(), &config), "");
    EXPECT_EQ(memcard_is_present(0), 1);
    EXPECT_EQ(memcard_is_present(1), 0);
    EXPECT_EQ(read_bytes(own).size(), kImageBytes);
    EXPECT_FALSE(std::filesystem::exists(card_path(0)));
    EXPECT_FALSE(std::filesystem::exists(card_path(1)));
}

TEST_F(Images, WithoutADirectoryOrPathsNoCardIsPresent) {
    EXPECT_EQ(init_capturing(nullptr), "");
    EXPECT_EQ(init_capturing(""), "");
    EXPECT_EQ(memcard_is_present(0), 0);
    EXPECT_EQ(memcard_is_present(1), 0);
    EXPECT_EQ(memcard_is_present(2), 0);
    EXPECT_EQ(memcard_is_present(-1), 0);
}

// A file in card1.mcd's place that is not a card image: kept as it is,
// slot 1 empty with one warning, slot 2 created beside it.
struct NotAnImage {
    const char *name;
    bool directory;  // a directory, else a file of this many bytes
    size_t bytes;
    const char *problem;
};

class BadImage : public Images, public ::testing::WithParamInterface<NotAnImage> {};

TEST_P(BadImage, IsKeptAndItsSlotStaysEmptyWithOneWarning) {
    const NotAnImage &c = GetParam();
    Bytes content;
    if (!c.directory) {
        content = card::pattern(3);
        // Cuts the pattern or extends it with 0x5A to the exact size, so that a rewrite of the
        // file shows in the comparison.
        content.resize(c.bytes, 0x5A);
        write_bytes(card_path(0), content);
    } else {
        ASSERT_TRUE(std::filesystem::create_directory(card_path(0)));
    }
    const std::string err = init_capturing(dir().c_str());
    EXPECT_EQ(err, "memcard: " + card_path(0) + ": " + c.problem + "; slot 1 stays empty\n");
    EXPECT_EQ(memcard_is_present(0), 0);
    EXPECT_EQ(memcard_is_present(1), 1);
    if (!c.directory) {
        EXPECT_TRUE(card_file(0) == content) << "the file is left as it is";
    } else {
        EXPECT_TRUE(std::filesystem::is_directory(card_path(0)));
    }
    // An empty slot must have nothing to flush. If it did, the rejected file would be overwritten
    // with card data here.
    memcard_flush_all();
    if (!c.directory) {
        EXPECT_TRUE(card_file(0) == content) << "not even the exit flush writes it";
    }
    // The empty slot never answers its address byte.
    EXPECT_EQ(replies(command({0x81, 0x52})), (Bytes{0xFF, 0xFF}));
}

// 131071 and 131073 lie one byte either side of the right size, so a check for a minimum or a
// maximum alone would fail one of them. The directory takes another route: reading it fails, so
// the warning gives the system's error instead of a size.
INSTANTIATE_TEST_SUITE_P(
    Files, BadImage,
    ::testing::Values(NotAnImage{"a_100_byte_file", false, 100, "not a card image (100 bytes, expected 131072)"},
                      NotAnImage{"an_empty_file", false, 0, "not a card image (0 bytes, expected 131072)"},
                      NotAnImage{"one_byte_short", false, 131071,
                                 "not a card image (131071 bytes, expected 131072)"},
                      NotAnImage{"one_byte_long", false, 131073, "not a card image (131073 bytes, expected 131072)"},
                      NotAnImage{"a_directory", true, 0, "cannot read the card image (Is a directory)"}),
    [](const ::testing::TestParamInfo<NotAnImage> &i) { return std::string(i.param.name); });

TEST_F(Images, ADirectoryThatCannotBeCreatedGivesTheCreationWarning) {
    write_bytes(dir() + "/blocker", {1, 2, 3});  // a file where a directory should be
    const std::string cards = dir() + "/blocker/cards";
    const std::string err = init_capturing(cards.c_str());
    EXPECT_EQ(err,
              "memcard: " + cards + "/card1.mcd: cannot create the card image (Not a directory); slot 1 stays empty\n"
              "memcard: " + cards + "/card2.mcd: cannot create the card image (Not a directory); slot 2 stays empty\n");
    EXPECT_EQ(memcard_is_present(0), 0);
    EXPECT_EQ(memcard_is_present(1), 0);
    EXPECT_EQ(read_bytes(dir() + "/blocker"), (Bytes{1, 2, 3}));
    EXPECT_TRUE(temporaries(dir()).empty());
}

// A path of n characters below the scratch directory: a directory of
// components of at most 200 characters, which the caller may create.
std::string long_path(const std::string &base, size_t n, const std::string &leaf) {
    // With a base of 40 characters, n = 600 and the leaf "cards", 554 characters remain to be
    // filled. They go in as 201, 201 and 152, each a slash and its component, and the last slash
    // with the leaf adds 6.
    std::string p = base;
    while (p.size() + 1 + leaf.size() < n) {
        const size_t left = n - p.size() - 1 - leaf.size();  // to add as "/" and a component
        size_t part = left - 1;
        // If left is 202, a part of 200 would leave one character, a slash with no name after it.
        // Taking 100 leaves 101, which the next round fills with a slash and 100 characters. The
        // cap also keeps components below the usual 255-byte limit on file names.
        if (part > 200) part = left - 201 == 1 ? 100 : 200;  // never leave a single character
        p += '/';
        p.append(part, 'd');
    }
    return p + "/" + leaf;
}

TEST_F(Images, APathTooLongForItsFieldIsRefusedAndNothingIsCreated) {
    const std::string cards = long_path(dir(), 600, "cards");
    ASSERT_EQ(cards.size(), 600u);
    const std::string err = init_capturing(cards.c_str());
    const std::string shown = cards.substr(0, 64) + "...";
    // 610 is the 600 characters of the directory plus the 10 of "/card1.mcd": the length is judged
    // on the finished path.
    EXPECT_EQ(err, "memcard: " + shown + ": path too long (610 characters, at most 511); slot 1 stays empty\n"
                   "memcard: " + shown + ": path too long (610 characters, at most 511); slot 2 stays empty\n");
    EXPECT_EQ(memcard_is_present(0), 0);
    EXPECT_EQ(memcard_is_present(1), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir())) << "no directory, not even a cut-off one";

    const std::string slot1 = long_path(dir(), 600, "card.mcd");
    // Slot 1 has its own path, counted as it stands at 600 characters. Slot 2 has none and falls
    // back to the directory, where it must come up although slot 1 was refused.
    const MemcardSlotConfig config = {slot1.c_str(), 1, nullptr, 1};
    EXPECT_EQ(init_capturing(dir().c_str(), &config),
              "memcard: " + slot1.substr(0, 64) + "...: path too long (600 characters, at most 511); slot 1 stays "
                                                  "empty\n");
    EXPECT_EQ(memcard_is_present(0), 0);
    EXPECT_EQ(memcard_is_present(1), 1) << "slot 2 in the directory";
}

TEST_F(Images, ACardPathOf511CharactersIsTakenAndOneOf512IsNot) {
    // The second round starts with the 511-character card still bound, so it also shows that a
    // refused path empties the slot instead of leaving the earlier card in it.
    for (size_t n : {511u, 512u}) {
        const std::string path = long_path(dir(), n, "c.mcd");
        ASSERT_EQ(path.size(), n);
        // Making the parents first leaves the length as the reason for refusing the 512-character
        // path.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const MemcardSlotConfig config = {path.c_str(), 1, nullptr, 0};
        const std::string err = init_capturing(nullptr, &config);
        EXPECT_EQ(memcard_is_present(0), n == 511 ? 1 : 0) << n;
        EXPECT_EQ(std::filesystem::exists(path), n == 511) << n;
        EXPECT_EQ(err.empty(), n == 511) << err;
        char bound[600] = {};
        memcard_debug_info(0, bound, sizeof bound, nullptr, nullptr, nullptr);
        EXPECT_EQ(std::string(bound), n == 511 ? path : "") << "never a cut-off path";
    }
}

TEST_F(Images, EnsureDirRefusesPathsItCannotHold) {
    EXPECT_EQ(memcard_ensure_dir(nullptr), 0);
    EXPECT_EQ(memcard_ensure_dir(""), 0);
    EXPECT_EQ(memcard_ensure_dir(long_path(dir(), 512, "x").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir()));
    EXPECT_EQ(memcard_ensure_dir((dir() + "/a/b//").c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir() + "/a/b"));
    EXPECT_EQ(memcard_ensure_dir((dir() + "/a/b").c_str()), 1) << "an existing directory is fine";
}

// ---- the card inspector's summary ----------------------------------------------------

// A formatted image with directory entries 1, 3 and 15 in use (first
// bytes 0x51, 0x52, 0x53) and entry 2 with another high nibble.
Bytes image_with_saves() {
    Bytes img = formatted_reference();
    // Entry n is sector n, and the high nibble of its first byte decides: 5 means in use. 0xA1 has
    // the same low nibble as 0x51 but counts as free, so a test of the low nibble would be caught.
    img[1 * kSector] = 0x51;
    img[2 * kSector] = 0xA1;
    img[3 * kSector] = 0x52;
    img[15 * kSector] = 0x53;
    return img;
}

TEST_F(Images, TheSummaryCountsTheEntriesInUse) {
    write_bytes(dir() + "/saves.mcd", image_with_saves());
    MemcardSummary s;
    std::memset(&s, 0xAB, sizeof s);
    ASSERT_EQ(memcard_summary_path((dir() + "/saves.mcd").c_str(), &s), 0);
    EXPECT_EQ(s.opened, 1);
    EXPECT_EQ(s.valid, 1);
    EXPECT_EQ(s.used_entries, 3);
    EXPECT_EQ(s.dir_entries, 15);
    // Index i stands for entry i + 1, so entries 1, 3 and 15 show up at 0, 2 and 14.
    const uint8_t expected[15] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(s.in_use, expected, 15), 0);
    EXPECT_EQ(s.bytes_read, 131072);
    struct stat st;
    ASSERT_EQ(::stat((dir() + "/saves.mcd").c_str(), &st), 0);
    EXPECT_EQ(s.mtime, int64_t(st.st_mtime));
}

struct SummaryCase {
    const char *name;
    Bytes content;  // empty: no file
    int32_t opened, valid;
    int64_t bytes_read;
};

class Summary : public Images, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(Summary, ReportsWhatItCouldRead) {
    const SummaryCase &c = GetParam();
    const std::string path = dir() + "/x.mcd";
    if (!c.content.empty()) write_bytes(path, c.content);
    MemcardSummary s;
    std::memset(&s, 0xAB, sizeof s);
    // The call returns 0 even for a missing or unusable file; the outcome is in the record's
    // fields.
    ASSERT_EQ(memcard_summary_path(path.c_str(), &s), 0);
    EXPECT_EQ(s.opened, c.opened);
    EXPECT_EQ(s.valid, c.valid);
    // The image with the bad magic does have three entries in use, so a count of 0 shows that the
    // directory of an invalid card is not reported.
    EXPECT_EQ(s.used_entries, 0);
    EXPECT_EQ(s.dir_entries, 15);
    EXPECT_EQ(s.bytes_read, c.bytes_read);
    for (uint8_t f : s.in_use) EXPECT_EQ(f, 0);
}

Bytes bad_magic() {
    Bytes img = image_with_saves();
    img[0] = 'X';
    return img;
}
Bytes short_image() {
    Bytes img = image_with_saves();
    img.resize(100);
    return img;
}

INSTANTIATE_TEST_SUITE_P(Files, Summary,
                         ::testing::Values(SummaryCase{"bad_magic", bad_magic(), 1, 0, 131072},
                                           SummaryCase{"short_file", short_image(), 1, 0, 100},
                                           SummaryCase{"missing_file", {}, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<SummaryCase> &i) { return std::string(i.param.name); });

TEST_F(Images, TheSummaryWantsARecordAndAPath) {
    // A null record is refused with -1, as there is nowhere to put a result. A null or empty path
    // is treated like a file that could not be opened, and the record is still filled.
    EXPECT_EQ(memcard_summary_path("x", nullptr), -1);
    MemcardSummary s;
    // The cast gives both elements the type const char *. With a bare nullptr the braced list
    // would have no single element type to deduce.
    for (const char *path : {static_cast<const char *>(nullptr), ""}) {
        std::memset(&s, 0xAB, sizeof s);
        EXPECT_EQ(memcard_summary_path(path, &s), 0);
        EXPECT_EQ(s.opened, 0);
        EXPECT_EQ(s.dir_entries, 15);
        EXPECT_EQ(s.mtime, 0);
    }
}

}  // namespace
