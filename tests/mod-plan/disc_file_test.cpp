// Whole disc files read for plugins: DATA.TXT (6,400 bytes) of the
// sum1to1000 cue/bin with the plan's disc patches, the size query, every
// refusal answered 0 with a count of 0, a guard failing during the read,
// the derived disc's bytes, and stock bytes before the patches are armed.
#include <cstdlib>

#include <gtest/gtest.h>

#include "plan_world.h"

using namespace plan_world;

namespace {

Bytes stock_file(const std::string &image, const std::string &path) {
    PS1::ISOReader reader;
    EXPECT_TRUE(reader.Open(image));
    Bytes b(reader.GetFileSize(path));
    EXPECT_EQ(reader.ReadFile(path, b.data(), b.size()), b.size());
    return b;
}

struct Read {
    int result;
    uint32_t count;
    Bytes bytes;
};

// A buffer of size bytes (null when null_out) filled with 0xCC first.
Read read_file(const char *path, uint32_t size, bool null_out = false) {
    Bytes buffer(size, 0xCC);
    uint32_t count = 0xDEAD;
    const int r = psx_mod_read_disc_file(path, null_out ? nullptr : buffer.data(), size, &count);
    return {r, count, buffer};
}

// DATA.TXT's third sector rewritten at byte 5 and its first sector
// overlaid at byte 10, in user coordinates.
const Bytes kWrite = {'X', 'Y', 'Z'}, kOverlay = {'o', 'v', 'e', 'r', 'l', 'a', 'y', '!'};

Package data_txt_package(bool good_guard = true) {
    const uint32_t lba = disc_file(stock_iso(), "DATA.TXT").lba;
    Bytes guard = slice(stock_file(stock_cue(), "DATA.TXT"), 2 * 2048 + 5, 3);
    if (!good_guard) guard[0] ^= 0x40;
    return {patch("disc_user", uint64_t(lba + 2) * 2048 + 5, guard, kWrite) +
                overlay("disc_user", uint64_t(lba) * 2048 + 10, "o.bin", kOverlay),
            {{"o.bin", kOverlay}}, hashlib(stock_bin())};
}

}  // namespace

TEST(ModPlanDiscFile, DataTxtWithThePlansPatches) {
    ScratchDir dir("mod_plan_file");
    commit_package(dir, data_txt_package(), stock_cue());
    const Bytes stock = stock_file(stock_cue(), "DATA.TXT");
    ASSERT_EQ(stock.size(), 6400u);
    EXPECT_EQ(read_file("DATA.TXT", 6400).bytes, stock) << "not armed yet";
    TolvaneV4::mod_runtime_enable_disc_patches();
    const Bytes patched = with(with(stock, 10, kOverlay), 2 * 2048 + 5, kWrite);

    struct Row {
        const char *name;
        const char *path;
        uint32_t size;
        bool null_out;
        int result;
        uint32_t count;
    };
    for (const Row &row : {Row{"size query", "DATA.TXT", 0, true, 1, 6400},
                           Row{"exact buffer", "/data.txt", 6400, false, 1, 6400},
                           Row{"larger buffer", "DATA.TXT", 7000, false, 1, 6400},
                           Row{"a byte short", "DATA.TXT", 6399, false, 0, 0},
                           Row{"missing", "NOPE.TXT", 6400, false, 0, 0},
                           Row{"empty path", "", 6400, false, 0, 0},
                           Row{"null out with a size", "DATA.TXT", 6400, true, 0, 0}}) {
        SCOPED_TRACE(row.name);
        const Read r = read_file(row.path, row.size, row.null_out);
        EXPECT_EQ(r.result, row.result);
        EXPECT_EQ(r.count, row.count);
        if (row.result && !row.null_out) {
            EXPECT_EQ(slice(r.bytes, 0, 6400), patched);
        }
    }
    uint8_t buffer[8];
    EXPECT_EQ(psx_mod_read_disc_file("DATA.TXT", buffer, 8, nullptr), 0);
    EXPECT_EQ(psx_mod_read_disc_file(nullptr, buffer, 8, nullptr), 0);
}

// A directory, an empty file and a file of XA audio sectors on a disc of
// their own: 0 with a count of 0.
TEST(ModPlanDiscFile, DirectoriesEmptyFilesAndAudioAreRefused) {
    ScratchDir dir("mod_plan_file");
    commit_package(dir, {""}, built_cue());
    TolvaneV4::mod_runtime_enable_disc_patches();
    for (const char *path : {"DIR", "EMPTY.TXT", "AUDIO.XA"}) {
        SCOPED_TRACE(path);
        const Read r = read_file(path, 1 << 20);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.count, 0u);
    }
    EXPECT_EQ(read_file("DIR/INNER.TXT", 6).bytes, (Bytes{'i', 'n', 'n', 'e', 'r', '\n'}));
}

TEST(ModPlanDiscFile, AGuardFailingDuringTheReadAnswersZero) {
    ScratchDir dir("mod_plan_file");
    commit_package(dir, data_txt_package(false), stock_cue());
    TolvaneV4::mod_runtime_enable_disc_patches();
    const Printed p = printed([] {
        const Read r = read_file("DATA.TXT", 6400);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.count, 0u);
    });
    EXPECT_NE(p.err.find("(expected-byte guard failed; disc overlay disabled)"), std::string::npos) << p.err;
}

// With a derived disc committed the bytes come from it (its DATA.TXT
// begins "CHANGED!"), before and after the patches are armed.
TEST(ModPlanDiscFile, TheDerivedDiscsBytes) {
    ScratchDir dir("mod_plan_file");
    ModsRoot mods(dir);
    const DerivedDisc d = make_derived(dir, mods);
    add_derived_package(mods, kGame, d);
    mods.state({"derived.pkg"});
    setenv("TOLVANE_XDELTA3", PSX_XDELTA3, 1);
    std::string error;
    ASSERT_TRUE(TolvaneV4::mod_runtime_initialize(mods.root(), kGame, guest_exe().pc0, guest_exe_path(), &error))
        << error;
    ASSERT_TRUE(printed([&] { EXPECT_TRUE(TolvaneV4::mod_runtime_commit(stock_cue(), &error)) << error; }).err.empty());
    unsetenv("TOLVANE_XDELTA3");
    ASSERT_FALSE(TolvaneV4::mod_runtime_effective_disc_path().empty());
    const Bytes want = with(stock_file(stock_cue(), "DATA.TXT"), 0, {'C', 'H', 'A', 'N', 'G', 'E', 'D', '!'});
    EXPECT_EQ(read_file("DATA.TXT", 6400).bytes, want);
    TolvaneV4::mod_runtime_enable_disc_patches();
    EXPECT_EQ(read_file("DATA.TXT", 6400).bytes, want);
}
