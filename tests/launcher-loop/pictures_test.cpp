// The loop's pictures and fonts from the folder of the executable: copies
// of this test executable in scratch folders, without assets, with an
// empty fonts folder, and with pad pictures of each header (copy_run.cpp).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/launcher_loop_harness.h"

namespace loop_test {
namespace {

namespace fs = std::filesystem;

// A 4 x 4 uncompressed TGA (top-left origin) of one colour with a white
// centre, at depth 24 or 32 (alpha 128 at 32).
std::string tga(int depth) {
    // The 18 zero bytes are the TGA header, and only what differs from zero is set. Type 2 is
    // uncompressed true colour; width and height are little-endian 16-bit fields, so writing 4 to
    // their low bytes is enough.
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = 4;
    out[14] = 4;
    out[16] = char(depth);
    // Bit 5 puts the origin at the top left, and the low four bits count alpha bits per pixel:
    // 0x28 declares 8 of them for depth 32, 0x20 none for depth 24.
    out[17] = char(depth == 32 ? 0x28 : 0x20);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool centre = (x == 1 || x == 2) && (y == 1 || y == 2);
            // The explicit length matters for the magenta: it holds a zero byte, at which a plain
            // C string would end after one byte and leave the picture short. Both colours read the
            // same in BGR and RGB order.
            out += centre ? std::string("\xff\xff\xff", 3) : std::string("\xff\x00\xff", 3);
            if (depth == 32) out += char(128);
        }
    return out;
}

class Copies : public LoopWorld {
protected:
    // The copy in dir/bin with the given files (relative name, bytes)
    // started with LOOP_COPY_RUN; its standard error.
    std::string run_copy(const std::string &name, const std::vector<std::pair<std::string, std::string>> &files,
                         bool with_assets) {
        const fs::path dir = fs::path(scratch.path()) / name;
        // An existing folder is accepted here, so a test may fill dir/assets before the call and
        // pass with_assets as false to keep exactly what it placed there.
        fs::create_directories(dir / "assets");
        const fs::path built = fs::path(SDL_GetBasePath()) / "assets";
        if (with_assets) fs::copy(built, dir / "assets", fs::copy_options::recursive);
        for (const auto &[rel, bytes] : files) {
            fs::create_directories((dir / rel).parent_path());
            std::ofstream(dir / rel, std::ios::binary) << bytes;
        }
        const fs::path exe = dir / "loop_copy";
        // The link resolves to the running test binary. A real copy is needed because
        // SDL_GetBasePath follows the executable's folder, which makes dir/assets the copy's own.
        // copy_file throws when the target exists, so each name serves one run per scratch folder.
        fs::copy_file("/proc/self/exe", exe);
        const std::string err = (dir / "err.txt").string();
        const pid_t pid = fork();
        if (pid == 0) {
            // Standard error is redirected before execl so that the new program inherits it. Exit
            // codes 126 and 127 tell a failed redirect from a failed exec, and _exit keeps the
            // forked child from running the test process's exit handlers.
            if (!std::freopen(err.c_str(), "w", stderr)) _exit(126);
            setenv("LOOP_COPY_RUN", "1", 1);
            execl(exe.c_str(), exe.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        std::string text = slurp(err);
        // The marker travels in the returned text, so a crash by signal or a nonzero exit shows up
        // in the same string the callers search.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "\n(copy did not exit 0)";
        return text;
    }
};

TEST_F(Copies, WithoutAssetsEveryPictureIsAbsentAndTheBuiltInFontDraws) {
    const std::string err = run_copy("bare", {}, false);
    EXPECT_NE(err.find("pictures present=0\n"), std::string::npos) << err;
    EXPECT_NE(err.find("main face=ProggyClean.ttf"), std::string::npos) << err;
    EXPECT_NE(err.find("result=2\n"), std::string::npos) << err;
    EXPECT_EQ(count_of(err, "[vui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n"), 1)
        << err;
    EXPECT_EQ(count_of(err, "[vui] color emoji backend: none; flags: provider\n"), 1) << err;
    EXPECT_EQ(err.find("(copy did not exit 0)"), std::string::npos) << err;
}

TEST_F(Copies, AnEmptyFontsFolderGivesTheBuiltInFont) {
    // The img folder is filled in beforehand while fonts stays empty, so the font fallback is
    // tested with the pictures still present.
    const fs::path assets = fs::path(scratch.path()) / "nofonts" / "assets";
    fs::create_directories(assets / "fonts");
    fs::copy(fs::path(SDL_GetBasePath()) / "assets" / "img", assets / "img", fs::copy_options::recursive);
    const std::string err = run_copy("nofonts", {}, false);
    EXPECT_NE(err.find("main face=ProggyClean.ttf"), std::string::npos) << err;
    EXPECT_NE(err.find("pictures present=10\n"), std::string::npos) << err;
    EXPECT_EQ(count_of(err, "[vui] color emoji backend: none; flags: bundled sheet\n"), 1) << err;
}

TEST_F(Copies, ThePadPictureIsColourKeyedUnlessItsTgaDepthIs32) {
    struct Case {
        const char *name;
        std::string bytes;
        const char *want;
    };
    // At depth 24 the magenta corners become transparent (0) and the white centre opaque (255). At
    // depth 32 the file's own alpha of 128 survives everywhere, magenta included. Three bytes
    // cannot hold the 18-byte header, so no picture loads.
    const Case cases[] = {
        {"depth32", tga(32), "pad alpha corners=128,128,128,128 centre=128\n"},
        {"depth24", tga(24), "pad alpha corners=0,0,0,0 centre=255\n"},
        {"shorter than a header: absent", std::string("\x00\x00\x02", 3), "pictures present=0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string err = run_copy(c.name, {{"assets/img/pad.tga", c.bytes}}, false);
        EXPECT_NE(err.find(c.want), std::string::npos) << err;
        EXPECT_EQ(err.find("(copy did not exit 0)"), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace loop_test
