// The game-option tests' machine: guest RAM behind the memory map (a zero
// BIOS), a scratch folder for game_options.toml and the saved values file,
// and arming from GameOption records the way start-up does it.
#pragma once

#include "settings_world.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "config/game_options.h"
#include "core/memory.h"
#include "tests/support/zero_bios.h"

namespace settings_test {

class OptionsWorld : public SeamTest {
protected:
    void SetUp() override {
        const std::string bios = zero_bios_file();
        ASSERT_FALSE(bios.empty());
        memory_init(bios.c_str());
        unlink(bios.c_str());
    }
    void TearDown() override {
        game_options_configure(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        SeamTest::TearDown();
    }

    // The options of a game_options.toml text.
    std::vector<TolvaneV4::GameOption> options(const std::string &toml) {
        return TolvaneV4::load_game_options(folder.write("game_options.toml", toml));
    }

    // Arms the options with the saved values file (the ranges cut to 32 bits,
    // or the whole 32-bit range without one).
    void arm(const std::vector<TolvaneV4::GameOption> &opts, const std::string &saved_name = "game.options") {
        std::vector<uint32_t> addrs;
        std::vector<uint8_t> sizes;
        std::vector<const char *> names;
        std::vector<int32_t> mins, maxs;
        for (const TolvaneV4::GameOption &o : opts) {
            addrs.push_back(o.addr);
            sizes.push_back(uint8_t(o.size));
            names.push_back(o.name.c_str());
            mins.push_back(o.has_range ? int32_t(o.min) : INT32_MIN);
            maxs.push_back(o.has_range ? int32_t(o.max) : INT32_MAX);
        }
        game_options_configure(folder.file(saved_name).c_str(), addrs.data(), sizes.data(), names.data(),
                               mins.data(), maxs.data(), int(opts.size()));
    }

    void arm_with_saved(const std::vector<TolvaneV4::GameOption> &opts, const std::string &saved) {
        folder.write("game.options", saved);
        arm(opts);
    }

    // Guest RAM bytes through the RAM pointer (physical offsets).
    static void poke(uint32_t address, std::initializer_list<uint8_t> bytes) {
        uint32_t at = address & 0x1FFFFFu;
        for (uint8_t b : bytes) memory_get_ram_ptr()[at++] = b;
    }

    static std::string report(int32_t size = 3072) {
        std::vector<char> buf(size_t(size) + 1, 'X');
        const int32_t n = game_options_debug_json(buf.data(), size);
        return std::string(buf.data(), size_t(n));
    }

    Folder folder{"game_options_test"};
};

// One option of the given name at an address, without a range.
inline TolvaneV4::GameOption option(const std::string &name, uint32_t addr, int size = 1) {
    TolvaneV4::GameOption o;
    o.name = name;
    o.addr = addr;
    o.size = size;
    return o;
}

} // namespace settings_test
