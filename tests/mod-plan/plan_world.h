// The mod-plan tests' material: the sum1to1000 guest program's executable
// (its entry point, its text and the address of its loop bound "1000"), a
// machine whose RAM holds that text as the BIOS would leave it, mod
// packages with patch and overlay tables committed through the runtime's
// own lifecycle in a scratch mods root, and the printed lines of a call.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "modrt/mod_runtime.h"
#include "cdrom/iso_reader.h"
#include "cdrom/iso_reader_c.h"
#include "modrt/mod_runtime_plan.h"
#include "tests/mod-commit/commit_world.h"
#include "tests/support/zero_bios.h"

namespace plan_world {

using namespace commit_world;
using Bytes = std::vector<uint8_t>;

const std::string kGame = "TOLV-00106";

inline std::string guest_exe_path() { return std::string(PSX_GUEST_DIR) + "/sum1to1000.exe"; }

inline uint32_t le32(const Bytes &b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}

// The PS-X EXE: header words pc0 (0x10), t_addr (0x18), t_size (0x1C),
// the text from byte 0x800. loop_bound: the address of the one
// "addiu rt, zero, 1000" of the program (its volatile loop limit).
struct GuestExe {
    uint32_t pc0 = 0, t_addr = 0;
    Bytes text;
    uint32_t loop_bound = 0;
    uint32_t loop_word = 0;
    uint32_t word_at(uint32_t address) const { return le32(text, address - t_addr); }
};

inline const GuestExe &guest_exe() {
    static const GuestExe exe = [] {
        GuestExe e;
        const Bytes file = read_bytes(guest_exe_path());
        e.pc0 = le32(file, 0x10);
        e.t_addr = le32(file, 0x18);
        e.text.assign(file.begin() + 0x800, file.begin() + 0x800 + le32(file, 0x1C));
        int found = 0;
        for (size_t at = 0; at + 4 <= e.text.size(); at += 4)
            if ((le32(e.text, at) & 0xFFE0FFFFu) == 0x240003E8u) {
                e.loop_bound = e.t_addr + uint32_t(at);
                e.loop_word = le32(e.text, at);
                ++found;
            }
        EXPECT_EQ(found, 1) << "the loop bound of sum1to1000";
        return e;
    }();
    return exe;
}

inline std::string hex(const Bytes &b) {
    static const char *digits = "0123456789abcdef";
    std::string text;
    for (uint8_t v : b) text += {digits[v >> 4], digits[v & 15]};
    return text;
}
inline Bytes word_bytes(uint32_t w) { return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)}; }

// RAM as the BIOS leaves it before the entry point: zeros and the text at
// t_addr; the dirty-RAM bitmap empty.
inline void machine_with_exe(const Bytes &text = guest_exe().text) {
    const std::string bios = zero_bios_file();
    memory_init(bios.c_str());
    ::unlink(bios.c_str());
    std::memcpy(memory_get_ram_ptr() + (guest_exe().t_addr & 0x1FFFFFu), text.data(), text.size());
    const uint32_t zeros[DIRTY_RAM_BITMAP_WORDS] = {};
    dirty_ram_set_bitmap_words(zeros, DIRTY_RAM_BITMAP_WORDS);
}

inline Bytes ram(uint32_t address, size_t length) {
    const uint8_t *p = memory_get_ram_ptr() + (address & 0x1FFFFFu);
    return Bytes(p, p + length);
}
inline void put_ram(uint32_t address, const Bytes &bytes) {
    std::memcpy(memory_get_ram_ptr() + (address & 0x1FFFFFu), bytes.data(), bytes.size());
}

inline std::vector<uint32_t> dirty_pages() {
    std::vector<uint32_t> pages;
    for (uint32_t w = 0; w < DIRTY_RAM_BITMAP_WORDS; ++w)
        for (uint32_t b = 0; b < 32; ++b)
            if (dirty_ram_get_bitmap_word(w) >> b & 1) pages.push_back(w * 32 + b);
    return pages;
}

// The tables of a package's [[patch]] and [[overlay]] entries, all owned by
// feature "f".
inline std::string target_key(const std::string &target, uint64_t at) {
    return "target = " + quoted(target) + "\n" + (target == "main_exe" ? "address = " : "offset = ") +
           std::to_string(at) + "\n";
}
inline std::string patch(const std::string &target, uint64_t at, const Bytes &expected, const Bytes &replace) {
    return "[[patch]]\nfeature = \"f\"\n" + target_key(target, at) + "expected = " + quoted(hex(expected)) +
           "\nreplace = " + quoted(hex(replace)) + "\n";
}
// Sparse fields: (offset in the guard, bytes).
inline std::string sparse_patch(const std::string &target, uint64_t at, const Bytes &expected,
                                const std::vector<std::pair<uint64_t, Bytes>> &fields) {
    std::string list;
    for (const auto &f : fields)
        list += std::string(list.empty() ? "" : ", ") + "{ offset = " + std::to_string(f.first) +
                ", replace = " + quoted(hex(f.second)) + " }";
    return "[[patch]]\nfeature = \"f\"\n" + target_key(target, at) + "expected = " + quoted(hex(expected)) +
           "\nfields = [ " + list + " ]\n";
}
// The payload goes to the package folder as file (Package::files).
inline std::string overlay(const std::string &target, uint64_t offset, const std::string &file,
                           const Bytes &payload) {
    return "[[overlay]]\nfeature = \"f\"\ntarget = " + quoted(target) + "\noffset = " + std::to_string(offset) +
           "\nfile = " + quoted(file) + "\nsha256 = " +
           quoted(hashlib_bytes(std::string(payload.begin(), payload.end()))) + "\n";
}

// One package "plan.pkg" with feature "f" on, committed for the disc: the
// runtime initialised over a fresh mods root with the guest's entry point
// and executable. disc_sha (required with overlays): every target's.
struct Package {
    Package(std::string t, std::vector<std::pair<std::string, Bytes>> f = {}, std::string sha = "")
        : tables(std::move(t)), files(std::move(f)), disc_sha(std::move(sha)) {}
    std::string tables;
    std::vector<std::pair<std::string, Bytes>> files;
    std::string disc_sha;
};

inline std::string commit_package(const ScratchDir &dir, const Package &p, const std::string &disc,
                                  const std::string &root = "mods") {
    ModsRoot mods(dir, root);
    mods.add("plan.pkg", manifest("plan.pkg", kGame, "[[feature]]\nid = \"f\"\nname = \"F\"\n" + p.tables, p.disc_sha));
    for (const auto &f : p.files) write_bytes(mods.package_dir("plan.pkg") / f.first, f.second);
    mods.state({}, {"plan.pkg/f"});
    std::string error;
    EXPECT_TRUE(TolvaneV4::mod_runtime_initialize(mods.root(), kGame, guest_exe().pc0, guest_exe_path(), &error))
        << error;
    EXPECT_TRUE(TolvaneV4::mod_runtime_state().catalog.problems.empty()) << "the manifest is read whole";
    EXPECT_TRUE(TolvaneV4::mod_runtime_commit(disc, &error)) << error;
    EXPECT_TRUE(TolvaneV4::mod_runtime_state().committed.ok);
    return TolvaneV4::mod_runtime_fingerprint();
}

struct Printed {
    std::string out, err;
};
inline Printed printed(const std::function<void()> &call) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    Printed p;
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

inline std::string applied_line(const std::string &fp) { return "tolvane: applied mod plan " + fp + "\n"; }
inline std::string rejected_line(const std::string &fp, uint32_t at) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "tolvane: mod plan %s rejected at 0x%08X (expected-byte guard failed; booting unmodified)\n",
                  fp.c_str(), at);
    return text;
}
inline std::string reapplied_line(const std::string &fp) {
    return "tolvane: reapplied mod plan " + fp + " after savestate restore\n";
}
inline std::string restore_rejected_line(const std::string &fp, uint32_t at) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "tolvane: mod plan %s rejected after savestate restore at 0x%08X (expected-byte guard failed)\n",
                  fp.c_str(), at);
    return text;
}

// A disc made by psx-disc-build once per process: DATA.TXT of the stock
// disc, a directory DIR holding INNER.TXT, an empty file EMPTY.TXT and an
// XA audio file AUDIO.XA of Form 2 sectors. Its cue sheet's path.
inline std::string built_cue() {
    static ScratchDir *dir = new ScratchDir("mod_plan_disc");
    static const std::string cue = [] {
        const std::string tree = dir->file("tree");
        std::filesystem::create_directories(tree + "/DIR");
        std::filesystem::copy_file(guest_disc("sum1to1000.tree/DATA.TXT"), tree + "/DATA.TXT");
        write_text(tree + "/DIR/INNER.TXT", "inner\n");
        write_text(tree + "/EMPTY.TXT", "");
        const ToolRun r = run_tool(PSX_DISC_BUILD, "--tree " + shell_word(tree) + "--out " +
                                                       shell_word(dir->file("built")) + "--xa AUDIO.XA:sectors=2");
        EXPECT_EQ(r.status, 0) << r.output;
        return dir->file("built.cue");
    }();
    return cue;
}

inline PS1::ISOFileEntry disc_file(const std::string &image, const std::string &path) {
    PS1::ISOReader reader;
    PS1::ISOFileEntry entry;
    EXPECT_TRUE(reader.Open(image)) << reader.LastOpenError();
    EXPECT_TRUE(reader.FindFile(path, entry)) << path;
    return entry;
}

// Stock sectors, read by the image reader itself (never patched).
inline Bytes stock_user(const std::string &image, uint32_t sector) {
    PS1::ISOReader reader;
    Bytes b(2048);
    EXPECT_TRUE(reader.Open(image) && reader.ReadSector(sector, b.data()));
    return b;
}
inline Bytes stock_raw(const std::string &image, uint32_t sector) {
    PS1::ISOReader reader;
    Bytes b(2352);
    EXPECT_TRUE(reader.Open(image) && reader.ReadRawSector(sector, b.data()));
    return b;
}

// Sectors as the drive reads them, through the flat interface (and so
// through the sector hook); empty when the read fails.
struct Drive {
    explicit Drive(const std::string &image) : handle(iso_open(image.c_str())) { EXPECT_NE(handle, nullptr); }
    ~Drive() {
        if (handle) iso_close(handle);
    }
    Bytes user(uint32_t sector) const {
        Bytes b(2048);
        return iso_read_sector(handle, sector, b.data(), b.size()) ? b : Bytes();
    }
    Bytes raw(uint32_t sector) const {
        Bytes b(2352);
        return iso_read_raw_sector(handle, sector, b.data(), b.size()) ? b : Bytes();
    }
    IsoHandle *handle;
};

inline Bytes with(Bytes b, size_t at, const Bytes &bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + at);
    return b;
}
inline Bytes slice(const Bytes &b, size_t at, size_t length) { return Bytes(b.begin() + at, b.begin() + at + length); }

}  // namespace plan_world
