// ISO9660 lookup: the xorriso tree read from its cooked image and from its
// cue/bin, crafted volumes for the bad cases, and directory records alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cdrom/iso_reader.h"
#include "disc_fixtures.h"
#include "tests/support/scratch_dir.h"
#include "tree_fixture.h"

namespace fs = std::filesystem;
using discfix::Bytes;
using discfix::kCooked;

namespace {

// Exercises path lookup, listings, file reads and record decoding of PS1::ISOReader. Tree runs
// each of its tests twice, on the cooked image and on the cue sheet, so both mounts must give the
// same answers. Crafted writes a hand-built volume to its scratch folder and mounts it through
// open(); until a test calls that, its reader is closed. Records needs no image and hands single
// records to the static parser. The helpers here turn listings into name vectors and reads into
// strings, so one comparison covers order, duplicates and length.
std::vector<std::string> names(const std::vector<PS1::ISOFileEntry> &entries) {
    std::vector<std::string> out;
    for (const PS1::ISOFileEntry &e : entries) out.push_back(e.name);
    return out;
}

// The string starts at room bytes and is cut to the count ReadFile returns. A missing file
// therefore reads as an empty string, and a file longer than room as its first room bytes.
std::string read_text(PS1::ISOReader &reader, const std::string &path, size_t room = 16384) {
    std::string text(room, '\0');
    text.resize(reader.ReadFile(path, reinterpret_cast<uint8_t *>(text.data()), room));
    return text;
}

// ---- the generated tree, as .iso and as .cue with its .bin ----

class Tree : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        const discfix::TreeDisc *tree = disctest::shared_tree();
        ASSERT_NE(tree, nullptr);
        // GetParam() is a const char pointer; wrapping it in std::string makes this compare
        // characters, not addresses. A value other than "iso" mounts the cue sheet.
        const fs::path path = std::string(GetParam()) == "iso" ? tree->iso : tree->cue;
        ASSERT_TRUE(reader.Open(path)) << reader.LastOpenError();
    }
    PS1::ISOReader reader;
};

TEST_P(Tree, RootFilesAreFoundInAnyCaseAndWithOneLeadingSlash) {
    PS1::ISOFileEntry e;
    for (const char *path : {"SYSTEM.CNF", "system.cnf", "/SYSTEM.CNF", "System.Cnf"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(reader.FindFile(path, e));
        EXPECT_EQ(e.name, "SYSTEM.CNF");
        EXPECT_EQ(e.size, std::strlen(discfix::kSystemCnf));
        EXPECT_FALSE(e.is_directory);
    }
    // Parsing drops the ";1" version from stored names, but lookup does not drop it from the path
    // it is given, so the full on-disc identifier does not match.
    EXPECT_FALSE(reader.FindFile("SYSTEM.CNF;1", e));
    EXPECT_FALSE(reader.FindFile("NOSUCH.CNF", e));
    EXPECT_EQ(read_text(reader, "SYSTEM.CNF"), discfix::kSystemCnf);
}

TEST_P(Tree, OneDirectoryLevelIsReachedThroughEitherSeparator) {
    PS1::ISOFileEntry e;
    EXPECT_TRUE(reader.FindFile("SUBDIR/INNER.TXT", e));
    EXPECT_TRUE(reader.FindFile("subdir\\inner.txt", e));
    EXPECT_EQ(read_text(reader, "SUBDIR\\INNER.TXT"), discfix::kInnerText);
    // The two failed lookups below are handed this same e, and its extent is listed afterwards, so
    // the test also relies on them leaving lba and size at DEEPER's values.
    ASSERT_TRUE(reader.FindFile("SUBDIR/DEEPER", e));
    EXPECT_TRUE(e.is_directory);
    EXPECT_FALSE(reader.FindFile("SUBDIR/DEEPER/DEEP.TXT", e));
    EXPECT_FALSE(reader.FindFile("SUBDIR\\DEEPER\\DEEP.TXT", e));
    // The file is there, one level further than the lookup goes.
    const std::vector<PS1::ISOFileEntry> deeper = reader.ListFilesByLBA(e.lba, e.size);
    EXPECT_EQ(names(deeper), std::vector<std::string>{"DEEP.TXT"});
}

TEST_P(Tree, ListingsHoldNeitherDotNorDotDot) {
    const std::vector<std::string> root = names(reader.ListFiles(""));
    EXPECT_EQ(std::set<std::string>(root.begin(), root.end()),
              (std::set<std::string>{"BIGDIR", "DATA.TXT", "SUBDIR", "SYSTEM.CNF", discfix::kExeName}));
    // The set above merges equal names and ignores order; only this count would show an entry
    // listed twice.
    EXPECT_EQ(root.size(), 5u);
    const std::vector<std::string> sub = names(reader.ListFiles("SUBDIR"));
    EXPECT_EQ(std::set<std::string>(sub.begin(), sub.end()), (std::set<std::string>{"DEEPER", "INNER.TXT"}));
    EXPECT_EQ(sub.size(), 2u);
}

TEST_P(Tree, DirectorySpillingIntoItsSecondSectorListsBoth) {
    PS1::ISOFileEntry big;
    ASSERT_TRUE(reader.FindFile("BIGDIR", big));
    ASSERT_GT(big.size, kCooked);  // its records fill more than one sector
    // ISO9660 records do not cross a sector boundary, so the first sector ends in unused zero
    // bytes. The walk has to skip them and go on in the next sector instead of taking a zero
    // length as the end of the directory.
    const std::vector<PS1::ISOFileEntry> entries = reader.ListFiles("bigdir");
    ASSERT_EQ(entries.size(), size_t(discfix::kBigDirFiles));
    // Compares by position, so listing order matters; the ASSERT on the size above keeps
    // entries[i] in range.
    for (int i = 0; i < discfix::kBigDirFiles; i++) EXPECT_EQ(entries[i].name, discfix::big_dir_file_name(i));
    EXPECT_EQ(read_text(reader, "BIGDIR/" + discfix::big_dir_file_name(discfix::kBigDirFiles - 1)),
              discfix::big_dir_file_text(discfix::kBigDirFiles - 1));
}

TEST_P(Tree, ReadFileCopiesAtMostTheFileAndItsLength) {
    const Bytes exe = discfix::tree_exe();
    // 0xA5 marks bytes that ReadFile must not touch. With 5,000 spare bytes offered, the mark
    // right after the file shows that the copy ends with the file, not with the buffer.
    Bytes buf(exe.size() + 5000, 0xA5);
    EXPECT_EQ(reader.ReadFile(discfix::kExeName, buf.data(), buf.size()), exe.size());
    EXPECT_TRUE(std::equal(exe.begin(), exe.end(), buf.begin()));
    EXPECT_EQ(buf[exe.size()], 0xA5);

    // The buffer is twice the length passed, so a copy that runs on past 100 changes a mark inside
    // the buffer and is caught by the check on byte 100.
    Bytes hundred(200, 0xA5);
    EXPECT_EQ(reader.ReadFile(discfix::kExeName, hundred.data(), 100), 100u);
    EXPECT_TRUE(std::equal(exe.begin(), exe.begin() + 100, hundred.begin()));
    EXPECT_EQ(hundred[100], 0xA5);

    EXPECT_EQ(reader.ReadFile(discfix::kExeName, nullptr, 100), 0u);
    EXPECT_EQ(reader.ReadFile("NOSUCH.EXE", buf.data(), buf.size()), 0u);
    EXPECT_EQ(read_text(reader, "DATA.TXT"), discfix::tree_data_txt());
    EXPECT_EQ(reader.GetFileSize("DATA.TXT"), discfix::tree_data_txt().size());
    EXPECT_EQ(reader.GetFileSize("NOSUCH.EXE"), 0u);
}

// An empty listing does not say why: a file's name and an unknown name give the same result.
TEST_P(Tree, ListingAFileNameIsEmpty) {
    EXPECT_TRUE(reader.ListFiles("SYSTEM.CNF").empty());
    EXPECT_TRUE(reader.ListFiles("NOSUCH").empty());
}

INSTANTIATE_TEST_SUITE_P(Images, Tree, testing::Values("iso", "cue"));

// ---- crafted volumes ----

class Crafted : public testing::Test {
protected:
    // Mounts v whole when keep_sectors is 0, else only its first keep_sectors cooked sectors. A
    // failing ASSERT here returns from this helper alone; the calling test still runs its
    // remaining lines.
    void open(const discfix::Volume &v, size_t keep_sectors = 0) {
        ASSERT_TRUE(scratch.ok());
        Bytes bytes = v.bytes();
        if (keep_sectors) bytes.resize(keep_sectors * kCooked);
        const fs::path path = fs::path(scratch.path()) / "crafted.iso";
        ASSERT_TRUE(discfix::write_file(path, bytes));
        ASSERT_TRUE(reader.Open(path)) << reader.LastOpenError();
    }
    // Declared before the reader so that it is destroyed after it: the reader is gone before the
    // folder object that its image lies in.
    ScratchDir scratch{"disc_crafted"};
    PS1::ISOReader reader;
};

TEST_F(Crafted, FileRunningPastATruncatedImageGivesTheBytesThatExist) {
    open(discfix::small_volume(), 23);  // DATA.BIN lies in sectors 22 and 23
    Bytes buf(4000, 0xA5);
    // Keeping 23 sectors leaves numbers 0 to 22, so only the first of the file's two sectors
    // exists. The read returns a short count of 2,048 for the 4,000 bytes asked, not a failure.
    EXPECT_EQ(reader.ReadFile("DATA.BIN", buf.data(), buf.size()), kCooked);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + kCooked, discfix::pattern_bytes(0, kCooked).begin()));
    EXPECT_EQ(buf[kCooked], 0xA5);
}

TEST_F(Crafted, RootExtentOfFourGigabytesListsNothing) {
    open(discfix::volume_with_huge_root());
    // Mounting succeeds and reports the extent just as recorded; it is listing and lookup that
    // turn the size down.
    EXPECT_EQ(reader.GetRootDirectory(), std::make_pair(18u, 0xFFFFFFFFu));
    EXPECT_TRUE(reader.ListFiles("").empty());
    PS1::ISOFileEntry e;
    EXPECT_FALSE(reader.FindFile("SYSTEM.CNF", e));
    uint8_t byte = 0;
    EXPECT_EQ(reader.ReadFile("SYSTEM.CNF", &byte, 1), 0u);
}

TEST_F(Crafted, RecordRunningPastTheExtentEndsTheWalk) {
    open(discfix::volume_with_overrunning_record());
    // Records ahead of the bad one are kept in order: SYSTEM.CNF, PAD00.DAT, PAD01.DAT and so on
    // up to kOverrunPads - 1.
    std::vector<std::string> want = {"SYSTEM.CNF"};
    for (int i = 0; i < discfix::kOverrunPads; i++) {
        char id[16];
        std::snprintf(id, sizeof id, "PAD%02d.DAT", i);
        want.push_back(id);
    }
    EXPECT_EQ(names(reader.ListFiles("")), want);
}

TEST_F(Crafted, DirectoryPointingBackAtTheRootIsListedOnce) {
    open(discfix::volume_with_loop());
    EXPECT_EQ(names(reader.ListFiles("")), (std::vector<std::string>{"LOOP", "SYSTEM.CNF"}));
    EXPECT_EQ(names(reader.ListFiles("LOOP")), (std::vector<std::string>{"LOOP", "SYSTEM.CNF"}));
    PS1::ISOFileEntry e;
    EXPECT_TRUE(reader.FindFile("LOOP/SYSTEM.CNF", e));
    // LOOP's extent is the root's own, so this path would lead somewhere if followed, but lookup
    // stops after one directory level and cannot go round the loop.
    EXPECT_FALSE(reader.FindFile("LOOP/LOOP/SYSTEM.CNF", e));
}

TEST_F(Crafted, LookupOfAClosedReaderOrAVolumeWithoutIso9660FindsNothing) {
    PS1::ISOFileEntry e;
    // These checks need the closed reader, so they must stay ahead of open().
    EXPECT_TRUE(reader.ListFiles("").empty());
    EXPECT_FALSE(reader.FindFile("SYSTEM.CNF", e));
    EXPECT_TRUE(reader.ListFilesByLBA(18, kCooked).empty());
    discfix::Volume v = discfix::small_volume();
    // Sector 16 is where ISO9660 puts its first volume descriptor. With it zeroed the image still
    // opens, but its root extent is (0, 0).
    std::memset(v.sector(16), 0, kCooked);
    open(v);
    EXPECT_EQ(reader.GetRootDirectory(), std::make_pair(0u, 0u));
    EXPECT_TRUE(reader.ListFiles("").empty());
    EXPECT_FALSE(reader.FindFile("SYSTEM.CNF", e));
}

// ---- directory records ----

struct RecordCase {
    const char *name;
    std::string id;
    bool directory;
    // For example, identifier "A" gives 33 fixed bytes + 1 = 34, and 32 - 34 = -2 brings the
    // length byte to 32, less than the fixed part alone.
    int length_change;  // added to the record's length byte
    bool decodes;
    std::string want_name;
};
// googletest calls this to show a failing parameter by its name instead of as raw bytes.
void PrintTo(const RecordCase &c, std::ostream *os) { *os << c.name; }

class Records : public testing::TestWithParam<RecordCase> {};

TEST_P(Records, Decode) {
    const RecordCase &c = GetParam();
    // A length byte can state at most 255, so with 300 zeroed bytes a record of any stated length
    // lies inside the array.
    uint8_t record[300] = {};
    const size_t length = discfix::put_record(record, {c.id, 0x1234, 0x5678, c.directory});
    // Only the length byte changes, after the record is built, so a refusal comes from the length
    // disagreeing with the rest. "LONGNAME.TXT;1" needs 33 + 14 = 47 bytes, and six off leaves it
    // short.
    record[0] = uint8_t(int(length) + c.length_change);
    PS1::ISOFileEntry e;
    ASSERT_EQ(PS1::ISOReader::ParseDirectoryRecord(record, e), c.decodes);
    if (!c.decodes) return;
    EXPECT_EQ(e.name, c.want_name);
    EXPECT_EQ(e.lba, 0x1234u);
    EXPECT_EQ(e.size, 0x5678u);
    EXPECT_EQ(e.is_directory, c.directory);
}

// The lambda makes each case's name part of the test name, where googletest takes only letters,
// digits and underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(
    Directory, Records,
    testing::Values(RecordCase{"file_without_version", "NAME.EXT;1", false, 0, true, "NAME.EXT"},
                    RecordCase{"name_without_version", "NOVERSION", false, 0, true, "NOVERSION"},
                    RecordCase{"directory", "SUBDIR", true, 0, true, "SUBDIR"},
                    RecordCase{"identifier_0x00_is_dot", std::string(1, '\0'), true, 0, true, "."},
                    RecordCase{"identifier_0x01_is_dotdot", std::string(1, '\1'), true, 0, true, ".."},
                    RecordCase{"length_32_is_too_short", "A", false, 32 - 34, false, ""},
                    RecordCase{"identifier_past_the_record", "LONGNAME.TXT;1", false, -6, false, ""},
                    RecordCase{"no_identifier", "", false, 0, false, ""}),
    [](const testing::TestParamInfo<RecordCase> &i) { return std::string(i.param.name); });

}  // namespace
