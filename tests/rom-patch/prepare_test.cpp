// The ROM patch preparation on a cartridge model: the cache file named by
// the ROM's and the patch's SHA-1s (hashlib's) with the folder and
// extension rules, the patched bytes and zlib's CRC-32, the release check,
// the verification chain, the path limit, failed writes through the shared
// writer's seam and a folder in the way, and patching off.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <functional>

#include "core/file_write.h"
#include "tests/rom-patch/cart_support.h"

namespace {

namespace fs = std::filesystem;

// The patch: 8 bytes at 16, and 4 bytes at 4100, past the 4096-byte ROM.
const std::string kPatch = std::string("PATCH") + std::string("\x00\x00\x10\x00\x08", 5) + "PATCHED!" +
                           std::string("\x00\x10\x04\x00\x04", 5) + "TAIL" + "EOF";

// Builds one complete, valid setup in SetUp: a ROM, a patch, the image the patch must give, and a
// config that accepts both. Each test then spoils or varies one part before start(), so a refusal
// can be traced to that part.
class PrepareTest : public carttest::CartTest {
protected:
    void SetUp() override {
        CartTest::SetUp();
        // Generated bytes instead of a real ROM; the same vector later shows that the source file
        // was left alone.
        rom = lmtest::generated(4096, 5);
        std::vector<uint8_t> want_bytes = rom;
        std::memcpy(want_bytes.data() + 16, "PATCHED!", 8);
        // The image ends where the second record ends, 4100 + 4 = 4104. The resize fills bytes
        // 4096 to 4099 with zeros, the gap between the ROM's end and "TAIL".
        want_bytes.resize(4104, 0);
        std::memcpy(want_bytes.data() + 4100, "TAIL", 4);
        want = want_bytes;
        lmtest::write_bytes(at("roms/game.z64"), rom);
        lmtest::write_text(at("patches/fix.ips"), kPatch);
        lmtest::write_bytes(at("want.bin"), want);
        // The digests come from Python, not from the code under test, so a mistake in the
        // program's own hashing cannot agree with itself. The results are read in the order of the
        // requests: ROM, patch, expected image.
        const auto d =
            lmtest::python_digests({{at("roms/game.z64"), 0}, {at("patches/fix.ips"), 0}, {at("want.bin"), 0}});
        // Stops the setup before the three results are indexed when the helper returned fewer.
        ASSERT_EQ(d.size(), 3u);
        rom_sha1 = d[0].sha1;
        patch_sha1 = d[1].sha1;
        want_sha1 = d[2].sha1;
        char crc[16];
        // Eight lowercase digits with leading zeros, the form the model's recorded CRC is compared
        // with as text.
        std::snprintf(crc, sizeof crc, "%08x", unsigned(d[2].crc32));
        want_crc = crc;
        fs::create_directories(at("cache"));

        // The config stores pointers, not strings. The text behind each one is therefore a member
        // of the fixture, and a test that assigns to such a member sets the config's pointer
        // again.
        expected_sha1 = rom_sha1;
        sha1_list[0] = expected_sha1.c_str();
        config.expected_sha1 = sha1_list;
        config.expected_sha1_count = 1;
        config.offers_rom_patch = 1;
        folder = at("cache");
        config.rom_patch_pointers[0] = folder.c_str();
        // By default the config demands exactly the image this patch gives, so the release check
        // passes unless a test changes it.
        release = want_sha1;
        config.rom_patch_release = release.c_str();
        std::snprintf(settings.rom_patch_path, sizeof settings.rom_patch_path, "%s", at("patches/fix.ips").c_str());
        settings.rom_patch_enabled = 1;
    }
    void TearDown() override {
        // The injected failure lives in the shared writer, outside the fixture. Without this reset
        // it could reach into the next test's writes.
        file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
        CartTest::TearDown();
    }

    // The name depends on both inputs: another ROM or another patch gives another file, while the
    // same pair gives the same one.
    std::string cache_name(const char *ext) const { return rom_sha1 + "-" + patch_sha1 + ext; }

    // Names of the files in a folder.
    static std::vector<std::string> names_in(const std::string &dir) {
        // Directory order is unspecified, so the tests compare the whole list only where a single
        // entry is expected.
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }

    std::vector<uint8_t> rom, want;
    // Lowercase hex text of the digests; the cache name is put together from the first two.
    std::string rom_sha1, patch_sha1, want_sha1, want_crc;
    std::string expected_sha1, folder, release;
    // The config takes a list of accepted digests, and this one-entry array is the list.
    const char *sha1_list[1] = {nullptr};
};

TEST_F(PrepareTest, CachesThePatchedImageUnderBothSha1sAndRecordsIt) {
    LauncherModel *m = start("roms/game.z64");
    // Preparation refuses an unverified source, so this tells a setup problem apart from a
    // patching one.
    ASSERT_TRUE(launcher_model_rom_verified(m));
    ASSERT_EQ(launcher_model_prepare_rom_patch(m), 1) << m->rom_status;
    const std::string cache = folder + "/" + cache_name(".z64");
    EXPECT_EQ(std::string(m->patched_rom_path), cache);
    EXPECT_EQ(std::string(launcher_model_effective_rom_path(m)), cache);
    EXPECT_EQ(read_bytes(cache), want);
    EXPECT_EQ(std::string(m->patched_rom_sha1), want_sha1);
    // The result is recorded in two places: on the model for this run, and in its settings
    // together with the CRC and the source ROM's path.
    EXPECT_EQ(std::string(m->settings.rom_patch_sha1), want_sha1);
    EXPECT_EQ(std::string(m->settings.rom_patch_crc), want_crc);
    EXPECT_EQ(std::string(m->settings.rom_patch_source), at("roms/game.z64"));
    EXPECT_STREQ(m->rom_status, "Patch prepared and checksum-verified.");
    // One entry exactly: the temporary file the write goes through is gone after a success.
    EXPECT_EQ(names_in(folder), std::vector<std::string>{cache_name(".z64")});
    // The source is untouched.
    EXPECT_EQ(read_bytes(at("roms/game.z64")), rom);
}

// The separator is added only when the folder does not already end in one, so "cache" and "cache/"
// must lead to the same path text and not to a doubled slash.
TEST_F(PrepareTest, FolderSeparatorRule) {
    struct Row {
        std::string folder, path;
    } rows[] = {
        {at("cache"), at("cache") + "/" + cache_name(".z64")},
        {at("cache") + "/", at("cache") + "/" + cache_name(".z64")},
        // A backslash ends the folder too: no "/" is added.
        {at("win") + "\\", at("win") + "\\" + cache_name(".z64")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.folder);
        // Assigning to the string may move its buffer, so the config's pointer is taken again
        // right after.
        folder = row.folder;
        config.rom_patch_pointers[0] = folder.c_str();
        LauncherModel *m = start("roms/game.z64");
        ASSERT_EQ(launcher_model_prepare_rom_patch(m), 1) << m->rom_status;
        EXPECT_EQ(std::string(m->patched_rom_path), row.path);
        EXPECT_EQ(read_bytes(row.path), want);
    }
}

TEST_F(PrepareTest, ExtensionRule) {
    // The extension is taken over from the ROM's file name, up to 12 characters counting the dot.
    // A longer one, or none, becomes ".rom".
    struct Row {
        const char *rom, *ext;
    } rows[] = {
        {"roms/game.z64", ".z64"},
        {"roms/game", ".rom"},
        {"roms/game.abcdefghijk", ".abcdefghijk"},  // 12 characters with the dot
        {"roms/game.abcdefghijkl", ".rom"},         // 13
        {"roms.v2/game", ".rom"},                   // a dot in a folder is not an extension
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.rom);
        // Each row's file holds the same bytes, so the two digests in the name stay the same and
        // only the extension differs between rows.
        lmtest::write_bytes(at(row.rom), rom);
        LauncherModel *m = start(row.rom);
        ASSERT_EQ(launcher_model_prepare_rom_patch(m), 1) << m->rom_status;
        EXPECT_EQ(std::string(m->patched_rom_path), folder + "/" + cache_name(row.ext));
    }
}

TEST_F(PrepareTest, PreparingTwiceReplacesTheSameFile) {
    LauncherModel *m = start("roms/game.z64");
    ASSERT_EQ(launcher_model_prepare_rom_patch(m), 1);
    const std::string first = m->patched_rom_path;
    // Spoiling the cache file shows that the second call writes it again and does not take an
    // existing file of the right name as good.
    lmtest::write_text(first, "stale bytes");
    ASSERT_EQ(launcher_model_prepare_rom_patch(m), 1);
    EXPECT_EQ(std::string(m->patched_rom_path), first);
    EXPECT_EQ(read_bytes(first), want);
    EXPECT_EQ(names_in(folder).size(), 1u);
}

TEST_F(PrepareTest, ExpectedReleaseIsCheckedWithoutRegardToCase) {
    // Upper-case hex of the same digest, while the program's own digests are lowercase; a plain
    // string comparison would refuse it.
    std::string upper = want_sha1;
    for (char &c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    release = upper;
    config.rom_patch_release = release.c_str();
    LauncherModel *m = start("roms/game.z64");
    EXPECT_EQ(launcher_model_prepare_rom_patch(m), 1) << m->rom_status;
}

TEST_F(PrepareTest, AnotherReleaseIsRefusedAndNothingIsWritten) {
    // Well-formed text of 40 characters that is not the digest of the image this patch gives.
    release = std::string(40, '0');
    config.rom_patch_release = release.c_str();
    LauncherModel *m = start("roms/game.z64");
    EXPECT_EQ(launcher_model_prepare_rom_patch(m), 0);
    EXPECT_STREQ(m->rom_status, "This executable was built for a different patch release.");
    // The check on the result comes before the write, so a refused image leaves neither a cache
    // file nor a temporary one.
    EXPECT_TRUE(names_in(folder).empty());
    EXPECT_STREQ(m->patched_rom_path, "");
    // With no patched path recorded, the effective path falls back to the selected ROM.
    EXPECT_STREQ(launcher_model_effective_rom_path(m), at("roms/game.z64").c_str());
}

TEST_F(PrepareTest, NoExpectedReleaseAcceptsAnyResult) {
    // A null release turns the check on the result off; the source ROM must still verify.
    config.rom_patch_release = nullptr;
    LauncherModel *m = start("roms/game.z64");
    EXPECT_EQ(launcher_model_prepare_rom_patch(m), 1) << m->rom_status;
}

TEST_F(PrepareTest, SourceRomMustVerify) {
    const std::string other(40, 'a');
    const char *list[1] = {other.c_str()};
    // Variant 0 expects another digest, 1 has no expected digest at all, and 2 selects no ROM. The
    // second matters most: a ROM that cannot be checked counts as unverified, not as accepted.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        config.expected_sha1 = variant == 0 ? list : variant == 1 ? nullptr : sha1_list;
        config.expected_sha1_count = variant == 1 ? 0 : 1;
        LauncherModel *m = start(variant == 2 ? "" : "roms/game.z64");  // 2: no ROM selected
        EXPECT_EQ(launcher_model_prepare_rom_patch(m), 0);
        EXPECT_STREQ(m->rom_status, "The source ROM must verify before applying a patch.");
    }
    EXPECT_TRUE(names_in(folder).empty());
}

TEST_F(PrepareTest, MissingInputsAndRejectedPatches) {
    struct Row {
        const char *what;
        // Run after the good patch is back in place and before start(), so that the model sees the
        // arranged state from the beginning.
        std::function<void()> arrange;
        const char *status;
    } rows[] = {
        {"no cache folder", [&] { config.rom_patch_pointers[0] = nullptr; },
         "Patch file or cache directory is unavailable."},
        {"empty cache folder", [&] { config.rom_patch_pointers[0] = ""; },
         "Patch file or cache directory is unavailable."},
        {"patch missing",
         [&] { std::snprintf(settings.rom_patch_path, sizeof settings.rom_patch_path, "%s", at("nope.ips").c_str()); },
         "Could not read the source ROM or patch file."},
        {"patch not a patch", [&] { lmtest::write_text(at("patches/fix.ips"), "PATCX" "EOF"); },
         "Patch rejected: wrong source, invalid data, or checksum failure."},
        {"patch runs out", [&] { lmtest::write_text(at("patches/fix.ips"), kPatch.substr(0, 12)); },
         "Patch rejected: wrong source, invalid data, or checksum failure."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Rows change the settings or the config in place. Copies put back at the end of each
        // round keep one row's damage out of the next.
        const VorlinLauncherCSettings saved_settings = settings;
        const VorlinLauncherCConfig saved_config = config;
        // The last two rows overwrite the patch file. The shorter one keeps 12 bytes: the 5 of
        // "PATCH", a 5-byte record header that announces 8 bytes of data, and just 2 of those 8.
        lmtest::write_text(at("patches/fix.ips"), kPatch);
        row.arrange();
        LauncherModel *m = start("roms/game.z64");
        EXPECT_EQ(launcher_model_prepare_rom_patch(m), 0);
        EXPECT_STREQ(m->rom_status, row.status);
        settings = saved_settings;
        config = saved_config;
    }
    EXPECT_TRUE(names_in(folder).empty());
}

TEST_F(PrepareTest, CachePathOf512CharactersIsTooLong) {
    // The file name adds 86 characters to the folder: "/", 40, "-", 40, ".z64".
    auto folder_of = [&](size_t length) {
        // Builds a folder path of exactly the given length out of several levels, because file
        // systems limit the length of a single name. The loop stops while at least one character
        // is still to be added, so the path ends in "e" and not in "/", which would save the
        // separator and upset the count of 86. The scratch path must be shorter than the wanted
        // length, or the subtraction wraps.
        std::string f = scratch.path() + "/";
        while (f.size() + 101 < length) f += std::string(100, 'd') + "/";
        f += std::string(length - f.size(), 'e');
        return f;
    };
    // 426 + 86 is 512 characters, one more than fits together with the terminating zero.
    folder = folder_of(512 - 86);
    fs::create_directories(folder);
    config.rom_patch_pointers[0] = folder.c_str();
    LauncherModel *m = start("roms/game.z64");
    EXPECT_EQ(launcher_model_prepare_rom_patch(m), 0);
    EXPECT_STREQ(m->rom_status, "The patched-ROM cache path is too long.");
    EXPECT_TRUE(names_in(folder).empty());

    // One character less: 425 + 86 is 511, the longest path that is accepted, and it must arrive
    // uncut.
    folder = folder_of(511 - 86);
    fs::create_directories(folder);
    config.rom_patch_pointers[0] = folder.c_str();
    m = start("roms/game.z64");
    ASSERT_EQ(launcher_model_prepare_rom_patch(m), 1) << m->rom_status;
    EXPECT_EQ(std::strlen(m->patched_rom_path), 511u);
    EXPECT_EQ(read_bytes(m->patched_rom_path), want);
}

TEST_F(PrepareTest, FolderInTheWayOfTheTemporaryFileFailsTheWrite) {
    const std::string cache = folder + "/" + cache_name(".z64");
    // The writer creates the cache's name plus ".tmp" first and renames it afterwards. A folder of
    // that name makes the first step fail without any injected error.
    fs::create_directories(cache + ".tmp");
    LauncherModel *m = start("roms/game.z64");
    EXPECT_EQ(launcher_model_prepare_rom_patch(m), 0);
    EXPECT_STREQ(m->rom_status, "Could not write the patched-ROM cache.");
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_TRUE(fs::is_directory(cache + ".tmp"));  // no file took its place
    // The one entry is the blocking folder itself.
    EXPECT_EQ(names_in(folder).size(), 1u);
}

TEST_F(PrepareTest, FailedWritesKeepWhatAnEarlierSuccessRecorded) {
    // The release check runs before the write, so with it in force the second patch would be
    // refused there and the injected failures would not be reached.
    config.rom_patch_release = nullptr;  // the second patch makes another release
    LauncherModel *m = start("roms/game.z64");
    ASSERT_EQ(launcher_model_prepare_rom_patch(m), 1);
    const std::string cache = m->patched_rom_path;
    const std::string crc = m->settings.rom_patch_crc;

    // A different patch whose cache file cannot be published, then one
    // that cannot be written.
    lmtest::write_text(at("patches/fix.ips"),
                       std::string("PATCH") + std::string("\x00\x00\x00\x00\x01", 5) + "x" + "EOF");
    // The second patch has another SHA-1 and so another cache name. The earlier file is not the
    // target of these writes and has to survive them. A failed rename has its own message, while
    // creating and writing share one.
    struct Row {
        FileWriteStep step;
        const char *status;
    } rows[] = {{FILE_WRITE_STEP_RENAME, "Could not publish the patched-ROM cache."},
                {FILE_WRITE_STEP_WRITE, "Could not write the patched-ROM cache."},
                {FILE_WRITE_STEP_CREATE, "Could not write the patched-ROM cache."}};
    for (const Row &row : rows) {
        // Error numbers that fit the step: a rename across devices, and a full disk for the other
        // two.
        file_write_inject_failure(row.step, row.step == FILE_WRITE_STEP_RENAME ? EXDEV : ENOSPC);
        EXPECT_EQ(launcher_model_prepare_rom_patch(m), 0);
        EXPECT_STREQ(m->rom_status, row.status);
        // What the model and its settings record still describes the earlier image, whose file is
        // still there; a half-updated record would pair a path with the digest of another image.
        EXPECT_EQ(std::string(m->patched_rom_path), cache);
        EXPECT_EQ(std::string(m->settings.rom_patch_sha1), want_sha1);
        EXPECT_EQ(std::string(m->settings.rom_patch_crc), crc);
        // Only the earlier file: no temporary is left, nothing new is published.
        EXPECT_EQ(names_in(folder), std::vector<std::string>{fs::path(cache).filename().string()});
    }
}

TEST_F(PrepareTest, PatchingOffOrNotOfferedPlaysTheRomAsItIs) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        // Variant 0 has the player's switch on but no offer from the host; variant 1 has the offer
        // but the switch off. Either one is enough to turn patching off.
        config.offers_rom_patch = variant == 0 ? 0 : 1;
        settings.rom_patch_enabled = variant == 0 ? 1 : 0;
        LauncherModel *m = start("roms/game.z64");
        // Leftovers of an earlier preparation. They must be cleared, or the effective path would
        // still lead to the old patched file.
        std::snprintf(m->patched_rom_path, sizeof m->patched_rom_path, "%s", "old");
        std::snprintf(m->settings.rom_patch_sha1, sizeof m->settings.rom_patch_sha1, "%s", "old");
        std::snprintf(m->settings.rom_patch_crc, sizeof m->settings.rom_patch_crc, "%s", "old");
        // Having nothing to patch counts as success, so a caller can go on with the plain ROM.
        EXPECT_EQ(launcher_model_prepare_rom_patch(m), 1);
        EXPECT_STREQ(m->patched_rom_path, "");
        EXPECT_STREQ(m->patched_rom_sha1, "");
        EXPECT_STREQ(m->settings.rom_patch_sha1, "");
        EXPECT_STREQ(m->settings.rom_patch_crc, "");
        EXPECT_EQ(std::string(m->settings.rom_patch_source), at("roms/game.z64"));
        EXPECT_EQ(std::string(launcher_model_effective_rom_path(m)), at("roms/game.z64"));
    }
    EXPECT_TRUE(names_in(folder).empty());
    // A missing model is a failure, unlike patching that is turned off.
    EXPECT_EQ(launcher_model_prepare_rom_patch(nullptr), 0);
}

}  // namespace
