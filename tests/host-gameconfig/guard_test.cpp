// The text-image guard on discs made with psx-disc-build (ISO and cue/bin)
// and on crafted volumes, over a real bus: which source arms it, the name
// the boot line gives, the reference it registers, and the read cap. A
// registration cannot be undone, so each test needs a process of its own
// (as CTest runs them).
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "disc_fixtures.h"
#include "host/text_image_guard.h"
#include "identity_fixtures.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zero_bios.h"

namespace {

namespace fs = std::filesystem;
using discfix::Bytes;

const std::string kWarning =
    "tolvane: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) \xE2\x80\x94 native text "
    "dispatch will be conservative\n";

// A PS-X EXE: the 2,048-byte header, then `text` bytes of a pattern.
Bytes exe_image(size_t text) {
    Bytes b(2048 + text, 0);
    std::memcpy(b.data(), "PS-X EXE", 8);
    for (size_t i = 0; i < text; i++) b[2048 + i] = uint8_t(i * 7 + 3);
    return b;
}

class Guard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        const std::string bios = zero_bios_file();
        ASSERT_FALSE(bios.empty());
        memory_init(bios.c_str());
        unlink(bios.c_str());
        ASSERT_EQ(dirty_ram_text_image_registered(), 0) << "needs a fresh process";
    }

    fs::path root() const { return dir_.path(); }

    // A disc of psx-disc-build from the files given (name, bytes).
    discfix::TreeDisc disc(const std::vector<std::pair<std::string, Bytes>> &files) {
        const fs::path tree = root() / "tree";
        fs::create_directories(tree);
        for (const auto &[name, bytes] : files) EXPECT_TRUE(discfix::write_file(tree / name, bytes));
        discfix::TreeDisc out;
        std::string error;
        EXPECT_TRUE(idfix::build_disc(PSX_DISC_BUILD, tree, root() / "disc", out, error)) << error;
        return out;
    }
    static Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

    std::string arm(const std::string &exe, uint32_t load_address, const std::string &disc_path) {
        ::testing::internal::CaptureStdout();
        arm_text_image_guard(exe, load_address, disc_path);
        return ::testing::internal::GetCapturedStdout();
    }

private:
    ScratchDir dir_{"host_gameconfig_guard"};
};

bool modified_page(uint32_t physical) {
    const uint32_t page = physical >> DIRTY_RAM_PAGE_SHIFT;
    return (dirty_ram_get_text_modified_word(page >> 5) >> (page & 31)) & 1u;
}

TEST_F(Guard, ALocalExeArmsAtThePhysicalLoadAddressAndGuardsItsWords) {
    const Bytes exe = exe_image(0x3000);
    const fs::path local = root() / "generated" / "GAME.EXE";
    fs::create_directories(local.parent_path());
    ASSERT_TRUE(discfix::write_file(local, exe));
    EXPECT_EQ(arm(local.string(), 0x80010000u, ""),
              "tolvane: text image guard armed (0x80010000..0x80013000, local EXE)\n");
    ASSERT_EQ(dirty_ram_text_image_registered(), 1);

    // The reference is the text after the header: storing its own word
    // leaves the page clean, another word marks it modified.
    uint32_t word;
    std::memcpy(&word, exe.data() + 2048, 4);
    psx_write_word(0x80010000u, word);
    EXPECT_FALSE(modified_page(0x10000));
    psx_write_word(0x80010000u, word ^ 0x01000000u);
    EXPECT_TRUE(modified_page(0x10000));
    EXPECT_FALSE(modified_page(0x11000));
}

TEST_F(Guard, ALocalExeOfOnlyItsHeaderIsSkippedForTheDisc) {
    const discfix::TreeDisc d = disc({{"SYSTEM.CNF", text(idfix::boot_line("SLUS_907.13"))},
                                      {"SLUS_907.13", exe_image(0x1800)}});
    const fs::path local = root() / "generated" / "SLUS_907.13";
    fs::create_directories(local.parent_path());
    ASSERT_TRUE(discfix::write_file(local, exe_image(0)));  // exactly 2,048 bytes
    EXPECT_EQ(arm(local.string(), 0x80010000u, d.iso.string()),
              "tolvane: text image guard armed (0x80010000..0x80011800, disc SLUS_907.13)\n");
}

// A missing local file: the disc's file of the same name, from the cooked
// image and from the raw one with its sheet.
TEST_F(Guard, AMissingLocalExeArmsFromTheDiscFileOfItsName) {
    // SYSTEM.CNF names another file, so the name must come from exe path.
    const discfix::TreeDisc d = disc({{"SYSTEM.CNF", text(idfix::boot_line("OTHER.EXE"))},
                                      {"OTHER.EXE", exe_image(0x800)},
                                      {"SLUS_907.13", exe_image(0x2000)}});
    for (const fs::path &image : {d.iso, d.cue}) {
        EXPECT_EQ(arm("generated/SLUS_907.13", 0x80010000u, image.string()),
                  "tolvane: text image guard armed (0x80010000..0x80012000, disc SLUS_907.13)\n")
            << image;
    }
}

TEST_F(Guard, TheBootLineNamesTheFileInAnyCaseOfItsMarker) {
    struct Case {
        const char *cnf;
        const char *file;  // on the disc (ISO names are upper case)
        const char *name;  // in the line: as SYSTEM.CNF writes it
    } cases[] = {
        {"BOOT = CDROM:\\X.EXE;1\r\n", "X.EXE", "X.EXE"},
        {"BOOT=cdrom:/Boot.Exe\n", "BOOT.EXE", "Boot.Exe"},
        {"BOOT = CdRom:\\\\BOOT.EXE;1\r\n", "BOOT.EXE", "BOOT.EXE"},
    };
    for (const Case &c : cases) {
        const discfix::TreeDisc d = disc({{"SYSTEM.CNF", text(c.cnf)}, {c.file, exe_image(0x1000)}});
        EXPECT_EQ(arm("", 0x80010000u, d.cue.string()),
                  std::string("tolvane: text image guard armed (0x80010000..0x80011000, disc ") + c.name + ")\n")
            << c.cnf;
        fs::remove_all(root() / "tree");
    }
}

TEST_F(Guard, WithoutASourceItOnlyWarns) {
    // A boot line without the marker names nothing.
    const discfix::TreeDisc d = disc({{"SYSTEM.CNF", text("BOOT = X.EXE;1\r\n")}, {"X.EXE", exe_image(0x1000)}});
    EXPECT_EQ(arm("", 0x80010000u, d.iso.string()), kWarning);
    // Neither a local file nor a disc; a disc that does not open.
    EXPECT_EQ(arm("generated/MISSING.EXE", 0x80010000u, ""), kWarning);
    EXPECT_EQ(arm("", 0x80010000u, (root() / "nothing.cue").string()), kWarning);
    EXPECT_EQ(dirty_ram_text_image_registered(), 0);
}

// ---- the read cap -----------------------------------------------------------

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// 64 MiB of file to read, far more than RAM holds; its bytes are a hole of
// the file system, so only what the guard reads grows the process.
constexpr uint64_t kHugeFile = 64ull << 20;

TEST_F(Guard, ACraftedDirectoryEntryClaimingFourGiBReadsNoMoreThanRamHolds) {
    // The root (LBA 18) holds SYSTEM.CNF (20) and BIG.EXE (24), whose
    // record claims 0xFFFFFFFF bytes; the image runs on for 64 MiB.
    const std::string cnf = idfix::boot_line("BIG.EXE");
    discfix::Volume v(25);
    v.descriptor("GUARD", 18, discfix::kCooked);
    v.directory(18, discfix::kCooked, 18,
                {{"BIG.EXE;1", 24, 0xFFFFFFFFu, false}, {"SYSTEM.CNF;1", 20, uint32_t(cnf.size()), false}});
    v.file(20, Bytes(cnf.begin(), cnf.end()));
    v.file(24, exe_image(0));
    const fs::path image = root() / "crafted.iso";
    ASSERT_TRUE(discfix::write_file(image, v.bytes()));
    fs::resize_file(image, kHugeFile);

    const uint64_t cap = 2048 + memory_get_ram_bytes();
    const long before = peak_rss_kib();
    char want[96];
    std::snprintf(want, sizeof want, "tolvane: text image guard armed (0x80010000..0x%08X, disc BIG.EXE)\n",
                  0x80010000u + memory_get_ram_bytes());
    EXPECT_EQ(arm("", 0x80010000u, image.string()), want);
    EXPECT_LT(uint64_t(peak_rss_kib() - before) * 1024, cap + (16u << 20));
}

TEST_F(Guard, AHugeLocalExeReadsNoMoreThanRamHolds) {
    const fs::path local = root() / "HUGE.EXE";
    ASSERT_TRUE(discfix::write_file(local, exe_image(0x1000)));
    fs::resize_file(local, kHugeFile);

    const uint64_t cap = 2048 + memory_get_ram_bytes();
    const long before = peak_rss_kib();
    char want[96];
    std::snprintf(want, sizeof want, "tolvane: text image guard armed (0x80010000..0x%08X, local EXE)\n",
                  0x80010000u + memory_get_ram_bytes());
    EXPECT_EQ(arm(local.string(), 0x80010000u, ""), want);
    EXPECT_LT(uint64_t(peak_rss_kib() - before) * 1024, cap + (16u << 20));
}

}  // namespace
