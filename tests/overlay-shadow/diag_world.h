// The diagnostics' test world: a live machine whose RAM holds the guest
// words the tests place, candidates registered for them with host
// functions as native code, lazy rows read from manifests in a scratch
// cache folder, and the shadow comparison's state set through link-time
// wraps (shadow_state_fake.cpp). Tables are static and never shrink: each
// test runs in a process of its own (CTest runs every test alone).
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "overlays/overlay_cache_index.h"
#include "overlays/overlay_diagnostics.h"
#include "overlays/overlay_dispatch.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_shadow.h"
#include "tests/support/device_world.h"
#include "tests/support/scratch_dir.h"

struct FakeShadow {
    OverlayShadowStats stats{};
    std::vector<OverlayShadowRecord> records;
    OverlayShadowDetail detail{};
};
extern FakeShadow g_fake_shadow;

namespace diag_test {

namespace fs = std::filesystem;

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// What a command printed (stdout), and whether it exited 0.
inline bool run(const std::string &cmd, std::string *out = nullptr) {
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return false;
    std::string text;
    char b[4096];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, p)) > 0) text.append(b, n);
    if (out) *out = text;
    return pclose(p) == 0;
}

// Words placed into RAM without the store path.
inline void place_words(uint32_t address, const std::vector<uint32_t> &words) {
    std::memcpy(memory_get_ram_ptr() + (address & 0x1FFFFFFFu), words.data(), words.size() * 4);
}

// Plain code of n words (ADDIU t0, t0, i: no branch, no jump).
inline std::vector<uint32_t> plain_code(int n, uint32_t seed) {
    std::vector<uint32_t> w;
    for (int i = 0; i < n; ++i) w.push_back(0x25080000u | ((seed + uint32_t(i)) & 0xFFFFu));
    return w;
}

inline uint32_t ram_crc(uint32_t address, uint32_t length) {
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), memory_get_ram_ptr() + (address & 0x1FFFFFFFu), length));
}

// A manifest record of one range [entry, entry + length) and the CRC RAM
// holds now.
inline PsxOverlayManifestFunc record_of(uint32_t entry, uint32_t length) {
    PsxOverlayManifestFunc f{};
    f.entry = entry;
    f.present = 1;
    f.range_count = 1;
    f.range_start[0] = entry;
    f.range_len[0] = length;
    f.crc = ram_crc(entry, length);
    return f;
}

// The native code of every candidate: counts its runs, continues at r31.
inline int g_native_runs = 0;
inline void native_fn(void *cpu) {
    ++g_native_runs;
    static_cast<CPUState *>(cpu)->pc = static_cast<CPUState *>(cpu)->gpr[31];
}

class DiagWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        device_world_init(&cpu, 1000000);
        g_fake_shadow = FakeShadow{};
    }

    // A valid candidate at entry (KSEG0) over n words of code.
    int add_candidate(uint32_t entry, int n, uint32_t seed) {
        place_words(entry, plain_code(n, seed));
        const PsxOverlayManifestFunc f = record_of(entry, uint32_t(n) * 4);
        return overlay_cand_register(&f, native_fn, 0, 2);
    }

    // A cache entry with a manifest of the functions (KSEG0 entries).
    void add_cache_entry(uint32_t region, uint32_t tag, const std::vector<PsxOverlayManifestFunc> &funcs) {
        char name[64];
        std::snprintf(name, sizeof name, "%08X_%08X", region, tag);
        const std::string base = dir.path() + "/" + name;
        std::string text;
        for (const PsxOverlayManifestFunc &f : funcs) {
            char b[64];
            std::snprintf(b, sizeof b, "F %08x %08x\n", f.entry, f.crc);
            text += b;
            for (int r = 0; r < f.range_count; ++r) {
                std::snprintf(b, sizeof b, "R %08x %x\n", f.range_start[r], f.range_len[r]);
                text += b;
            }
        }
        write_file(base + ".ranges", text);
        PsxOverlayCacheEntry e{};
        e.region = region;
        e.tag = tag;
        e.segment = 0x80000000u;
        e.flavor = 2;
        e.loaded_seen = -1;
        std::snprintf(e.path, sizeof e.path, "%s.so", base.c_str());
        ASSERT_GE(overlay_cache_index_append(&e), 0);
    }

    CPUState cpu{};
    ScratchDir dir{"overlay_diag"};
};

} // namespace diag_test
