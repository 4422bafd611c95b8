// Decompression bombs: a tiny archive announcing a 256 MiB entry is refused
// before its output is reserved (peak memory checked in a child process of
// the release build), while 100 MiB of zeros deflated by zlib at level 9
// installs.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/mod-install/install_support.h"

using namespace mod_install;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasureMemory = false;  // the sanitizer's own heap hides the figure
#else
constexpr bool kMeasureMemory = true;
#endif

long peak_kib() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(ModInstallBombs, ATinyArchiveAnnouncingAHugeEntryIsRefusedWithoutTheMemory) {
    ModsRoot mods;
    ZipWriterEntry bomb = ZipWriterEntry::bytes("bomb.bin", Bytes(1000, 0)).deflated(9);
    bomb.uncompressed_size = 0x0FFFF000;
    ZipWriter zip;
    zip.add(ZipWriterEntry::text("manifest.toml", manifest()));
    zip.add(bomb);
    const Bytes archive = zip.bytes();
    ASSERT_LT(archive.size(), 1024u);
    const auto path = mods.write_archive("bomb.tolmod", archive);

    // A child of its own, so that the peak is this installation's.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const long before = peak_kib();
        TolvaneV4::ModPackageManager manager(mods.root());
        std::string error;
        const bool installed = manager.install_archive(path, nullptr, nullptr, &error);
        const long grown = peak_kib() - before;
        int code = 0;
        if (installed || error != "cannot inflate ZIP entry: bomb.bin") code = 1;
        else if (kMeasureMemory && grown >= 16 * 1024) code = 2;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "not refused with the inflate message";
    EXPECT_NE(WEXITSTATUS(status), 2) << "peak memory grew by 16 MiB or more";
    EXPECT_EQ(tree_listing(mods.root() / ".staging"), "");
}

TEST(ModInstallBombs, ZerosDeflatedByZlibAtLevelNineInstall) {
    ModsRoot mods;
    const Bytes zeros(100u << 20, 0);
    ZipWriter zip;
    zip.add(ZipWriterEntry::text("manifest.toml", manifest()));
    zip.add(ZipWriterEntry::bytes("zeros.bin", zeros).deflated(9));
    const Bytes archive = zip.bytes();
    EXPECT_LT(archive.size(), 200u << 10);
    TolvaneV4::ModPackageManager manager(mods.root());
    std::string error;
    ASSERT_TRUE(manager.install_archive(mods.write_archive("zeros.tolmod", archive), nullptr, nullptr, &error))
        << error;
    EXPECT_EQ(std::filesystem::file_size(mods.root() / "installed/demo/1.0.0/zeros.bin"), zeros.size());
}

}  // namespace
