// The moderation list: what the loader takes from a file, the changes and
// the file each one rewrites, the queries and the blocked list.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "moderation_world.h"

namespace moderation_test {
namespace {

// The longest id the list keeps, and one a byte over it. Both repeat the same letter, so kId40 cut
// to 39 bytes is exactly kId39. The loader skips the 40-byte id, while a set cuts it.
const std::string kId39(39, 'i');
const std::string kId40(40, 'i');

// One file text and the table it should give. The name is only for the failure trace; the expected
// entries are in table order, which is the order of the lines in the file, with level 1 for
// [ignored] and 2 for [blocked].
struct LoadCase {
    const char *name;
    std::string text;
    std::vector<Entry> expected;
};

// The overlong line is built to the byte: "abc = " is 6 bytes and the 505 y's bring it to 511, so
// the kept part ends at the last y. What follows, "zzz = Q", would be a valid entry if it were
// read as a line, so a reader that loses its place gives a third entry here.
const LoadCase kLoads[] = {
    {"the known sections only", "[ignored]\nabc = Name\n[other]\ndef = X\n[blocked]\nghi\n",
     {{"abc", "Name", 1}, {"ghi", "", 2}}},
    {"blanks and a CRLF ending", "[ignored]\r\n \t abc \t=\t Some Name \t\r\n", {{"abc", "Some Name", 1}}},
    {"a section line with trailing blanks", "[blocked]  \t\nx1\n", {{"x1", "", 2}}},
    {"a section line with text after it", "[blocked] x\nx1\n", {}},
    {"a leading-blank section line", "  [ignored]\nx1 = a\n", {{"x1", "a", 1}}},
    {"lines before the first section", "abc = A\n[ignored]\ndef = D\n", {{"def", "D", 1}}},
    {"comments and empty lines", "[ignored]\n# x = y\n; z = w\n\n   \nq = Q\n", {{"q", "Q", 1}}},
    {"a 40-byte id is skipped, 39 is kept", "[blocked]\n" + kId40 + " = long\n" + kId39 + " = fits\n",
     {{kId39, "fits", 2}}},
    {"an empty id is skipped", "[ignored]\n = nobody\n=\nx = y\n", {{"x", "y", 1}}},
    {"the split is at the first equals sign", "[ignored]\na=b = c\n", {{"a", "b = c", 1}}},
    {"a label cut to 63 bytes", "[ignored]\na = " + std::string(70, 'L') + "\n", {{"a", std::string(63, 'L'), 1}}},
    {"duplicates stay separate", "[ignored]\nabc = A\n[blocked]\nabc = B\n", {{"abc", "A", 1}, {"abc", "B", 2}}},
    {"no newline at the end", "[blocked]\nlast", {{"last", "", 2}}},
    // A line longer than 511 bytes keeps its first 511; the rest of it is
    // not read as a line of its own.
    {"the rest of an overlong line is dropped",
     "[ignored]\nabc = " + std::string(505, 'y') + "zzz = Q\ndef = D\n",
     {{"abc", std::string(63, 'y'), 1}, {"def", "D", 1}}},
};

// The cases share one process-wide table and run one after another, so each also checks that a
// load replaces the entries of the one before. The "[blocked] x" case expects an empty table
// straight after a case that left x1 in it.
TEST_F(ModerationFolder, LoadTakesTheEntriesOfTheKnownSections) {
    for (const LoadCase &c : kLoads) {
        SCOPED_TRACE(c.name);
        load(c.text);
        EXPECT_EQ(entries(), c.expected);
    }
}

TEST_F(ModerationFolder, AMissingFileLoadsEmptyAndTheFirstChangeCreatesIt) {
    load("[ignored]\nold = O\n");
    // One entry is in the table before the file goes, so the count of 0 below shows that loading a
    // missing file clears the old list.
    ASSERT_EQ(vorlin_moderation_count(), 1);
    std::filesystem::remove(path());
    load_missing();
    EXPECT_EQ(vorlin_moderation_count(), 0);
    // The load alone must not create the file; the first set does.
    EXPECT_FALSE(std::filesystem::exists(path()));
    vorlin_moderation_set("abc", "Name", 1);
    EXPECT_EQ(file(), kHeader + "\n[ignored]\nabc = Name\n");
    // With a load done, even of a missing file, a save succeeds with 0. Before the first load it
    // answers -1, as the last test of this file checks.
    EXPECT_EQ(vorlin_moderation_save(), 0);
}

// The two entries for abc stay in the table, and a lookup takes the earlier one. The level is 1
// from [ignored], so the later [blocked] line has no effect on the answer.
TEST_F(ModerationFolder, DuplicatesAnswerFromTheFirst) {
    load("[ignored]\nabc = A\n[blocked]\nabc = B\n");
    EXPECT_EQ(vorlin_moderation_level("abc"), 1);
    EXPECT_EQ(vorlin_moderation_is_blocked("abc"), 0);
}

TEST_F(ModerationFolder, TheLoadStopsAt512Entries) {
    std::string text = "[ignored]\n";
    // 513 lines, id0 to id512, are one more than the table holds: id512 is dropped and id511 is
    // the last entry.
    for (int i = 0; i < 513; i++) text += "id" + std::to_string(i) + " = n\n";
    load(text);
    ASSERT_EQ(vorlin_moderation_count(), 512);
    EXPECT_EQ(std::get<0>(entries().back()), "id511");
    // The table is full: a 513th entry is refused, a change still goes in.
    const std::string before = file();
    vorlin_moderation_set("extra", "E", 2);
    EXPECT_EQ(vorlin_moderation_count(), 512);
    EXPECT_EQ(vorlin_moderation_level("extra"), 0);
    EXPECT_EQ(file(), before);
    // A change to an id already in the table needs no free slot, so it works at 512 entries. The
    // empty label leaves the old one in place.
    vorlin_moderation_set("id0", "", 2);
    EXPECT_EQ(vorlin_moderation_level("id0"), 2);
    // Removing id0 leaves 511 entries, with id511 moved from the end into slot 0. That makes room
    // for "extra", which is appended at the end and brings the count back to 512.
    vorlin_moderation_set("id0", "", 0);
    vorlin_moderation_set("extra", "E", 2);
    EXPECT_EQ(vorlin_moderation_count(), 512);
    EXPECT_EQ(std::get<0>(entries()[0]), "id511") << "the removed slot took the last entry";
    EXPECT_EQ(std::get<0>(entries().back()), "extra");
}

TEST_F(ModerationFolder, SetChangesAndRemovesEntriesAndRewritesTheFile) {
    load_missing();
    vorlin_moderation_set("abc", "Blocker", 2);
    EXPECT_EQ(file(), kHeader + "\n[blocked]\nabc = Blocker\n");
    // The file groups entries by level with [ignored] first, whatever the table order: abc was set
    // first, yet def is written above it. A section without entries is left out altogether, as the
    // file before this set shows.
    vorlin_moderation_set("def", "Quiet", 1);
    EXPECT_EQ(file(), kHeader + "\n[ignored]\ndef = Quiet\n\n[blocked]\nabc = Blocker\n");

    // Level 1 on a blocked id makes it ignored; an empty or null label
    // keeps the old one.
    vorlin_moderation_set("abc", "", 1);
    // A change of level keeps the entry in its slot, so abc is still ahead of def. Both are now
    // ignored, and within a section the file follows the table order.
    EXPECT_EQ(entries(), (std::vector<Entry>{{"abc", "Blocker", 1}, {"def", "Quiet", 1}}));
    EXPECT_EQ(file(), kHeader + "\n[ignored]\nabc = Blocker\ndef = Quiet\n");
    vorlin_moderation_set("abc", nullptr, 2);
    vorlin_moderation_set("abc", "Renamed", 2);
    // The null label of the first set kept "Blocker" and only raised the level; the non-empty
    // label of the second replaced it.
    EXPECT_EQ(entries(), (std::vector<Entry>{{"abc", "Renamed", 2}, {"def", "Quiet", 1}}));

    // Level 0 removes; a level 0 for an unknown id changes nothing.
    vorlin_moderation_set("abc", nullptr, 0);
    EXPECT_EQ(entries(), (std::vector<Entry>{{"def", "Quiet", 1}}));
    EXPECT_EQ(file(), kHeader + "\n[ignored]\ndef = Quiet\n");
    vorlin_moderation_set("nobody", "N", 0);
    EXPECT_EQ(vorlin_moderation_count(), 1);
    vorlin_moderation_set("def", nullptr, 0);
    EXPECT_EQ(file(), kHeader) << "an empty table writes the header alone";
}

// Removal does not keep the order. From first, second, third, taking out slot 0 moves third there
// and gives third, second; the rewritten file shows the same order. Code that walks the list by
// index while removing has to allow for this.
TEST_F(ModerationFolder, RemovingMovesTheLastEntryIntoTheGap) {
    load("[ignored]\nfirst = 1\nsecond = 2\nthird = 3\n");
    vorlin_moderation_set("first", nullptr, 0);
    EXPECT_EQ(entries(), (std::vector<Entry>{{"third", "3", 1}, {"second", "2", 1}}));
    EXPECT_EQ(file(), kHeader + "\n[ignored]\nthird = 3\nsecond = 2\n");
}

TEST_F(ModerationFolder, LongIdsAndLabelsAreCutWhenSet) {
    load_missing();
    // The id goes from 40 to 39 bytes and the label from 80 to 63, the limits that also hold for
    // labels read from a file.
    vorlin_moderation_set(kId40.c_str(), std::string(80, 'n').c_str(), 1);
    EXPECT_EQ(entries(), (std::vector<Entry>{{kId39, std::string(63, 'n'), 1}}));
    EXPECT_EQ(vorlin_moderation_level(kId39.c_str()), 1);
    // The id has to be cut before the lookup. Compared at its full 40 bytes it would not match the
    // stored 39, and a second entry would be added.
    vorlin_moderation_set(kId40.c_str(), nullptr, 1);
    EXPECT_EQ(vorlin_moderation_count(), 1) << "set again, the long id finds its cut entry";
    // Written and read back, the cut id is the same entry.
    load_missing();
    EXPECT_EQ(entries(), (std::vector<Entry>{{kId39, std::string(63, 'n'), 1}}));
}

// The levels are ordered: a blocked id also counts as ignored, so "loud" answers 1 to both
// questions and "quiet" only to the first. Unknown, empty and null ids are all level 0.
TEST_F(ModerationFolder, QueriesAnswerByLevel) {
    load("[ignored]\nquiet = Q\n[blocked]\nloud = L\n");
    struct Query {
        const char *id;
        int level, ignored, blocked;
    };
    const Query kQueries[] = {
        {"quiet", 1, 1, 0}, {"loud", 2, 1, 1}, {"other", 0, 0, 0}, {"", 0, 0, 0}, {nullptr, 0, 0, 0},
        {"QUIET", 0, 0, 0},  // compared byte-wise
    };
    for (const Query &q : kQueries) {
        SCOPED_TRACE(q.id ? q.id : "(null)");
        EXPECT_EQ(vorlin_moderation_level(q.id), q.level);
        EXPECT_EQ(vorlin_moderation_is_ignored(q.id), q.ignored);
        EXPECT_EQ(vorlin_moderation_is_blocked(q.id), q.blocked);
    }
    // An empty or null id is refused by a set as well, so the count stays at the two loaded
    // entries.
    vorlin_moderation_set("", "x", 2);
    vorlin_moderation_set(nullptr, "x", 2);
    EXPECT_EQ(vorlin_moderation_count(), 2);
}

// Each output is cut to its size less one byte for the terminator: "abcdef" in 4 bytes becomes
// "abc". A cut is not reported, as the return value only says whether the index exists.
TEST_F(ModerationFolder, GetCopiesIntoTheOutputsGiven) {
    load("[blocked]\nabcdef = Label\n");
    char id[4] = "zz", label[4] = "zz";
    int level = 0;
    EXPECT_EQ(vorlin_moderation_get(0, id, sizeof id, label, sizeof label, &level), 1);
    EXPECT_STREQ(id, "abc");
    EXPECT_STREQ(label, "Lab");
    EXPECT_EQ(level, 2);
    // Outputs are optional one by one. A null pointer is skipped whatever size comes with it, and
    // a size of 0 means not even a terminator is written, which the "u" below checks.
    EXPECT_EQ(vorlin_moderation_get(0, nullptr, 0, nullptr, 0, nullptr), 1);
    char untouched[2] = "u";
    EXPECT_EQ(vorlin_moderation_get(0, untouched, 0, nullptr, 5, nullptr), 1);
    EXPECT_STREQ(untouched, "u");
    // One entry is loaded, so index 1 is the first past the end; it and a negative index answer 0.
    EXPECT_EQ(vorlin_moderation_get(1, id, sizeof id, label, sizeof label, &level), 0);
    EXPECT_EQ(vorlin_moderation_get(-1, id, sizeof id, label, sizeof label, &level), 0);
}

// The return value is the length of the whole list whatever the buffer takes: 4 + 1 + 4 = 9 for
// the two ids, with the ignored one left out. With the terminator that needs 10 bytes. At size 9
// the second id no longer fits and is dropped whole, never cut, and at size 4 not even "aaaa" with
// its terminator fits.
TEST_F(ModerationFolder, TheBlockedListJoinsWholeIdsThatFit) {
    load("[ignored]\nquiet = Q\n[blocked]\naaaa = A\nbbbb = B\n");
    struct ListCase {
        size_t size;
        const char *text;
    };
    const ListCase kCases[] = {{7, "aaaa"}, {9, "aaaa"}, {10, "aaaa;bbbb"}, {64, "aaaa;bbbb"}, {5, "aaaa"},
                               {4, ""},     {1, ""}};
    for (const ListCase &c : kCases) {
        SCOPED_TRACE(c.size);
        // The buffer starts full of x's, so the terminator has to come from the call, even where
        // the text is empty.
        std::vector<char> buffer(c.size, 'x');
        EXPECT_EQ(vorlin_moderation_blocked_list(buffer.data(), buffer.size()), 9);
        EXPECT_STREQ(buffer.data(), c.text);
    }
    EXPECT_EQ(vorlin_moderation_blocked_list(nullptr, 0), 9);
    EXPECT_EQ(vorlin_moderation_blocked_list(nullptr, 100), 9);
    char untouched[2] = "u";
    EXPECT_EQ(vorlin_moderation_blocked_list(untouched, 0), 9);
    EXPECT_STREQ(untouched, "u");

    load("[ignored]\nquiet = Q\n");
    // With nobody blocked the buffer is still written: the old text has to give way to an empty
    // string.
    char buffer[8] = "stale";
    EXPECT_EQ(vorlin_moderation_blocked_list(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

// A fresh process: nothing loaded, so nothing is saved.
TEST(ModerationUnloaded, SaveIsRefusedBeforeTheFirstLoad) {
    // In the threadsafe style the child runs the test binary anew and goes only to this test, so
    // no load from an earlier test is in its memory. The default style may fork the running
    // process, with whatever lists it had loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            vorlin_moderation_set("abc", "x", 1);
            std::_Exit(vorlin_moderation_save() == -1 && vorlin_moderation_count() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace moderation_test
