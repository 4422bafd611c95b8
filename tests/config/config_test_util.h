// A scratch game folder for the configuration tests: game.toml texts written
// into it, a valid PS-X EXE beside them, and the loader's result or message.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/config_loader.h"
#include "tests/guestkit/exe_builder.h"
#include "tests/support/scratch_dir.h"

namespace config_test {

// The smallest valid head of a game.toml: [game] with the whole layout given
// (so no executable is read) and [recompiler] with its seeds.
inline const std::string kGame = R"([game]
name = "Brimwald - Gate of Ostermere"
exe = "GAME.EXE"
load_address = "0x80010000"
entry_pc = "0x80010000"
text_size = "0x1000"
stack_base = "0x801FFFF0"
)";
inline const std::string kRecompiler = "\n[recompiler]\nseeds = \"seeds.toml\"\n";
inline const std::string kBase = kGame + kRecompiler;

class GameDir {
public:
    // The folder is its own project root (it holds a ".gitignore").
    GameDir() : dir_("config_test") {
        write("", ".gitignore");
        write_exe("GAME.EXE", guestkit::ExeFields{});
    }

    const std::string &path() const { return dir_.path(); }
    std::filesystem::path file(const std::string &name) const { return dir_.file(name); }

    std::filesystem::path write(const std::string &text, const std::string &name = "game.toml") const {
        std::filesystem::path p = file(name);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::filesystem::path write_exe(const std::string &name, const guestkit::ExeFields &fields) const {
        std::filesystem::path p = file(name);
        std::vector<uint8_t> bytes = guestkit::make_exe(fields);
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }

    TolvaneV4::GameConfig load(const std::string &text) const { return TolvaneV4::load_game_config(write(text)); }

    // The message of the load's exception ("" when the file loads).
    std::string error(const std::string &text) const {
        try {
            TolvaneV4::load_game_config(write(text));
        } catch (const std::exception &e) {
            return e.what();
        }
        return "";
    }

private:
    ScratchDir dir_;
};

} // namespace config_test
