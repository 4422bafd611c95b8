// The mod-commit tests' material: the sum1to1000 test disc (cue/bin and the
// 2,048-byte ISO, a CHD made from the cue/bin with chdman, a copy with other
// DATA.TXT bytes and an xdelta3 delta to it), digests worked out by
// Python's hashlib over named bytes (never by the module under test), mod
// packages written in the manifest format into a scratch mods root with
// the player's state file, and the decoder scripts of the failure rows.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace commit_world {

namespace fs = std::filesystem;

inline std::string guest_disc(const std::string &file) { return std::string(PSX_GUEST_DIR) + "/disc/" + file; }
inline std::string stock_cue() { return guest_disc("sum1to1000.cue"); }
inline std::string stock_bin() { return guest_disc("sum1to1000.bin"); }
inline std::string stock_iso() { return guest_disc("sum1to1000.iso"); }

// The first byte of DATA.TXT's user data in the raw image (sector 33), and
// the "li v0, 1000" of the boot executable's loop bound (sector 38).
constexpr uint64_t kDataTxtRaw = 33 * 2352 + 24;
constexpr uint64_t kLoopBoundRaw = 0x16490;

inline void write_text(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string quoted(const std::string &text) { return "\"" + text + "\""; }

// hashlib's SHA-256 of the ranges (offset, length) of a file, in order;
// the whole file when none is given.
inline std::string hashlib(const std::string &path, const std::vector<std::pair<uint64_t, uint64_t>> &ranges = {}) {
    std::string script = "import hashlib,sys\nf=open(sys.argv[1],'rb')\nh=hashlib.sha256()\n";
    if (ranges.empty()) script += "h.update(f.read())\n";
    for (const auto &r : ranges)
        script += "f.seek(" + std::to_string(r.first) + ")\nh.update(f.read(" + std::to_string(r.second) + "))\n";
    script += "print(h.hexdigest())\n";
    const ToolRun r = run_tool(PSX_PYTHON3, "-c " + shell_word(script) + shell_word(path));
    std::string out = r.output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return r.status == 0 ? out : "python failed: " + out;
}

inline std::string hashlib_bytes(const std::string &bytes) {
    ScratchDir dir("mod_commit_hash");
    write_text(dir.file("bytes"), bytes);
    return hashlib(dir.file("bytes"));
}

// A CHD of the cue/bin, made by chdman in dir. Stored without compression:
// chdman 0.251's compressed CHD of this small, mostly empty disc cannot be
// opened again, by chdman itself neither ("Decompression error").
inline std::string make_chd(const ScratchDir &dir) {
    const std::string out = dir.file("sum1to1000.chd");
    const ToolRun r =
        run_tool(PSX_CHDMAN, "createcd -c none -i " + shell_word(stock_cue()) + "-o " + shell_word(out));
    return r.status == 0 ? out : std::string();
}

// A copy of the raw image with the bytes at offset replaced.
inline void write_changed_copy(const std::string &from, const std::string &to, uint64_t offset,
                               const std::string &bytes) {
    std::vector<uint8_t> image = read_bytes(from);
    for (size_t i = 0; i < bytes.size(); ++i) image.at(offset + i) = static_cast<uint8_t>(bytes[i]);
    fs::create_directories(fs::path(to).parent_path());
    write_bytes(to, image);
}

// xdelta3's delta from one image to another.
inline bool make_delta(const std::string &from, const std::string &to, const std::string &patch) {
    return run_tool(PSX_XDELTA3, "-e -f -s " + shell_word(from) + shell_word(to) + shell_word(patch)).status == 0;
}

// An executable shell script.
inline void write_script(const fs::path &path, const std::string &body) {
    write_text(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// A version-7 manifest for the game id (and the disc digest, when given)
// with the tables after its head: without [[feature]] tables a package
// whose one feature is "legacy".
inline std::string manifest(const std::string &id, const std::string &game, const std::string &tables,
                            const std::string &disc_sha = "") {
    return "format_version = 7\nid = " + quoted(id) + "\nversion = \"1.0.0\"\nname = " + quoted(id) +
           "\n[[target]]\ngame_id = " + quoted(game) + "\n" +
           (disc_sha.empty() ? "" : "disc_sha256 = " + quoted(disc_sha) + "\n") + tables;
}

inline std::string derived_table(const std::string &patch, const std::string &patch_sha, uint64_t size,
                                 const std::string &output_sha) {
    return "[[derived_disc]]\nkind = \"vcdiff\"\npatch = " + quoted(patch) + "\npatch_sha256 = " + quoted(patch_sha) +
           "\noutput_size = " + std::to_string(size) + "\noutput_sha256 = " + quoted(output_sha) + "\n";
}

// A mods root in a scratch folder: packages under installed/<id>/1.0.0 and
// the state file.
class ModsRoot {
public:
    explicit ModsRoot(const ScratchDir &dir, const std::string &name = "mods") : root_(dir.file(name)) {
        fs::create_directories(root_);
    }
    const fs::path &root() const { return root_; }
    fs::path package_dir(const std::string &id) const { return root_ / "installed" / id / "1.0.0"; }
    void add(const std::string &id, const std::string &manifest) const {
        write_text(package_dir(id) / "manifest.toml", manifest);
    }
    // Package switches (enabled packages without feature tables) and
    // feature switches "package/feature".
    void state(const std::vector<std::string> &packages, const std::vector<std::string> &features = {}) const {
        std::string text = "format_version = 2\n";
        for (const std::string &p : packages) text += "\n[[package]]\nid = " + quoted(p) + "\nenabled = true\n";
        for (const std::string &f : features) {
            const size_t slash = f.find('/');
            text += "\n[[feature]]\npackage_id = " + quoted(f.substr(0, slash)) +
                    "\nid = " + quoted(f.substr(slash + 1)) + "\nenabled = true\n";
        }
        write_text(root_ / "state.toml", text);
    }
    std::vector<std::string> cache_files() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(root_ / "cache", ec)) names.push_back(e.path().filename().string());
        return names;
    }

private:
    fs::path root_;
};

// The derived-disc material in dir: the changed copy of the raw image (its
// DATA.TXT's first bytes, or the loop bound) and the delta in the folder
// of the package "derived.pkg", which add_derived_package writes for a
// game id.
struct DerivedDisc {
    std::string changed;
    std::string patch;
    std::string patch_sha;
    std::string output_sha;
    uint64_t size = 0;
};

inline DerivedDisc make_derived(const ScratchDir &dir, const ModsRoot &mods, uint64_t offset = kDataTxtRaw,
                                const std::string &bytes = "CHANGED!") {
    DerivedDisc d;
    d.changed = dir.file("changed.bin");
    write_changed_copy(stock_bin(), d.changed, offset, bytes);
    d.patch = (mods.package_dir("derived.pkg") / "disc.vcdiff").string();
    fs::create_directories(mods.package_dir("derived.pkg"));
    EXPECT_TRUE(make_delta(stock_bin(), d.changed, d.patch));
    d.patch_sha = hashlib(d.patch);
    d.output_sha = hashlib(d.changed);
    d.size = fs::file_size(d.changed);
    return d;
}

inline void add_derived_package(const ModsRoot &mods, const std::string &game, const DerivedDisc &d,
                                const std::string &patch_sha = "") {
    const std::string table =
        derived_table("disc.vcdiff", patch_sha.empty() ? d.patch_sha : patch_sha, d.size, d.output_sha);
    mods.add("derived.pkg", manifest("derived.pkg", game, table));
}

}  // namespace commit_world
