// The test disc of the build (sum1to1000): the cue sheet, every raw sector
// checked with the independent model, and the ISO9660 volume read back from
// the .bin with a small reader of the test's own: the files at their LBAs are
// the EXE, SYSTEM.CNF and DATA.TXT.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cd_reference.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

// The top byte is widened to unsigned before its shift, since a value of 0x80 or more moved up by
// 24 bits would not fit a signed int.
uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
// Packs two decimal digits into one byte, tens in the high half: 59 gives 5 * 16 + 9 = 0x59. The
// value must stay below 100.
uint8_t bcd(uint32_t v) { return uint8_t((v / 10) * 16 + v % 10); }

const fs::path kDiscDir = fs::path(PSX_GUEST_DIR) / "disc";

// Each line is 63 characters and a newline, so the text is 100 * 64 = 6400 bytes: three full
// sectors and 256 bytes of a fourth, which also exercises the cut in the last sector.
std::string expected_data_txt() {
    std::string text;
    for (int i = 0; i < 100; i++) {
        char line[64];
        std::snprintf(line, sizeof line, "tolvane test disc line %04d", i);
        std::string l = line;
        l.resize(63, '.');
        text += l + "\n";
    }
    return text;
}

struct DirEntry {
    uint32_t lba;
    uint32_t size;
};

// The files of the root directory of an ISO9660 volume read through
// `sector(lba)` (2,048 user bytes).
template <typename Sector>
std::map<std::string, DirEntry> root_directory(Sector sector) {
    std::map<std::string, DirEntry> files;
    // ISO9660 keeps sectors 0 to 15 for the system, so the primary volume descriptor is sector 16.
    // The record of the root directory is embedded in it at byte 156.
    const uint8_t *pvd = sector(16);
    const uint8_t *root = pvd + 156;
    // Numbers in a directory record are stored twice, little-endian first, so reading at offsets 2
    // and 10 gets the little-endian copies of the start sector and the byte size.
    uint32_t lba = le32(root + 2), size = le32(root + 10);
    for (uint32_t s = 0; s < (size + 2047) / 2048; s++) {
        const uint8_t *dir = sector(lba + s);
        // A directory record does not cross a sector boundary, so each sector is walked from its
        // own start.
        for (size_t off = 0; off < 2048;) {
            uint8_t len = dir[off];
            if (len == 0) break;  // the rest of this sector is padding
            uint8_t name_len = dir[off + 32];
            // The name has no terminator; its length is the byte just before it. The ";1" version
            // suffix stays part of the key.
            std::string name(reinterpret_cast<const char *>(dir + off + 33), name_len);
            // Flag bit 2 marks a directory. Skipping those also drops the records for the folder
            // itself and its parent, whose names are single bytes 0 and 1.
            if (!(dir[off + 25] & 2)) files[name] = {le32(dir + off + 2), le32(dir + off + 10)};
            off += len;
        }
    }
    return files;
}

// Both images are loaded once for the whole suite and only read by the tests, so no test depends
// on the order in which they run.
class TestDisc : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_bin = read_bytes(kDiscDir / "sum1to1000.bin");
        s_iso = read_bytes(kDiscDir / "sum1to1000.iso");
    }
    static std::vector<uint8_t> s_bin, s_iso;
    size_t sectors() const { return s_bin.size() / 2352; }
    // The sector number is widened before the multiplication so that the offset is computed in
    // size_t. The caller keeps lba below sectors().
    const uint8_t *raw(uint32_t lba) const { return &s_bin[size_t(lba) * 2352]; }
    // User data follows 12 sync bytes, a 4-byte header and an 8-byte subheader.
    const uint8_t *user(uint32_t lba) const { return raw(lba) + 24; }
    // Files lie in consecutive sectors, so the byte count alone picks the sector. The last piece
    // is cut to what remains: 5000 bytes are taken as 2048, 2048 and 904.
    std::vector<uint8_t> file(const DirEntry &e) const {
        std::vector<uint8_t> out;
        for (uint32_t done = 0; done < e.size; done += 2048) {
            const uint8_t *p = user(e.lba + done / 2048);
            out.insert(out.end(), p, p + std::min<uint32_t>(2048, e.size - done));
        }
        return out;
    }
};
std::vector<uint8_t> TestDisc::s_bin, TestDisc::s_iso;

TEST_F(TestDisc, CueSheetNamesTheBinAsOneMode2Track) {
    std::vector<uint8_t> cue = read_bytes(kDiscDir / "sum1to1000.cue");
    EXPECT_EQ(std::string(cue.begin(), cue.end()),
              "FILE \"sum1to1000.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
}

TEST_F(TestDisc, EverySectorIsAValidForm1SectorOfTheIso) {
    // With two empty images the size checks would hold and the loop would run zero times, so
    // emptiness has to fail first.
    ASSERT_FALSE(s_iso.empty());
    ASSERT_EQ(s_bin.size() % 2352, 0u);
    ASSERT_EQ(s_bin.size() / 2352, s_iso.size() / 2048);
    const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    for (uint32_t lba = 0; lba < sectors(); lba++) {
        const uint8_t *s = raw(lba);
        SCOPED_TRACE("LBA " + std::to_string(lba));
        ASSERT_EQ(std::memcmp(s, sync, 12), 0);
        // Sector addresses count 75 frames a second and start two seconds in. LBA 16 is frame 166,
        // which is 00:02:16 and stored as the bytes 00, 02, 16 in BCD.
        uint32_t frames = lba + 150;
        EXPECT_EQ(s[12], bcd(frames / 4500));
        EXPECT_EQ(s[13], bcd(frames / 75 % 60));
        EXPECT_EQ(s[14], bcd(frames % 75));
        EXPECT_EQ(s[15], 2);
        // file, channel, submode, coding, twice; the last sector ends record and file.
        uint8_t submode = lba + 1 == sectors() ? 0x89 : 0x08;
        // 0x08 marks a data sector; 0x89 adds 0x01 for end of record and 0x80 for end of file. Bit
        // 0x20 stays clear in both, which is what makes the sector Form 1.
        const uint8_t subheader[4] = {0, 0, submode, 0};
        EXPECT_EQ(std::memcmp(s + 16, subheader, 4), 0);
        EXPECT_EQ(std::memcmp(s + 20, subheader, 4), 0);
        // The checksum covers the 8 subheader bytes and 2048 user bytes, and so is stored right
        // behind them at 16 + 2056 = 2072.
        EXPECT_EQ(le32(s + 2072), cdref::edc(s + 16, 2056));
        EXPECT_TRUE(cdref::ecc_mode2_consistent(s));
        EXPECT_EQ(std::memcmp(user(lba), &s_iso[size_t(lba) * 2048], 2048), 0);
    }
}

TEST_F(TestDisc, VolumeHoldsTheExeSystemCnfAndData) {
    // The descriptor is read without a bounds check, so a shorter image must end the test here.
    ASSERT_GT(sectors(), 17u);
    const uint8_t *pvd = user(16);
    EXPECT_EQ(pvd[0], 1);
    EXPECT_EQ(std::memcmp(pvd + 1, "CD001", 5), 0);
    // Identifiers in the descriptor are fixed-width and padded with spaces: 11 letters and 21
    // spaces fill the 32 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(pvd + 8), 32),
              "PLAYSTATION" + std::string(21, ' '));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(pvd + 40), 10), "SUM1TO1000");
    EXPECT_EQ(le32(pvd + 80), sectors());  // volume space size
    EXPECT_EQ(pvd[128] | pvd[129] << 8, 2048);

    auto files = root_directory([&](uint32_t lba) { return user(lba); });
    ASSERT_EQ(files.size(), 3u);
    ASSERT_TRUE(files.count("SUM1000.EXE;1"));
    ASSERT_TRUE(files.count("SYSTEM.CNF;1"));
    ASSERT_TRUE(files.count("DATA.TXT;1"));

    std::vector<uint8_t> exe = read_bytes(fs::path(PSX_GUEST_DIR) / "sum1to1000.exe");
    ASSERT_FALSE(exe.empty());
    // Indexing the map would insert an empty entry for an absent name, which is why the presence
    // checks above are assertions that stop the test.
    EXPECT_EQ(files["SUM1000.EXE;1"].size, exe.size());
    EXPECT_EQ(file(files["SUM1000.EXE;1"]), exe);

    std::vector<uint8_t> cnf = file(files["SYSTEM.CNF;1"]);
    EXPECT_EQ(std::string(cnf.begin(), cnf.end()),
              "BOOT = cdrom:\\SUM1000.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n");

    std::vector<uint8_t> data = file(files["DATA.TXT;1"]);
    EXPECT_EQ(std::string(data.begin(), data.end()), expected_data_txt());
}

// ---- The tool's refusals ----

ToolRun run(const std::string &args) { return run_tool(PSX_DISC_BUILD, args); }

class DiscBuild : public testing::Test {
protected:
    // The scratch folder must be declared before dir, because members are initialised in that
    // order and dir takes its path from it.
    ScratchDir scratch{"guestkit_disc"};
    fs::path dir = scratch.path();

    fs::path write(const std::string &name, const std::vector<uint8_t> &b) {
        write_bytes(dir / name, b);
        return dir / name;
    }
};

TEST_F(DiscBuild, RefusesImagesThatAreNotIso9660) {
    fs::path odd = write("odd.iso", std::vector<uint8_t>(2047, 0));
    // No space is written before --out, so the quoted word has to bring its own separator.
    ToolRun r = run("--iso " + shell_word(odd) + "--out " + shell_word(dir / "odd"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "psx-disc-build: " + odd.string() +
                            ": size 2047 is not a whole number of 2048-byte sectors\n");

    fs::path blank = write("blank.iso", std::vector<uint8_t>(20 * 2048, 0));
    r = run("--iso " + shell_word(blank) + "--out " + shell_word(dir / "blank"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "psx-disc-build: " + blank.string() +
                            ": not an ISO9660 image (no volume descriptor at sector 16)\n");
    EXPECT_FALSE(fs::exists(dir / "blank.bin"));
    EXPECT_FALSE(fs::exists(dir / "blank.cue"));

    r = run("--tree " + shell_word(dir / "absent") + "--out " + shell_word(dir / "x"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "psx-disc-build: " + (dir / "absent").string() + ": not a folder\n");

    // The blank image is itself refusable, yet the message is about the output folder, so that
    // check has to come before the image's content is judged.
    r = run("--iso " + shell_word(blank) + "--out " + shell_word(dir / "absent" / "x"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "psx-disc-build: " + (dir / "absent" / "x").string() +
                            ": its folder does not exist\n");

    // Status 2 is for a wrong command line, here no source and then two sources, while 1 is for
    // input that cannot be used.
    EXPECT_EQ(run("--out x").status, 2);
    EXPECT_EQ(run("--iso a --tree b --out x").status, 2);
}

TEST_F(DiscBuild, FolderBecomesAReadableDisc) {
    fs::create_directories(dir / "tree");
    std::vector<uint8_t> payload(5000);
    // Multiples of 7 repeat every 256 bytes and would make all sectors alike. Adding the sector
    // number makes their first bytes 0, 1 and 2, so swapped or repeated sectors show up.
    for (size_t i = 0; i < payload.size(); i++) payload[i] = uint8_t(i * 7 + (i >> 11));
    write("tree/FILE.BIN", payload);
    ToolRun r = run("--tree " + shell_word(dir / "tree") + "--out " + shell_word(dir / "mine") + "--volume-id MINE");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<uint8_t> bin = read_bytes(dir / "mine.bin"), iso = read_bytes(dir / "mine.iso");
    ASSERT_EQ(bin.size() / 2352, iso.size() / 2048);
    auto files = root_directory([&](uint32_t lba) { return &bin[size_t(lba) * 2352 + 24]; });
    ASSERT_TRUE(files.count("FILE.BIN;1"));
    DirEntry e = files["FILE.BIN;1"];
    ASSERT_EQ(e.size, payload.size());
    std::vector<uint8_t> read;
    for (uint32_t done = 0; done < e.size; done += 2048) {
        const uint8_t *p = &bin[size_t(e.lba + done / 2048) * 2352 + 24];
        read.insert(read.end(), p, p + std::min<uint32_t>(2048, e.size - done));
    }
    EXPECT_EQ(read, payload);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&iso[16 * 2048 + 40]), 4), "MINE");
}

TEST_F(DiscBuild, SameFolderGivesTheSameDiscWhateverTheFileDates) {
    fs::create_directories(dir / "tree");
    write("tree/A.TXT", std::vector<uint8_t>(3000, 'a'));
    ToolRun r = run("--tree " + shell_word(dir / "tree") + "--out " + shell_word(dir / "first") + "--volume-id SAME");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    // Going back 400 days changes the year as well as the day, so a file date copied into the
    // image at even coarse precision would make the two discs differ.
    fs::last_write_time(dir / "tree/A.TXT",
                        fs::last_write_time(dir / "tree/A.TXT") - std::chrono::hours(24 * 400));
    r = run("--tree " + shell_word(dir / "tree") + "--out " + shell_word(dir / "second") + "--volume-id SAME");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_bytes(dir / "first.iso"), read_bytes(dir / "second.iso"));
    EXPECT_EQ(read_bytes(dir / "first.bin"), read_bytes(dir / "second.bin"));
    // The working files beside the output must be gone after a successful run.
    EXPECT_FALSE(fs::exists(dir / "first.iso.tmp.log"));
    EXPECT_FALSE(fs::exists(dir / "first.iso.tmp"));
}

} // namespace
