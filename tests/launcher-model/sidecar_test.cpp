// The sidecars beside the running executable: a rom.cfg found only there,
// and the commit's rom.cfg written in the working folder and beside the
// executable only for a cartridge whose every configured digest matched.
// This program lives in a folder of its own, and all its cases run in one
// test, so no other test sees the files it leaves beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_files.h"
#include "launcher/vorlinui_digests.h"
#include "model_support.h"

namespace {

using namespace lmtest;

class Sidecars : public InScratch {
protected:
    void SetUp() override {
        InScratch::SetUp();
        char dir[512];
        ASSERT_TRUE(launcher_files_exe_dir(dir, sizeof dir));
        exe_dir = dir;
        clean();
    }
    void TearDown() override {
        clean();
        InScratch::TearDown();
    }
    void clean() {
        for (const char *name : {"rom.cfg", "disc.cfg", "game.cfg"}) fs::remove(exe_dir + "/" + name);
    }
    bool exists(const std::string &path) const { return fs::exists(path); }

    std::string exe_dir;
};

TEST_F(Sidecars, BesideTheExecutable) {
    // Found only beside the executable.
    write_text(at("far/away.cue"), "x");
    write_text(exe_dir + "/rom.cfg", at("far/away.cue") + "\n");
    VorlinLauncherCConfig psx = psx_config();
    auto found = new_model();
    launcher_model_init(found.get(), nullptr, &psx, nullptr);
    EXPECT_STREQ(launcher_model_rom_path(found.get()), at("far/away.cue").c_str());
    // A working folder's own rom.cfg comes first.
    write_text(at("near.cue"), "x");
    write_text(at("rom.cfg"), at("near.cue") + "\n");
    launcher_model_init(found.get(), nullptr, &psx, nullptr);
    EXPECT_STREQ(launcher_model_rom_path(found.get()), at("near.cue").c_str());
    clean();
    fs::remove(at("rom.cfg"));

    // The commit's rule.
    const std::vector<uint8_t> rom = generated(4096, 11);
    write_bytes(at("roms/game.sfc"), rom);
    const uint32_t crc = vorlinui_crc32_compute(rom.data(), rom.size());
    uint8_t sha1[20];
    vorlinui_sha1_compute(rom.data(), rom.size(), sha1);
    char sha1_text[41];
    vorlinui_sha1_hex(sha1, sha1_text);
    const char *sha1s[] = {sha1_text};
    const std::string written = at("roms/game.sfc") + "\n";

    struct Case {
        const char *name;
        const char *platform;
        uint32_t crc;
        int codegen;
        const char *cache_name;
        bool writes;
    };
    const Case cases[] = {
        {"every digest matched", "SUPER NINTENDO", crc, 0, nullptr, true},
        {"the host's cache name", "SUPER NINTENDO", crc, 0, "game.cfg", true},
        {"a CRC that did not match", "SUPER NINTENDO", crc ^ 1, 0, nullptr, false},
        {"a disc profile", "PLAYSTATION", crc, 0, nullptr, false},
        {"with a code-generation host", "SUPER NINTENDO", crc, 1, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VorlinLauncherCConfig config;
        std::memset(&config, 0, sizeof config);
        config.platform_name = c.platform;
        config.has_expected_crc32 = 1;
        config.expected_crc32 = c.crc;
        config.expected_sha1 = sha1s;
        config.expected_sha1_count = 1;
        config.codegen_available = c.codegen;
        config.rom_cache_name = c.cache_name;
        auto model = new_model();
        launcher_model_init(model.get(), nullptr, &config, at("roms/game.sfc").c_str());
        VorlinLauncherCSettings back;
        launcher_model_commit(model.get(), &back);
        const std::string name = c.cache_name ? c.cache_name : "rom.cfg";
        EXPECT_EQ(exists(at(name)), c.writes);
        EXPECT_EQ(exists(exe_dir + "/" + name), c.writes);
        if (c.writes) {
            EXPECT_EQ(read_text(at(name)), written);
            EXPECT_EQ(read_text(exe_dir + "/" + name), written);
            EXPECT_FALSE(exists(at(name) + ".tmp"));
        }
        fs::remove(at(name));
        clean();
    }
}

}  // namespace
