// Package files: the relative-path safety test, whole-file reading with its
// size limit, and the hex SHA-256.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modpkg/mod_package_internal.h"
#include "tests/support/scratch_dir.h"

using namespace TolvaneV4;

namespace {

// Runs three free functions of the package library from the outside: a name check on strings
// alone, a whole-file read against real files in a scratch folder, and a hash of a text. The read
// test is one sequence over a shared byte vector and error string, so each step starts from what
// the step before it left there. Error texts are compared in full, so rewording one in the library
// fails here.
TEST(ModFiles, SafeArchiveNameTable) {
    struct Case {
        std::string name;
        bool safe;
    };
    // Parent steps are judged by where they lead: "a/../b" goes down one and back before naming b,
    // while "a/../../x" would climb above the root. Names that end without naming a file, such as
    // "a/.." or "a//", are refused. 512 bytes pass, 513 do not.
    const Case cases[] = {
        {"a/../b", true},
        {"a//b", true},
        {"./a", true},
        {"a/./b", true},
        {"dir/file.bin", true},
        {"ab:c", true},  // a colon after the second byte is no drive
        {std::string(512, 'a'), true},
        {"/etc/x", false},
        {"\\evil", false},
        {"Z:x", false},
        {"z:", false},
        {"../x", false},
        {"a/../../x", false},
        {"a/..", false},
        {".", false},
        {"..", false},
        {"a//", false},
        {"a/", false},
        {"", false},
        {std::string(513, 'a'), false},
        {std::string("a\0/../../x", 10), false},
        {"a\nb", false},
        {"a\x7F", false},
        {"a\tb", false},
        {"\x1F", false},
    };
    for (const Case &c : cases) EXPECT_EQ(safe_archive_name(c.name), c.safe) << "'" << c.name << "'";
}

TEST(ModFiles, ReadFileLimitAndMessages) {
    ScratchDir scratch("mod_files");
    ASSERT_TRUE(scratch.ok());
    const std::string big = scratch.file("big.bin");
    {
        // The temporary stream closes at the end of the statement, so "head" is on disk before the
        // file is stretched.
        std::ofstream(big, std::ios::binary) << "head";
    }
    // Sparse: the file takes no room on disk.
    ASSERT_EQ(truncate(big.c_str(), 0x10000000), 0);
    std::vector<uint8_t> bytes;
    std::string error = "untouched";
    ASSERT_TRUE(read_file(big, bytes, &error));
    EXPECT_EQ(error, "untouched");
    // The limit is inclusive: exactly 0x10000000 bytes, 256 MiB, still load.
    ASSERT_EQ(bytes.size(), 0x10000000u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "head");
    EXPECT_EQ(bytes.back(), 0);
    bytes = {};

    ASSERT_EQ(truncate(big.c_str(), 0x10000001), 0);
    EXPECT_FALSE(read_file(big, bytes, &error));
    EXPECT_EQ(error, "archive is too large");

    const std::string missing = scratch.file("missing.tolmod");
    EXPECT_FALSE(read_file(missing, bytes, &error));
    EXPECT_EQ(error, "cannot open " + missing);
    EXPECT_FALSE(read_file(missing, bytes));  // no error text wanted

    // The folder exists, so this failure gets the read message and not the open one.
    EXPECT_FALSE(read_file(scratch.path(), bytes, &error));
    EXPECT_EQ(error, "cannot read " + scratch.path());

    const std::string small = scratch.file("small.bin");
    {
        // The explicit length keeps the NUL and the 'b'; a plain literal would end after 'a'.
        std::ofstream(small, std::ios::binary) << std::string("a\0b", 3);
    }
    ASSERT_TRUE(read_file(small, bytes, &error));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 0, 'b'}));
    {
        std::ofstream(small, std::ios::binary | std::ios::trunc);
    }
    // An empty file is a success, and the three bytes of the previous read must be gone.
    ASSERT_TRUE(read_file(small, bytes, &error));
    EXPECT_TRUE(bytes.empty());
}

TEST(ModFiles, FingerprintIsLowercaseSha256) {
    EXPECT_EQ(fingerprint_text(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(fingerprint_text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Every byte of the text counts, a NUL included.
    EXPECT_NE(fingerprint_text(std::string("abc\0", 4)), fingerprint_text("abc"));
}

}  // namespace
