// Shared pieces of the package archive tests: sample contents (text,
// random bytes, zeros, mixed data made once per test binary), manifests,
// and a mods root in a scratch folder with a look at everything in it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "modpkg/mod_package_manager.h"
#include "tests/mod-catalog/catalog_tree.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/zip_writer.h"

namespace mod_install {

using Bytes = std::vector<uint8_t>;

inline Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t &x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// Words and numbers in lines, as a text file of a package would hold.
inline Bytes text_bytes(size_t n, uint32_t seed = 7) {
    static const char *words[] = {"overlay", "patch",  "feature", "the",  "of",     "speed",  "battle",
                                  "menu",    "sector", "0x8001",  "true", "false",  "option", "=",
                                  "[[patch]]", "value", "\n",     "  ",   "string", "game"};
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(n + 16);
    while (b.size() < n) {
        const char *w = words[rng() % 20];
        b.insert(b.end(), w, w + std::char_traits<char>::length(w));
        b.push_back(rng() % 7 == 0 ? '\n' : ' ');
    }
    b.resize(n);
    return b;
}

// 1 MiB of text, random bytes, zeros and runs in turn, made once.
inline const Bytes &mixed_mib() {
    static const Bytes data = [] {
        Bytes b;
        for (int part = 0; part < 16; ++part) {
            Bytes piece;
            switch (part % 4) {
            case 0: piece = text_bytes(65536, part); break;
            case 1: piece = random_bytes(65536, part); break;
            case 2: piece = Bytes(65536, 0); break;
            default:
                for (int i = 0; i < 65536; ++i) piece.push_back(static_cast<uint8_t>((i / 300) * 37));
            }
            b.insert(b.end(), piece.begin(), piece.end());
        }
        return b;
    }();
    return data;
}

inline std::string manifest(const std::string &id = "demo", const std::string &version = "1.0.0",
                            const std::string &more = "") {
    return mod_catalog_tree::head(id, version) + mod_catalog_tree::feature("f") + more;
}

inline std::string read_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path under root (relative, sorted), with each file's bytes.
inline std::string tree_listing(const std::filesystem::path &root) {
    std::vector<std::string> lines;
    std::error_code ec;
    if (!std::filesystem::exists(root, ec)) return "";
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string line = std::filesystem::relative(it->path(), root).string();
        if (it->is_symlink()) line += " -> link";
        else if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            line += " = " + std::string(std::istreambuf_iterator<char>(in), {});
        } else line += "/";
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string &l : lines) out += l + "\n";
    return out;
}

// A mods root in a scratch folder with one bundled and one installed
// package and a state file, for checks that a refusal changed nothing.
class ModsRoot {
public:
    ModsRoot() : dir_("mod_install") {
        mod_catalog_tree::write_text(root() / "bundled/base/1.0.0/manifest.toml", manifest("base", "1.0.0"));
        mod_catalog_tree::write_text(root() / "installed/old/2.0.0/manifest.toml", manifest("old", "2.0.0"));
        mod_catalog_tree::write_text(root() / "state.toml", "# the player's choices\n");
    }
    std::filesystem::path root() const { return std::filesystem::path(dir_.path()) / "mods"; }
    std::filesystem::path file(const std::string &name) const { return std::filesystem::path(dir_.path()) / name; }
    std::filesystem::path write_archive(const std::string &name, const Bytes &bytes) const {
        write_bytes(file(name), bytes);
        return file(name);
    }

private:
    ScratchDir dir_;
};

}  // namespace mod_install
