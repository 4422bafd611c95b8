// The overlay loader's test world: a live machine (its RAM holds the guest
// code the tests place), a scratch cache tree, shards generated as small C
// sources and compiled here with gcc or tcc, and their manifests with CRCs
// computed by zlib over the same bytes. Every loader message is recorded
// (the buffer keeps only the last), calls of ds_init are recorded, and the
// re-simulation flag is the test's (all three by link-time wraps).
//
// The loader's tables are static and never shrink: each test runs in a
// process of its own (CTest runs every test alone).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>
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

#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "overlays/overlay_cache.h"
#include "overlays/overlay_cache_index.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_messages.h"
#include "tests/support/device_world.h"
#include "tests/support/scratch_dir.h"

// What the wraps recorded (defined in loader_wraps.cpp).
extern std::vector<std::string> g_loader_messages;
struct DsInitCall {
    std::string root, game;
};
extern std::vector<DsInitCall> g_ds_init_calls;
extern int g_test_resimulating;

namespace loader_test {

namespace fs = std::filesystem;

inline constexpr const char *kGame = "GAME01";
inline constexpr uint32_t kConfigHash = 0x1234ABCDu;

struct Compiler {
    const char *name;
    const char *path;
    const char *flags;
    int flavour;
};
inline const Compiler kGcc{"gcc", PSX_SHARD_GCC_PATH, "-shared -fPIC", OVERLAY_CACHE_FLAVOUR_GCC};
inline const Compiler kTcc{"tcc", PSX_SHARD_TCC_PATH, "-shared", OVERLAY_CACHE_FLAVOUR_TCC};

// One range of a function: a guest address as the manifest writes it.
struct Range {
    uint32_t start, length;
};

// One function of a shard and its manifest record.
struct Func {
    uint32_t entry;             // guest address with its segment bits
    std::vector<Range> ranges;  // in record order
    bool exported = true;       // the shard defines func_<entry>
    bool wrong_crc = false;     // the manifest's CRC is off by one
    std::string body = "";      // the C body of func_<entry>(void *cpu)
};

// What a shard exports and what its manifest says.
struct Shard {
    std::vector<Func> funcs;
    uint32_t abi = 25;                 // 0: no overlay_abi
    bool init = true;                  // overlay_init
    bool flush = true;                 // overlay_flush_cycles
    bool pair_export = false;          // overlay_pair_id
    bool pair_line = false;            // "P" line
    uint64_t pair_id = 0x1122334455667788ull;
    uint64_t pair_export_value = 0;    // what the export answers (0: pair_id)
    std::string header = "";           // manifest's first line, e.g. "# tolvane overlay provenance hosted-v1"
    std::string segment_line = "";     // e.g. "S 0"; empty: none (KSEG0)
    std::string mark;                  // a file the shard's destructor creates (gcc)
    std::string manifest;              // written instead of the one made from funcs
    std::string prelude;               // C text before the exports (replaces the default init and flush)
};

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string &path, const std::string &text, mode_t mode = 0644) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

// The guest bytes of a range as RAM holds them now.
inline const uint8_t *ram_at(uint32_t address) { return memory_get_ram_ptr() + (address & 0x1FFFFFFFu); }

// zlib's CRC-32 over the function's ranges in RAM, in record order.
inline uint32_t ram_crc(const Func &f) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const Range &r : f.ranges) crc = crc32(crc, ram_at(r.start), r.length);
    return uint32_t(crc);
}

// Words placed into RAM without the store path (no page generation moves).
inline void place_words(uint32_t address, const std::vector<uint32_t> &words) {
    std::memcpy(memory_get_ram_ptr() + (address & 0x1FFFFFFFu), words.data(), words.size() * 4);
}

// Plain code of n words (ADDIU t0, t0, i: no branch, no jump).
inline std::vector<uint32_t> plain_code(int n, uint32_t seed = 0) {
    std::vector<uint32_t> w;
    for (int i = 0; i < n; ++i) w.push_back(0x25080000u | ((seed + uint32_t(i)) & 0xFFFFu));
    return w;
}

inline std::string hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// A shard name: region and tag.
inline std::string shard_name(uint32_t region, uint32_t tag) { return hex8(region) + "_" + hex8(tag) + ".so"; }

inline std::string manifest_of(const std::string &shard_path) {
    return shard_path.substr(0, shard_path.size() - 3) + ".ranges";
}

// The manifest text of a shard, CRCs from RAM now.
inline std::string manifest_text(const Shard &s) {
    std::string t;
    if (!s.header.empty()) t += s.header + "\n";
    if (!s.segment_line.empty()) t += s.segment_line + "\n";
    if (s.pair_line) {
        char b[40];
        std::snprintf(b, sizeof b, "P %016llx\n", (unsigned long long)s.pair_id);
        t += b;
    }
    for (const Func &f : s.funcs) {
        char b[64];
        std::snprintf(b, sizeof b, "F %08x %08x\n", f.entry, ram_crc(f) + (f.wrong_crc ? 1u : 0u));
        t += b;
        for (const Range &r : f.ranges) {
            std::snprintf(b, sizeof b, "R %08x %x\n", r.start, r.length);
            t += b;
        }
    }
    return t;
}

// The C source of a shard.
inline std::string shard_source(const Shard &s) {
    std::string c = "#include <stdio.h>\n";
    if (s.abi) c += "unsigned overlay_abi(void) { return " + std::to_string(s.abi) + "u; }\n";
    if (s.pair_export) {
        char b[96];
        std::snprintf(b, sizeof b, "unsigned long long overlay_pair_id(void) { return 0x%llxull; }\n",
                      (unsigned long long)(s.pair_export_value ? s.pair_export_value : s.pair_id));
        c += b;
    }
    if (!s.prelude.empty()) {
        c += s.prelude + "\n";
    } else {
        c += "const void *g_shard_table;\nint g_shard_flushes;\n";
        if (s.init) c += "void overlay_init(const void *table) { g_shard_table = table; }\n";
        if (s.flush) c += "void overlay_flush_cycles(void) { ++g_shard_flushes; }\n";
    }
    for (const Func &f : s.funcs)
        if (f.exported)
            c += "void func_" + hex8(f.entry) + "(void *cpu) { " + (f.body.empty() ? "(void)cpu;" : f.body) + " }\n";
    if (!s.mark.empty())
        c += "__attribute__((destructor)) static void shard_closed(void) { FILE *f = fopen(\"" + s.mark +
             "\", \"w\"); if (f) fclose(f); }\n";
    return c;
}

// Compiles the shard to path (mode 0755) and writes its manifest beside it.
inline bool build_shard(const Compiler &cc, const Shard &s, const std::string &path, const std::string &flags = "") {
    fs::create_directories(fs::path(path).parent_path());
    const std::string src = path + ".c";
    write_file(src, shard_source(s));
    const std::string cmd = std::string(cc.path) + " " + cc.flags + " " + flags + " -o '" + path + "' '" + src + "'";
    const bool ok = std::system(cmd.c_str()) == 0 && chmod(path.c_str(), 0755) == 0;
    fs::remove(src);
    write_file(manifest_of(path), s.manifest.empty() ? manifest_text(s) : s.manifest);
    return ok;
}

inline void set_mtime(const std::string &path, time_t seconds) {
    struct utimbuf t{seconds, seconds};
    utime(path.c_str(), &t);
}

// The machine, the cache tree and the records, fresh for each test.
class LoaderWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        device_world_init(&cpu, 1000000);
        g_overlay_region_floor = 0x98000;
        g_loader_messages.clear();
        g_ds_init_calls.clear();
        g_test_resimulating = 0;
        fs::create_directories(root());
        chmod(dir.path().c_str(), 0755);
    }
    void TearDown() override {
        for (const char *v : kEnv) unsetenv(v);
    }

    std::string root() const { return dir.path() + "/cache"; }
    std::string platform(const Compiler &cc) const {
        return root() + "/" + kGame + "/" + cc.name + "/linux-x64";
    }
    std::string config_name(uint32_t hash = kConfigHash) const {
        char b[64];
        overlay_cache_config_folder_name(hash, b, sizeof b);
        return b;
    }
    std::string folder(const Compiler &cc, const std::string &segment_dir = "") const {
        std::string f = platform(cc) + "/" + config_name();
        return segment_dir.empty() ? f : f + "/" + segment_dir;
    }
    // The ABI stamp: the preflight opens nothing in a stamped folder.
    void stamp(const std::string &folder_path) const {
        fs::create_directories(folder_path);
        write_file(folder_path + "/.abi_00000019.ok", "");
    }

    void init() { overlay_loader_init(root().c_str(), kGame, kConfigHash); }

    // Whether any recorded message equals text.
    static bool said(const std::string &text) {
        for (const std::string &m : g_loader_messages)
            if (m == text) return true;
        return false;
    }
    static int count_said(const std::string &text) {
        int n = 0;
        for (const std::string &m : g_loader_messages) n += m == text;
        return n;
    }
    static std::string last() { return overlay_loader_last_msg(); }

    CPUState cpu{};
    ScratchDir dir{"overlay_loader"};

    static constexpr const char *kEnv[] = {
        "PSX_OVERLAY_CACHE_INVENTORY", "PSX_NATIVE_BLOCK",           "PSX_OVERLAY_NATIVE_OFF",
        "PSX_OVERLAY_IRQ_SUPPRESS",    "PSX_OVERLAY_IRQ_RATELIMIT",  "PSX_OVERLAY_IRQ_BUDGET",
        "PSX_OVERLAY_IRQ_NO_CDROM",    "PSX_OVERLAY_IRQ_DEFER_CDROM", "PSX_OVERLAY_IRQ_POST_PUMP",
        "PSX_OVERLAY_DIFF",            "PSX_OVERLAY_DIFF_ADDR",      "PSX_RUNTIME_PERF_DIAG"};
};

} // namespace loader_test
