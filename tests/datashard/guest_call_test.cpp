// Shards around a real guest function: guest/table_lookup's table_lookup
// (key bytes and table halfwords read, result words and bytes written, a
// helper call with a stack frame, a multiply) called through the
// dispatcher four times with the same arguments, one key byte changed
// before the fourth. With shards the second and third calls are replayed
// and the fourth is verified, found changed and captured afresh; after
// every call RAM and the registers equal those of the same calls made
// without shards. Both interpreted and translated (the program's game
// units are linked).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "config/ps1_exe_parser.h"
#include "core/data_shards.h"
#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_neighbours.h"
#include "core/timers.h"
#include "core/traps.h"
#include "tests/core-clock/json_lite.h"

namespace {

constexpr uint32_t kReturn = 0x80001000u;  // where the host's call returns to
constexpr uint32_t kStack = 0x801FFEF0u;   // crt0's stack top

// The address of a symbol of the program's ELF file (32-bit little-endian).
uint32_t elf_symbol(const std::vector<uint8_t> &elf, const char *name) {
    auto u16 = [&](size_t at) { return uint32_t(elf[at]) | uint32_t(elf[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (elf.size() < 52 || std::memcmp(elf.data(), "\x7F" "ELF\x01\x01", 6) != 0) return 0;
    const uint32_t shoff = u32(32), shentsize = u16(46), shnum = u16(48);
    for (uint32_t i = 0; i < shnum; ++i) {
        const size_t sh = shoff + size_t(i) * shentsize;
        if (u32(sh + 4) != 2) continue;  // SHT_SYMTAB
        const size_t strtab = u32(shoff + size_t(u32(sh + 24)) * shentsize + 16);
        const uint32_t off = u32(sh + 16), size = u32(sh + 20), entsize = u32(sh + 36);
        for (uint32_t s = 0; s < size / entsize; ++s) {
            const size_t sym = off + size_t(s) * entsize;
            if (std::strcmp(reinterpret_cast<const char *>(elf.data() + strtab + u32(sym)), name) == 0)
                return u32(sym + 4);
        }
    }
    return 0;
}

std::vector<uint8_t> read_file(const char *path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint64_t stat(const char *name) {
    char buf[1024];
    ds_stats_json(buf, sizeof buf);
    JsonValue v;
    std::string error;
    EXPECT_TRUE(json_parse(std::string("{").append(buf).append("}"), &v, &error)) << error;
    return std::stoull(v[name].text);
}

// What a call left: all of RAM and the registers.
struct After {
    std::vector<uint8_t> ram;
    uint32_t gpr[32];
    uint32_t hi, lo;
};

struct Symbols {
    uint32_t lookup, keys, out, out_low;
};

class GuestCall : public ::testing::TestWithParam<bool> {
protected:
    CPUState cpu;
    Tolvane::PS1Executable exe;
    std::vector<uint8_t> image;
    Symbols sym{};

    void SetUp() override {
        std::string error;
        auto parsed = Tolvane::PS1ExeParser::parse_file(TABLE_LOOKUP_EXE, error);
        ASSERT_TRUE(parsed) << error;
        exe = *parsed;
        const std::vector<uint8_t> elf = read_file(TABLE_LOOKUP_ELF);
        sym = {elf_symbol(elf, "table_lookup"), elf_symbol(elf, "table_keys"), elf_symbol(elf, "table_out"),
               elf_symbol(elf, "table_out_low")};
        ASSERT_NE(sym.lookup, 0u);
        ASSERT_NE(sym.keys, 0u);
        ASSERT_NE(sym.out, 0u);
        ASSERT_NE(sym.out_low, 0u);
    }

    void TearDown() override {
        ds_set_enabled(0);
        g_dirty_force_interp = 0;
        memory_set_sr_ptr(nullptr);
        psx_irq_set_cause_ptr(nullptr);
    }

    // A fresh machine with the program in RAM as the game's text.
    void boot() {
        memory_init(PSX_KIT_BIOS_PATH);
        psx_cycles_reset_for_boot();
        timers_init();
        interrupts_init();
        psx_icache_reset();
        ASSERT_EQ(psx_bios_activate(psx_bios_find("KIT-BIOS")), 1);
        memory_reset_cpu(&cpu);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        const uint32_t lo = exe.header.t_addr & 0x1FFFFFFFu;
        std::memcpy(memory_get_ram_ptr() + lo, exe.payload.data(), exe.payload.size());
        image = exe.payload;
        dirty_ram_register_text_image(lo, image.data(), exe.header.t_size);
        dirty_ram_mark_executable_range(lo, exe.header.t_size);
        g_dirty_force_interp = GetParam() ? 1 : 0;
    }

    // table_lookup(2, 12, 3, 7), returning to kReturn, between the entry
    // and return hooks when shards are on. Answers whether it was replayed.
    bool call(bool shards) {
        cpu.gpr[4] = 2;
        cpu.gpr[5] = 12;
        cpu.gpr[6] = 3;
        cpu.gpr[7] = GetParam() ? 7 : 8;  // each mode its own shards
        cpu.gpr[29] = kStack;
        cpu.gpr[31] = kReturn;
        if (shards && psx_datashard_enter(&cpu, sym.lookup)) return true;
        const uint64_t insns = g_dirty_ram_insns_run;
        psx_dispatch_call(&cpu, sym.lookup, kReturn);
        if (GetParam()) {
            EXPECT_GT(g_dirty_ram_insns_run, insns) << "interpreted";
        } else {
            EXPECT_EQ(g_dirty_ram_insns_run, insns) << "translated";
        }
        if (shards) psx_datashard_ret(&cpu);
        return false;
    }

    After after() {
        After a;
        a.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + memory_get_ram_bytes());
        std::memcpy(a.gpr, cpu.gpr, sizeof a.gpr);
        a.hi = cpu.hi;
        a.lo = cpu.lo;
        return a;
    }

    // The four calls, each into a cleared result buffer (so that every
    // byte of it must be stored again); a key byte changed before the
    // fourth.
    std::vector<After> run(bool shards, std::vector<bool> *replayed) {
        boot();
        std::vector<After> out;
        for (int i = 0; i < 4; ++i) {
            for (uint32_t b = 0; b < 64; b += 4) psx_host_write_word(sym.out + b, 0);
            for (uint32_t b = 0; b < 16; b += 4) psx_host_write_word(sym.out_low + b, 0);
            if (i == 3) psx_host_write_byte(sym.keys + 5, 0);  // table_keys[5]: 9 becomes 0
            const bool r = call(shards);
            if (replayed) replayed->push_back(r);
            out.push_back(after());
        }
        return out;
    }
};

TEST_P(GuestCall, ReplaysEqualTheCallsTheyStandFor) {
    ds_set_enabled(0);
    const std::vector<After> plain = run(false, nullptr);
    ASSERT_NE(plain[0].gpr[2], 0u) << "the function returned its sum";
    ASSERT_NE(plain[3].gpr[2], plain[2].gpr[2]) << "the changed byte changes the result";

    ds_set_enabled(1);
    ds_init(nullptr, nullptr);
    const uint64_t replays0 = stat("replays"), fails0 = stat("verify_fail"), armed0 = stat("captures_armed"),
                   ok0 = stat("captures_ok");
    std::vector<bool> replayed;
    const std::vector<After> sharded = run(true, &replayed);

    EXPECT_EQ(replayed, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(stat("replays") - replays0, 2u);
    EXPECT_EQ(stat("verify_fail") - fails0, 1u);
    EXPECT_EQ(stat("captures_armed") - armed0, 2u);
    EXPECT_EQ(stat("captures_ok") - ok0, 2u) << "the first and the fourth call";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("call " + std::to_string(i + 1));
        EXPECT_TRUE(sharded[i].ram == plain[i].ram) << "guest RAM";
        for (int r = 1; r < 32; ++r) EXPECT_EQ(sharded[i].gpr[r], plain[i].gpr[r]) << "r" << r;
        EXPECT_EQ(sharded[i].hi, plain[i].hi);
        EXPECT_EQ(sharded[i].lo, plain[i].lo);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, GuestCall, ::testing::Values(true, false),
                         [](const auto &info) { return std::string(info.param ? "Interpreted" : "Translated"); });

}  // namespace
