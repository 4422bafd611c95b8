// The world of the data-shard tests: a booted bus with a zero BIOS ROM, the
// clock, root counters and interrupts, the DS image active, a CPU record as
// main prepares it with a call's registers, shards enabled and written into
// a scratch folder; the statistics read back through their JSON.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/data_shards.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_neighbours.h"
#include "core/psx_ram_geometry.h"
#include "core/timers.h"
#include "core/traps.h"
#include "tests/core-clock/json_lite.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zero_bios.h"
#include "dss_file.h"
#include "ds_units.h"

constexpr uint32_t kSp = 0x801FFF00u;
constexpr uint32_t kRa = 0x80012340u;
constexpr uint32_t kIoStat = 0x1F801070u;  // I_STAT

// The key of the test's function, another in every test: shards live for
// the process, and one test's shards must never answer another's calls.
inline uint32_t ds_test_key = 0;

inline std::string key_text(uint32_t key) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", key);
    return text;
}

// The statistics as numbers by name (the two keys as their hex text).
using DsStats = std::map<std::string, JsonValue>;

inline DsStats ds_stats() {
    char buf[1024];
    const int n = ds_stats_json(buf, sizeof buf);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, (int)sizeof buf);
    JsonValue v;
    std::string error;
    EXPECT_TRUE(json_parse(std::string("{").append(buf).append("}"), &v, &error)) << error << ": " << buf;
    return v.members;
}

inline uint64_t stat_number(const DsStats &s, const std::string &name) {
    auto it = s.find(name);
    EXPECT_TRUE(it != s.end()) << name;
    return it == s.end() ? 0 : std::stoull(it->second.text);
}

inline std::string stat_text(const DsStats &s, const std::string &name) {
    auto it = s.find(name);
    EXPECT_TRUE(it != s.end()) << name;
    return it == s.end() ? std::string() : it->second.text;
}

// How much each counter grew since the fixture (or the last mark) took it.
class StatDelta {
public:
    StatDelta() : before_(ds_stats()) {}
    uint64_t operator()(const std::string &name) const {
        return stat_number(ds_stats(), name) - stat_number(before_, name);
    }

private:
    DsStats before_;
};

class DsWorld : public ::testing::Test {
protected:
    CPUState cpu;
    ScratchDir dir{"datashard"};
    std::string folder;  // where the shard files go

    void SetUp() override { boot(PSX_RAM_2MB); }

    static uint32_t next_test_key() {
        static uint32_t serial = 0;
        return 0x80100000u + (++serial << 12);
    }

    void boot(uint32_t ram_bytes) {
        psx_ram_reset_size_request();
        if (ram_bytes == PSX_RAM_8MB) psx_mod_set_main_ram_8mb(1);
        const std::string bios = zero_bios_file();
        memory_init(bios.c_str());
        unlink(bios.c_str());
        psx_cycles_reset_for_boot();
        timers_init();
        interrupts_init();
        psx_icache_reset();
        psx_hle_scheduler_set_default(1);
        psx_scheduler_top_level_resume_clear();
        g_idle_skip_enabled = 0;
        g_psx_dispatch_depth = 0;
        psx_set_midframe_audio_pump(nullptr);
        ASSERT_EQ(psx_bios_register(&DS_backend), 1);
        ASSERT_EQ(psx_bios_activate(&DS_backend), 1);
        ds_handler_obs = DsHandlerObs{};

        memory_reset_cpu(&cpu);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        debug_server_set_cpu(&cpu);
        cpu.gpr[29] = kSp;
        cpu.gpr[31] = kRa;
        set_args(0x11u, 0x22u, 0x33u, 0x44u);

        ds_test_key = next_test_key();
        ASSERT_TRUE(dir.ok());
        ds_init(dir.path().c_str(), "game");
        folder = dir.path() + "/game/datashards";
        ds_set_enabled(1);
    }

    void TearDown() override {
        EXPECT_EQ(g_ds_recording, 0) << "every test ends its captures";
        ds_set_enabled(0);
        ds_init(nullptr, nullptr);
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        debug_server_set_cpu(nullptr);
        psx_ram_reset_size_request();
    }

    void set_args(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
        cpu.gpr[4] = a0;
        cpu.gpr[5] = a1;
        cpu.gpr[6] = a2;
        cpu.gpr[7] = a3;
    }

    // Every general register (a0-a3, sp and ra kept), HI and LO set to a
    // recognisable value.
    void fill_registers(uint32_t base) {
        for (uint32_t r = 1; r < 32; ++r) {
            if ((r >= 4 && r <= 7) || r == 29 || r == 31) continue;
            cpu.gpr[r] = base + r;
        }
        cpu.hi = base + 0x100;
        cpu.lo = base + 0x200;
    }

    // The shard files of the folder with their names, parsed.
    std::map<std::string, DssFile> shard_files() {
        std::map<std::string, DssFile> out;
        for (const auto &p : files_under(dir.path())) {
            EXPECT_EQ(p.parent_path().string(), folder) << "a file outside the shard folder";
            DssFile f;
            std::string why;
            EXPECT_TRUE(dss_parse(file_bytes(p), &f, &why)) << p << ": " << why;
            out[p.filename().string()] = f;
        }
        return out;
    }

    // The one shard file there is.
    DssFile only_shard_file() {
        auto files = shard_files();
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? DssFile{} : files.begin()->second;
    }

    // A capture armed for key (entry answered 0 and recording).
    void arm(uint32_t key) {
        ASSERT_EQ(psx_datashard_enter(&cpu, key), 0);
        ASSERT_EQ(g_ds_recording, 1);
    }
};

inline void put_ram(uint32_t phys, const std::vector<uint8_t> &bytes) {
    std::memcpy(memory_get_ram_ptr() + phys, bytes.data(), bytes.size());
}
inline std::vector<uint8_t> ram_bytes(uint32_t phys, uint32_t length) {
    const uint8_t *p = memory_get_ram_ptr() + phys;
    return std::vector<uint8_t>(p, p + length);
}
inline std::vector<uint8_t> scratch_bytes(uint32_t offset, uint32_t length) {
    const uint8_t *p = memory_get_scratchpad_ptr() + offset;
    return std::vector<uint8_t>(p, p + length);
}

// The bytes of the pattern the tests fill RAM and the scratchpad with.
inline uint8_t pattern(uint32_t offset) { return (uint8_t)(offset * 7u + (offset >> 8) + 1u); }
inline void fill_pattern() {
    uint8_t *ram = memory_get_ram_ptr();
    for (uint32_t i = 0; i < memory_get_ram_bytes(); ++i) ram[i] = pattern(i);
    uint8_t *sp = memory_get_scratchpad_ptr();
    for (uint32_t i = 0; i < PSX_SCRATCHPAD_BYTES; ++i) sp[i] = pattern(0x800000u + i);
}
