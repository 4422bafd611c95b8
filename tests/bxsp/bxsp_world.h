// The machine of the snapshot tests and a BXSP reader and writer of their
// own.
//
// The machine: every device initialised on a BIOS image of zeros, the
// software renderer, main RAM of 2 or 8 MiB, the mod pools empty or in use.
//
// The reader and writer follow the format's tables, not the module: a
// header of nine little-endian u32, then sections of u32 id, u32 flags,
// u64 stored length and the payload, which with flags 1 is a u32
// uncompressed length and a zlib stream. The writer puts back exactly what
// it is given, so a test can alter any field of a real snapshot.
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cdrom/cdrom.h"
#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_ram_geometry.h"
#include "core/timers.h"
#include "devices/dma.h"
#include "devices/gte.h"
#include "devices/mdec.h"
#include "devices/sio.h"
#include "devices/spu.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_vram_dirty.h"
#include "state/boot_state.h"
#include "tests/support/device_world.h"

namespace bxsp {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBios = 0x1234ABCDu;
constexpr uint32_t kEntry = 0x80010000u;

// ---- the machine --------------------------------------------------------------

struct Machine {
    bool ram_8mb = false;
    uint32_t pool_bytes = 0;  // handed out of the 1 MiB mod pool; 0 = pools empty
};

// Boots every device afresh; the pools start empty (they never shrink in a
// run, so a test sets their use back itself) and then hand out
// `pool_bytes` (alignment 1), which makes section 17 16 bytes longer.
inline void boot(CPUState &cpu, const Machine &m) {
    psx_mod_set_main_ram_8mb(m.ram_8mb ? 1 : 0);
    mod_memory_used = 0;
    mod_gpu_dma_memory_used = 0;
    // Some time into the run: the MDEC keeps the age of its last colour
    // decode, which a clock below it cannot carry through a snapshot.
    device_world_init(&cpu, 50000000);
    psx_devices_mmio_sync();  // the devices stepped up to the clock, as a snapshot takes them
    gpu_vram_dirty_set_tracking(0);
    gte_canonicalize_cpu_state(&cpu);  // as a load leaves it
    memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    boot_state_vram_mirror_reset();
    if (m.pool_bytes) psx_mod_memory_alloc(m.pool_bytes, 1);
}

// A snapshot of the machine as one of the module's buffer savers makes it;
// empty when it fails.
inline Bytes snapshot_with(int (*save)(CPUState *, uint32_t, uint32_t, uint8_t **, size_t *), CPUState &cpu) {
    uint8_t *data = nullptr;
    size_t length = 0;
    if (!save(&cpu, kBios, kEntry, &data, &length)) return {};
    Bytes b(data, data + length);
    std::free(data);
    return b;
}

inline Bytes raw_snapshot(CPUState &cpu) { return snapshot_with(boot_state_save_buffer_raw, cpu); }
inline Bytes compressed_snapshot(CPUState &cpu) { return snapshot_with(boot_state_save_buffer, cpu); }

// ---- files --------------------------------------------------------------------

inline Bytes read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline bool write_file(const std::string &path, const Bytes &b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
    return bool(f);
}

// ---- the format -----------------------------------------------------------------

inline uint32_t u32_at(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline void append_u32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

inline void append_u64(Bytes &b, uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

struct Section {
    uint32_t id = 0;
    uint32_t flags = 0;
    uint64_t stored = 0;  // the length field as written
    Bytes payload;        // as stored
};

struct Snapshot {
    uint32_t words[9] = {};
    std::vector<Section> sections;
};

// Reads the header and every declared section; false when a section does
// not fit.
inline bool parse(const Bytes &b, Snapshot &out) {
    if (b.size() < 36) return false;
    for (int i = 0; i < 9; ++i) out.words[i] = u32_at(b, size_t(4 * i));
    size_t at = 36;
    for (uint32_t n = 0; n < out.words[7]; ++n) {
        if (b.size() - at < 16) return false;
        Section s;
        s.id = u32_at(b, at);
        s.flags = u32_at(b, at + 4);
        s.stored = uint64_t(u32_at(b, at + 8)) | uint64_t(u32_at(b, at + 12)) << 32;
        at += 16;
        if (s.stored > b.size() - at) return false;
        s.payload.assign(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + s.stored));
        at += size_t(s.stored);
        out.sections.push_back(std::move(s));
    }
    return true;
}

// The payload as the device wrote it; empty when it does not inflate.
inline Bytes content(const Section &s) {
    if (s.flags == 0) return s.payload;
    if (s.flags != 1 || s.payload.size() < 4) return {};
    Bytes out(u32_at(s.payload, 0));
    uLongf got = uLongf(out.size());
    if (uncompress(out.data(), &got, s.payload.data() + 4, uLong(s.payload.size() - 4)) != Z_OK ||
        got != out.size())
        return {};
    return out;
}

inline Section stored(uint32_t id, const Bytes &payload) {
    return Section{id, 0, payload.size(), payload};
}

// A compressed payload whose length word says `declared`.
inline Section compressed(uint32_t id, const Bytes &payload, uint32_t declared) {
    uLongf stream = compressBound(uLong(payload.size()));
    Bytes packed(4 + stream);
    compress2(packed.data() + 4, &stream, payload.data(), uLong(payload.size()), 1);
    packed.resize(4 + stream);
    for (int i = 0; i < 4; ++i) packed[size_t(i)] = uint8_t(declared >> (8 * i));
    return Section{id, 1, packed.size(), packed};
}

// The bytes of a snapshot, every field as given (the section count too).
inline Bytes build(const Snapshot &s) {
    Bytes b;
    for (uint32_t w : s.words) append_u32(b, w);
    for (const Section &c : s.sections) {
        append_u32(b, c.id);
        append_u32(b, c.flags);
        append_u64(b, c.stored);
        b.insert(b.end(), c.payload.begin(), c.payload.end());
    }
    return b;
}

inline Section *find(Snapshot &s, uint32_t id) {
    for (Section &c : s.sections)
        if (c.id == id) return &c;
    return nullptr;
}

inline std::vector<uint32_t> ids(const Snapshot &s) {
    std::vector<uint32_t> out;
    for (const Section &c : s.sections) out.push_back(c.id);
    return out;
}

// The ids of the sections whose stored bytes differ (for failure messages).
inline std::string differing_sections(const Bytes &a, const Bytes &b) {
    Snapshot sa, sb;
    if (!parse(a, sa) || !parse(b, sb)) return "unreadable";
    std::string out;
    for (size_t i = 0; i < sa.sections.size() || i < sb.sections.size(); ++i)
        if (i >= sa.sections.size() || i >= sb.sections.size() ||
            sa.sections[i].payload != sb.sections[i].payload || sa.sections[i].id != sb.sections[i].id)
        {
            out += ' ';
            out += std::to_string(i < sa.sections.size() ? sa.sections[i].id : sb.sections[i].id);
        }
    return out.empty() ? "none" : out;
}

}  // namespace bxsp
