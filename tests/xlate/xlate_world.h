// The text translation module on the test's own machine: its state reset
// between tests, table folders written into a scratch folder, guest RAM
// placed and read back, and dispatches with chosen registers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "modrt/text_xlate.h"
#include "modrt/text_xlate_internal.h"
#include "tests/support/scratch_dir.h"

namespace xw {

namespace tx = text_xlate;

inline void unset_switches() {
    for (const char *name : {"PSX_LANG", "PSX_XLATE_CAPTURE", "PSX_XLATE_LE", "PSX_XLATE_ALLOW_NUL"}) unsetenv(name);
}

// Empty tables, no folder, capture off, counters and ring at zero, the
// environment switches unread.
inline void reset_module() {
    unset_switches();
    {
        tx::XlateLock lock;
        tx::g_inv.clear();
        tx::g_dir.clear();
        tx::g_lang = "en";
        tx::load_tables_locked();
    }
    tx::g_capture_on.store(false);
    tx::publish_gate();
    std::memset(tx::g_scratch_ring, 0, sizeof tx::g_scratch_ring);
    tx::g_scratch_pos.store(0);
    tx::g_calls.store(0);
    tx::g_hits.store(0);
    tx::s_le_env = -1;
    tx::s_allow_nul_env = -1;
}

inline uint8_t *ram_at(uint32_t address) { return memory_get_ram_ptr() + (address & 0x1FFFFFu); }

inline void put_ram(uint32_t address, const std::vector<uint8_t> &bytes) {
    std::memcpy(ram_at(address), bytes.data(), bytes.size());
}

inline std::vector<uint8_t> get_ram(uint32_t address, size_t n) {
    const uint8_t *p = ram_at(address);
    return std::vector<uint8_t>(p, p + n);
}

inline std::vector<uint8_t> bytes_of(const std::string &hex) { return tx::hex_to_bytes(hex); }

// A base folder with its "translations" folder.
class Tables {
public:
    Tables() { std::filesystem::create_directories(dir()); }
    std::string base() const { return scratch_.path(); }
    std::filesystem::path dir() const { return std::filesystem::path(scratch_.path()) / "translations"; }
    void write(const std::string &name, const std::string &text) const {
        const std::filesystem::path tmp = dir() / (name + ".part");
        std::ofstream(tmp, std::ios::binary) << text;
        std::filesystem::rename(tmp, dir() / name);
    }
    // text_xlate_init on this folder; answers what it printed.
    std::string init(const char *language = "en") const {
        testing::internal::CaptureStderr();
        text_xlate_init(base().c_str(), language);
        return testing::internal::GetCapturedStderr();
    }

private:
    ScratchDir scratch_{"xlate_tables"};
};

// The load line a load of these counts prints.
inline std::string load_line(size_t entries, size_t glyphs, size_t vram, size_t msgs, size_t files,
                             const std::string &dir, const std::string &lang, bool on) {
    return "[xlate] loaded " + std::to_string(entries) + " entries + " + std::to_string(glyphs) + " glyph-labels + " +
           std::to_string(vram) + " vram-patches + " + std::to_string(msgs) + " msg-inplace from " +
           std::to_string(files) + " file(s) in " + dir + " (lang=" + lang + " apply=" + (on ? "on" : "off") + ")\n";
}

inline CPUState cpu_with(uint32_t sp, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    CPUState cpu{};
    cpu.gpr[29] = sp;
    cpu.gpr[31] = 0x80010abc;
    cpu.gpr[4] = a0;
    cpu.gpr[5] = a1;
    cpu.gpr[6] = a2;
    cpu.gpr[7] = a3;
    return cpu;
}

// One dispatch of pc with registers a0-a3 outside RAM.
inline void idle_dispatch(uint32_t pc = 0x80012000) {
    CPUState cpu = cpu_with(0x801FF000, 0x1F801000, 0x1F801000, 0x1F801000, 0x1F801000);
    text_xlate_on_dispatch(&cpu, pc);
}

class World : public ::testing::Test {
protected:
    void SetUp() override {
        reset_module();
        std::memset(memory_get_ram_ptr() + 0x20000, 0, 0x1D0000);
    }
    void TearDown() override { reset_module(); }
};

}  // namespace xw
