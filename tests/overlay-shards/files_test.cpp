// The overlay shard cache on disk: shard names, the folder scan over real
// files, folders and FIFOs in a scratch tree, the segment and flavour read
// from a path, the BIOS-resident marker, the configuration folder's name
// and the search for another configuration's folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "overlays/overlay_cache.h"
#include "tests/support/scratch_dir.h"

namespace {

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file,
// so its bytes are there before the next scan or parse reads it. An earlier file of the same name
// is replaced, and the folder must already exist.
void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// True only when this call created the folder: mkdir fails on a name already taken and on a
// missing parent, so nested folders are made one level at a time, outermost first.
bool make_dir(const std::string &path) { return mkdir(path.c_str(), 0700) == 0; }

// Gathers the entries in the order the scan reports them, which is the folder's own order and not
// sorted. It also checks on every use that the returned number equals the number of callbacks.
std::vector<PsxOverlayScanEntry> scan(const std::string &folder) {
    std::vector<PsxOverlayScanEntry> seen;
    const int n = psx_overlay_posix_scan_cache_dir(
        folder.c_str(),
        [](const PsxOverlayScanEntry *e, void *user) {
            // The lambda captures nothing, so it converts to a plain function pointer, and the
            // vector travels through the user pointer instead. Returning 0 lets the scan go on to
            // the next entry.
            static_cast<std::vector<PsxOverlayScanEntry> *>(user)->push_back(*e);
            return 0;
        },
        &seen);
    EXPECT_EQ(size_t(n), seen.size());
    return seen;
}

// Accepted names have 20 characters (8 hex digits, an underscore, 8 hex digits, .so) or 29 with a
// second underscore at index 17 and 8 more digits. Digits may be of either case, but the suffix
// must be lower case. The third field is checked for hex digits yet not returned: row two yields
// the same region and tag as row one.
TEST(OverlayShardNames, ParseFollowsTheNameRules) {
    const struct {
        const char *name;
        int ok;
        uint32_t region, tag;
    } rows[] = {
        {"0010A000_1234ABCD.so", 1, 0x0010A000, 0x1234ABCD},
        {"0010a000_1234abcd_00FF00FF.so", 1, 0x0010A000, 0x1234ABCD},
        {"FFFFFFFF_00000000_abcdef09.so", 1, 0xFFFFFFFF, 0},
        {"0010A000-1234ABCD.so", 0, 0, 0},          // no underscore at 8
        {"0010a000_1234abcd-00FF00FF.so", 0, 0, 0}, // no underscore at 17
        {"0010A000_1234ABCD.SO", 0, 0, 0},
        {"0010A000_1234ABCD.sO", 0, 0, 0},
        {"0010A000_1234ABCD.so.", 0, 0, 0},         // 21 characters
        {"0010A000_1234ABCDE.so", 0, 0, 0},         // 21 characters
        {"0010A000_1234ABC.so", 0, 0, 0},
        {"0010A00g_1234ABCD.so", 0, 0, 0},
        {"0010A000_1234ABgD.so", 0, 0, 0},
        {"0010a000_1234abcd_00FF00Fg.so", 0, 0, 0},
        {"0010A000_1234ABCD_xx.so", 0, 0, 0},
        {"0010A000_1234ABCD.ranges", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const auto &r : rows) {
        // Neither start value occurs as a result in the table, so a parser that wrote an output
        // before finding a later fault, such as the bad digit in the tag, would be caught below.
        uint32_t region = 0xDEAD, tag = 0xBEEF;
        EXPECT_EQ(psx_overlay_cache_name_parse(r.name, &region, &tag), r.ok) << r.name;
        if (r.ok) {
            EXPECT_EQ(region, r.region) << r.name;
            EXPECT_EQ(tag, r.tag) << r.name;
            // Both outputs are optional, so a caller can ask only whether a name is a shard's.
            EXPECT_EQ(psx_overlay_cache_name_parse(r.name, nullptr, nullptr), 1) << r.name;
        } else {
            EXPECT_EQ(region, 0xDEADu) << r.name;
            EXPECT_EQ(tag, 0xBEEFu) << r.name;
        }
    }
    EXPECT_EQ(psx_overlay_cache_name_parse(nullptr, nullptr, nullptr), 0);
}

// The 32-bit argument becomes eight lower-case hex digits, padded with zeros: 0xABCD gives
// gc0000abcd and 0xFEDCBA98 gives gcfedcba98. A change to any other part of the name fails here
// too, as the whole string is compared.
TEST(OverlayShardNames, ConfigurationFolderAndStamp) {
    char name[64];
    ASSERT_EQ(overlay_cache_config_folder_name(0x0000ABCD, name, sizeof name), 1);
    EXPECT_STREQ(name, "cg13_baa243b3_gc0000abcd_f0");
    ASSERT_EQ(overlay_cache_config_folder_name(0xFEDCBA98, name, sizeof name), 1);
    EXPECT_STREQ(name, "cg13_baa243b3_gcfedcba98_f0");
    // The name has 4 + 1 + 8 + 1 + 10 + 1 + 2 = 27 characters, so 28 bytes is the smallest buffer
    // that works. A shorter one gives 0 and not a cut-off name.
    EXPECT_EQ(overlay_cache_config_folder_name(0, name, 27), 0);  // one short of the name and its NUL
    EXPECT_EQ(overlay_cache_config_folder_name(0, name, 28), 1);

    char stamp[64];
    ASSERT_EQ(overlay_cache_abi_stamp_path("/c/seg-kuseg", stamp, sizeof stamp), 1);
    EXPECT_STREQ(stamp, "/c/seg-kuseg/.abi_00000019.ok");

    EXPECT_STREQ(overlay_cache_flavour_word(OVERLAY_CACHE_FLAVOUR_GCC), "gcc");
    EXPECT_STREQ(overlay_cache_flavour_word(OVERLAY_CACHE_FLAVOUR_TCC), "tcc");
    // There is no word for the missing flavour: the result is null, not an empty string, so a
    // caller has to test it before using it as text.
    EXPECT_EQ(overlay_cache_flavour_word(OVERLAY_CACHE_FLAVOUR_NONE), nullptr);
    EXPECT_EQ(OVERLAY_CACHE_FLAVOUR_GCC, 2);
    EXPECT_EQ(OVERLAY_CACHE_FLAVOUR_TCC, 1);
}

// Only the folder directly above the file decides. Its whole name is compared without regard to
// case, so one letter more or less does not match, and a doubled slash before the file makes no
// difference. Whatever is not recognised falls back to KSEG0, 0x80000000, including a path without
// a folder.
TEST(OverlayShardPaths, SegmentFromTheFolderHoldingTheFile) {
    const struct {
        const char *path;
        uint32_t seg;
    } rows[] = {
        {"/cache/game/gcc/linux-x64/cg/seg-kuseg/0010A000_1234ABCD.so", 0x00000000},
        {"/cache/game/gcc/linux-x64/cg/SEG-KSEG1/0010A000_1234ABCD.so", 0xA0000000},
        {"/cache/game/gcc/linux-x64/cg/Seg-KUseg/0010A000_1234ABCD.so", 0x00000000},
        {"/cache/game/gcc/linux-x64/cg/seg-kusegx/0010A000_1234ABCD.so", 0x80000000},
        {"/cache/game/gcc/linux-x64/cg/seg-kuse/0010A000_1234ABCD.so", 0x80000000},
        {"/cache/seg-kuseg/cg/0010A000_1234ABCD.so", 0x80000000},  // not the holding folder
        {"/cache/game/gcc/linux-x64/cg/0010A000_1234ABCD.so", 0x80000000},
        {"seg-kseg1/0010A000_1234ABCD.so", 0xA0000000},
        {"seg-kuseg//0010A000_1234ABCD.so", 0x00000000},
        {"0010A000_1234ABCD.so", 0x80000000},
        {"seg-kuseg", 0x80000000},  // a bare name is a file, not a folder
        {"", 0x80000000},
    };
    for (const auto &r : rows) EXPECT_EQ(cache_seg_from_path(r.path), r.seg) << r.path;
    EXPECT_EQ(cache_seg_from_path(nullptr), 0x80000000u);
}

// A component must match in full, ignoring case, and may stand anywhere in the path, first and
// last included. Slashes and backslashes can be mixed in one run. The empty name matches nothing,
// so the gaps inside a run do not count as components.
TEST(OverlayShardPaths, ComponentsSplitAtRunsOfEitherSeparator) {
    const struct {
        const char *path, *name;
        int eq;
    } rows[] = {
        {"/cache/game//gcc///linux-x64", "gcc", 1},
        {"C:\\cache\\\\TCC\\\\\\x.so", "tcc", 1},
        {"cache\\/gcc/\\x.so", "gcc", 1},
        {"gcc", "GCC", 1},
        {"//gcc//", "gcc", 1},
        {"/cache/gccx/linux-x64", "gcc", 0},
        {"/cache/xgcc/linux-x64", "gcc", 0},
        {"/cache/gc/c", "gcc", 0},
        {"/cache/game", "", 0},
        {"", "gcc", 0},
    };
    for (const auto &r : rows) EXPECT_EQ(path_component_eq(r.path, r.name), r.eq) << r.path << " " << r.name;
    // The flavour is read from a folder name within the path, again without regard to case, and a
    // compiler folder other than these two gives no flavour.
    EXPECT_EQ(overlay_cache_flavour_of_path("/c/g/gcc/linux-x64/cg/a.so"), OVERLAY_CACHE_FLAVOUR_GCC);
    EXPECT_EQ(overlay_cache_flavour_of_path("/c/g/TCC/linux-x64/cg/a.so"), OVERLAY_CACHE_FLAVOUR_TCC);
    EXPECT_EQ(overlay_cache_flavour_of_path("/c/g/clang/linux-x64/cg/a.so"), OVERLAY_CACHE_FLAVOUR_NONE);
}

// Six entries are made and two may be reported. The folder and the FIFO carry valid shard names,
// so only a check of the file type can keep them out, while the .ranges and .txt files fail on
// their names.
TEST(OverlayShardScan, RegularShardFilesOnlyWithTheirDetails) {
    ScratchDir dir("overlay_shards_scan");
    ASSERT_TRUE(dir.ok());
    write_file(dir.file("0010A000_1234ABCD.so"), "x");
    write_file(dir.file("8001f000_00000001_0000000a.so"), "x");
    write_file(dir.file("0010A000_1234ABCD.ranges"), "F 8010A000 0\n");
    write_file(dir.file("notes.txt"), "x");
    ASSERT_TRUE(make_dir(dir.file("0010A000_00000001.so")));
    ASSERT_EQ(mkfifo(dir.file("0010A000_00000002.so").c_str(), 0600), 0);
    // utimes takes the access time first and the modification time second. They differ by 123
    // seconds, so reporting the wrong one would show.
    const struct timeval times[2] = {{1700000000, 0}, {1700000123, 0}};
    ASSERT_EQ(utimes(dir.file("0010A000_1234ABCD.so").c_str(), times), 0);

    std::vector<PsxOverlayScanEntry> seen = scan(dir.path());
    ASSERT_EQ(seen.size(), 2u);
    // The order in which a folder lists its entries is not defined, and with two entries one swap
    // is enough to put them in the order checked below.
    if (std::strcmp(seen[0].name, "0010A000_1234ABCD.so") != 0) std::swap(seen[0], seen[1]);
    EXPECT_STREQ(seen[0].name, "0010A000_1234ABCD.so");
    EXPECT_EQ(seen[0].path, dir.file("0010A000_1234ABCD.so"));
    EXPECT_EQ(seen[0].region, 0x0010A000u);
    EXPECT_EQ(seen[0].tag, 0x1234ABCDu);
    EXPECT_EQ(seen[0].mtime, 1700000123u);
    EXPECT_STREQ(seen[1].name, "8001f000_00000001_0000000a.so");
    EXPECT_EQ(seen[1].region, 0x8001F000u);
    EXPECT_EQ(seen[1].tag, 1u);

    // Without a callback the scan just counts.
    EXPECT_EQ(psx_overlay_posix_scan_cache_dir(dir.path().c_str(), nullptr, nullptr), 2);
    int calls = 0;
    // A non-zero return from the callback ends the scan, and the entry that ended it is still
    // counted: the first call returns 1, so the result is 1 although two shards exist.
    EXPECT_EQ(psx_overlay_posix_scan_cache_dir(
                  dir.path().c_str(), [](const PsxOverlayScanEntry *, void *u) { return ++*static_cast<int *>(u); },
                  &calls),
              1);
    EXPECT_EQ(calls, 1);
    int any = 0;
    // note_first_cache_file sets the int behind the user pointer to 1 and stops the scan, which
    // answers whether the folder holds a shard without visiting them all.
    EXPECT_EQ(psx_overlay_posix_scan_cache_dir(dir.path().c_str(), note_first_cache_file, &any), 1);
    EXPECT_EQ(any, 1);

    // A missing folder and a path that is a file both count as 0, the same as an empty folder, not
    // as an error code.
    EXPECT_EQ(psx_overlay_posix_scan_cache_dir(dir.file("missing").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(psx_overlay_posix_scan_cache_dir(dir.file("notes.txt").c_str(), nullptr, nullptr), 0);
    ASSERT_TRUE(make_dir(dir.file("empty")));
    any = 0;
    EXPECT_EQ(psx_overlay_posix_scan_cache_dir(dir.file("empty").c_str(), note_first_cache_file, &any), 0);
    EXPECT_EQ(any, 0);
}

// A folder path of exactly the length given, below the scratch folder,
// made of components short enough for the file system.
std::string deep_folder(const ScratchDir &dir, size_t length) {
    std::string path = dir.path();
    while (path.size() < length) {
        const size_t left = length - path.size() - 1;  // after the "/"
        // Taking 100 only while more than 200 remain leaves at least 100 for the next round, so
        // the steps never end on an empty component. From a 40-character base to 746, five
        // components of 100 bring the path to 545, and the last takes the remaining 200.
        const size_t chunk = left > 200 ? 100 : left;
        path += '/';
        path.append(chunk, 'd');
        if (!make_dir(path)) return "";
    }
    // A scratch path already longer than the wanted length skips the loop and gives an empty
    // string, which callers must test before use.
    return path.size() == length ? path : "";
}

TEST(OverlayShardScan, JoinedPathOf767IsCountedAnd768Skipped) {
    ScratchDir dir("overlay_shards_long");
    ASSERT_TRUE(dir.ok());
    const std::string name = "0010A000_1234ABCD.so";
    // The shard name has 20 characters and the joining slash is one more, so the folder is 767 - 1
    // - 20 = 746 long here and 747 in the second half.
    const std::string fits = deep_folder(dir, 767 - 1 - name.size());
    ASSERT_FALSE(fits.empty());
    write_file(fits + "/" + name, "x");
    const std::vector<PsxOverlayScanEntry> seen = scan(fits);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::strlen(seen[0].path), 767u);
    EXPECT_EQ(seen[0].path, fits + "/" + name);

    ScratchDir other("overlay_shards_long");
    ASSERT_TRUE(other.ok());
    const std::string over = deep_folder(other, 768 - 1 - name.size());
    ASSERT_FALSE(over.empty());
    write_file(over + "/" + name, "x");
    // Opening the file first proves that it exists, so the 0 below comes from the length of its
    // path and not from a failed write.
    ASSERT_TRUE(std::ifstream(over + "/" + name).good());
    EXPECT_EQ(psx_overlay_posix_scan_cache_dir(over.c_str(), nullptr, nullptr), 0);
}

// Each decoy misses one condition: an empty folder, one with only a text file, one whose shard
// lies a level down in a segment folder, one whose name does not start with cg, and a plain file.
// The own folder does hold a shard but is passed over by name.
TEST(OverlayShardScan, OtherConfigurationFolderHoldingAShard) {
    ScratchDir dir("overlay_shards_tags");
    ASSERT_TRUE(dir.ok());
    char own[64];
    ASSERT_EQ(overlay_cache_config_folder_name(0x0000ABCD, own, sizeof own), 1);
    const std::string shard = "/0010A000_1234ABCD.so";
    ASSERT_TRUE(make_dir(dir.file(own)));
    write_file(dir.file(own) + shard, "x");
    ASSERT_TRUE(make_dir(dir.file("cg12_empty")));
    ASSERT_TRUE(make_dir(dir.file("cg12_text_only")));
    write_file(dir.file("cg12_text_only/readme.txt"), "x");
    ASSERT_TRUE(make_dir(dir.file("cg12_segment_only")));
    ASSERT_TRUE(make_dir(dir.file("cg12_segment_only/seg-kuseg")));
    write_file(dir.file("cg12_segment_only/seg-kuseg") + shard, "x");
    ASSERT_TRUE(make_dir(dir.file("old_cg12")));
    write_file(dir.file("old_cg12") + shard, "x");
    write_file(dir.file("cg12_a_file"), "x");

    // The text put here beforehand shows that a search without a result leaves the buffer alone.
    char found[64] = "unchanged";
    EXPECT_EQ(psx_overlay_posix_find_other_cache_tag(dir.path().c_str(), own, found, sizeof found), 0);
    EXPECT_STREQ(found, "unchanged");

    // This is the only folder that qualifies, so the answer does not depend on listing order. It
    // differs from the own name only in the gc field.
    ASSERT_TRUE(make_dir(dir.file("cg13_baa243b3_gc11111111_f0")));
    write_file(dir.file("cg13_baa243b3_gc11111111_f0") + shard, "x");
    EXPECT_EQ(psx_overlay_posix_find_other_cache_tag(dir.path().c_str(), own, found, sizeof found), 1);
    EXPECT_STREQ(found, "cg13_baa243b3_gc11111111_f0");
    // A null buffer of size 0 asks only whether such a folder exists.
    EXPECT_EQ(psx_overlay_posix_find_other_cache_tag(dir.path().c_str(), own, nullptr, 0), 1);
    EXPECT_EQ(psx_overlay_posix_find_other_cache_tag(dir.file("missing").c_str(), own, found, sizeof found), 0);
}

// The whole marker has to lie in bytes 0 to 254. With 30 bytes, a start at 225 ends at 254 and
// counts, while a start at 226 would need byte 255.
TEST(OverlayShardResident, MarkerWithinTheFirst255Bytes) {
    ScratchDir dir("overlay_shards_resident");
    ASSERT_TRUE(dir.ok());
    const std::string marker = "tolvane bios resident shard v1";  // 30 bytes
    const struct {
        size_t at;  // bytes before the marker; npos: no marker
        int resident;
    } rows[] = {
        {0, 1},
        {225, 1},  // its last byte is byte 254
        {226, 0},  // runs one byte past the first 255
        {240, 0},
        {256, 0},
        {std::string::npos, 0},
    };
    int n = 0;
    for (const auto &r : rows) {
        // Each row gets its own base name, 80011000, 80011001 and so on, so no row can read the
        // marker file of another.
        const std::string base = dir.file("8001" + std::to_string(1000 + n++) + "_00000000");
        // The padding is NUL bytes, so a search that treated the file as a C string would stop at
        // once and miss the marker at 225.
        std::string text = r.at == std::string::npos ? std::string(300, '.') : std::string(r.at, '\0') + marker + "\n";
        write_file(base + ".so", "x");
        write_file(base + ".resident", text);
        EXPECT_EQ(cache_path_is_bios_resident((base + ".so").c_str()), r.resident) << "marker at " << r.at;
    }

    const std::string base = dir.file("80010000_00000000");
    write_file(base + ".so", "x");
    EXPECT_EQ(cache_path_is_bios_resident((base + ".so").c_str()), 0);  // no .resident file
    write_file(base + ".resident", marker);
    EXPECT_EQ(cache_path_is_bios_resident((base + ".so").c_str()), 1);
    // The marker file for this base exists and holds the marker, so both zeros come from the path:
    // it must end in lower-case .so before .resident can take its place.
    EXPECT_EQ(cache_path_is_bios_resident((base + ".SO").c_str()), 0);
    EXPECT_EQ(cache_path_is_bios_resident(base.c_str()), 0);
    EXPECT_EQ(cache_path_is_bios_resident(nullptr), 0);

    // A FIFO in the marker's place is not waited on.
    const std::string fifo = dir.file("80020000_00000000");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang the test.
    ASSERT_EQ(mkfifo((fifo + ".resident").c_str(), 0600), 0);
    EXPECT_EQ(cache_path_is_bios_resident((fifo + ".so").c_str()), 0);

    // The marker path must fit 800 characters: 799 does, 800 does not.
    for (const size_t length : {size_t(799), size_t(800)}) {
        ScratchDir deep("overlay_shards_resident");
        ASSERT_TRUE(deep.ok());
        const std::string stem = "/80030000_00000000";
        // The stem has 18 characters and .resident 9, so the folder is 772 long for 799 and 773
        // for 800. No .so file is written, as the answer depends on the marker file alone.
        const std::string folder = deep_folder(deep, length - stem.size() - std::strlen(".resident"));
        ASSERT_FALSE(folder.empty());
        write_file(folder + stem + ".resident", marker);
        EXPECT_EQ(cache_path_is_bios_resident((folder + stem + ".so").c_str()), length == 799 ? 1 : 0)
            << "marker path of " << length;
    }
}

}  // namespace
