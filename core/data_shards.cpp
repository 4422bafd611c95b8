// Data shards (data_shards.h): the byte recorder behind the bus notes, the
// shard chains with verification and replay, the shard file and the
// statistics.
//
// A replay charges its cycles with interrupt checks between the steps, and
// a handler's thread switch can leave it by longjmp: the entry hook's frames
// hold plain C state only, and shards are heap records that are never freed
// (a chain walk interrupted by a jump leaves nothing behind).
#include "core/data_shards.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/crc32.h"
#include "core/dirty_ram_interp.h"
#include "core/file_write.h"
#include "core/memory.h"
#include "core/psx_ram_geometry.h"
#include "core/psx_runtime.h"

namespace {

// The byte space: main RAM at offsets 0-0x7FFFFF (the physical address
// masked with g_psx_ram_mask), then the scratchpad's 1 KiB.
constexpr uint32_t kRamSpan = 0x800000u;
constexpr uint32_t kSpaceBytes = kRamSpan + PSX_SCRATCHPAD_BYTES;  // 0x800400
constexpr uint32_t kPageShift = 12;                                 // 4 KiB pages
constexpr uint32_t kPageBytes = 1u << kPageShift;
constexpr uint32_t kPages = (kSpaceBytes + kPageBytes - 1) >> kPageShift;  // 2,049
constexpr uint32_t kByteBudget = 0x400000u;  // a capture touching more bytes is poisoned
constexpr uint32_t kChains = 64;
constexpr uint32_t kReplayStep = 2048;  // the most cycles a replay charges between interrupt checks
constexpr uint32_t kExitRegs = 19;      // r1-r15, r24, r25, HI, LO
constexpr uint32_t kFileHeaderBytes = 124;

enum Poison { kPoisonMmio, kPoisonDma, kPoisonThread, kPoisonBudget, kPoisonStale, kPoisonKinds };

struct Range {
    uint32_t offset;
    uint32_t length;
};

// One memoised call. The ranges and their bytes follow the record in the
// same allocation.
struct Shard {
    Shard *next;  // older shard of the chain
    uint32_t key;
    uint32_t args[4];  // a0-a3 at entry
    uint32_t crc;      // CRC-32 of the read bytes
    uint32_t read_count, write_count;  // ranges
    uint32_t read_bytes, write_bytes;
    const Range *reads, *writes;
    const uint8_t *read_data;   // values at first read, in range order
    const uint8_t *write_data;  // values at the return
    uint32_t exit_regs[kExitRegs];
    uint64_t cycles;
    uint64_t replays;
};

struct Stats {
    uint64_t enters, replays, captures_armed, captures_ok, captures_poisoned, verify_fail;
    uint64_t bytes_replayed, cyc_credited;
    uint32_t last_key, last_poison_key, shards;
    uint32_t poison[kPoisonKinds];
};

// The armed call.
struct Armed {
    CPUState *cpu;
    uint32_t key;
    uint32_t sp, ra;
    uint32_t args[4];
    uint64_t start_cycle;
};

// The recorder: a flag per byte for reads and writes and the value of each
// byte at its first read, allocated on the first capture; the pages whose
// flags are set, so that only they are scanned and cleared.
uint8_t *s_read_flag = nullptr;
uint8_t *s_write_flag = nullptr;
uint8_t *s_read_value = nullptr;
uint32_t s_pages[kPages];
uint8_t s_page_touched[kPages];
uint32_t s_page_count = 0;
uint32_t s_touched_bytes = 0;
int s_poisoned = 0;
Armed s_armed = {};

Shard *s_chains[kChains] = {};
Stats s_stats = {};
int s_enabled = 0;
char s_folder[4096] = "";  // empty: no shard files

uint32_t chain_of(uint32_t key) { return (key >> 2) & (kChains - 1); }

// The host byte behind a byte-space offset (RAM offsets lie below the
// active RAM size: they were masked with its mask).
uint8_t *space_byte(uint32_t offset) {
    if (offset < kRamSpan) return g_psx_ram + offset;
    return memory_get_scratchpad_ptr() + (offset - kRamSpan);
}

// The guest address a replay stores a byte-space offset through.
uint32_t space_address(uint32_t offset) {
    if (offset < kRamSpan) return 0x80000000u | offset;
    return PSX_SCRATCHPAD_PHYS + (offset - kRamSpan);
}

void poison(Poison kind) {
    if (s_poisoned) return;
    s_poisoned = 1;
    ++s_stats.captures_poisoned;
    ++s_stats.poison[kind];
    s_stats.last_poison_key = s_armed.key;
}

bool recorder_allocate() {
    if (s_read_flag) return true;
    s_read_flag = static_cast<uint8_t *>(std::calloc(kSpaceBytes, 1));
    s_write_flag = static_cast<uint8_t *>(std::calloc(kSpaceBytes, 1));
    s_read_value = static_cast<uint8_t *>(std::calloc(kSpaceBytes, 1));
    if (s_read_flag && s_write_flag && s_read_value) return true;
    std::free(s_read_flag);
    std::free(s_write_flag);
    std::free(s_read_value);
    s_read_flag = s_write_flag = s_read_value = nullptr;
    return false;
}

// Clears the flags of every touched page, the page list, the count and the
// poisoned flag.
void recorder_reset() {
    for (uint32_t i = 0; i < s_page_count; ++i) {
        const uint32_t page = s_pages[i];
        const uint32_t lo = page << kPageShift;
        const uint32_t len = std::min(kPageBytes, kSpaceBytes - lo);
        std::memset(s_read_flag + lo, 0, len);
        std::memset(s_write_flag + lo, 0, len);
        s_page_touched[page] = 0;
    }
    s_page_count = 0;
    s_touched_bytes = 0;
    s_poisoned = 0;
}

// What an access at a guest address reaches in the byte space.
enum class Where { kSpace, kIgnored, kIo };

Where locate(uint32_t address, uint32_t *offset) {
    // KSEG2 holds only the cache-control word: never RAM, whatever its low
    // bits say.
    if (address >= 0xC0000000u) return Where::kIgnored;
    const uint32_t phys = address & 0x1FFFFFFFu;
    if (phys < kRamSpan) {  // the RAM window and its mirrors
        *offset = phys & g_psx_ram_mask;
        return Where::kSpace;
    }
    if (phys - PSX_SCRATCHPAD_PHYS < PSX_SCRATCHPAD_BYTES) {
        *offset = kRamSpan + (phys - PSX_SCRATCHPAD_PHYS);
        return Where::kSpace;
    }
    if (phys >= PSX_BIOS_ROM_PHYS) return Where::kIgnored;  // the ROM never changes
    return Where::kIo;
}

// One byte read or written by the call. Returns false once the capture is
// poisoned.
bool note_byte(uint32_t offset, bool write) {
    if (s_read_flag[offset] | s_write_flag[offset]) {
        if (write) s_write_flag[offset] = 1;
        return true;
    }
    const uint32_t page = offset >> kPageShift;
    if (!s_page_touched[page]) {
        s_page_touched[page] = 1;
        s_pages[s_page_count++] = page;
    }
    if (++s_touched_bytes > kByteBudget) {
        poison(kPoisonBudget);
        return false;
    }
    if (write) {
        s_write_flag[offset] = 1;
    } else {
        s_read_flag[offset] = 1;
        s_read_value[offset] = *space_byte(offset);
    }
    return true;
}

void note_access(uint32_t address, int width, bool write) {
    if (!g_ds_recording || s_poisoned || !s_read_flag) return;
    for (int i = 0; i < width; ++i) {
        uint32_t offset = 0;
        switch (locate(address + (uint32_t)i, &offset)) {
        case Where::kIo:
            poison(kPoisonMmio);
            return;
        case Where::kIgnored:
            continue;
        case Where::kSpace:
            if (!note_byte(offset, write)) return;
            break;
        }
    }
}

// ------------------------------------------------------------ shards

// The flagged bytes of the touched pages as ascending ranges, contiguous
// across page boundaries; a range never runs from RAM into the scratchpad.
// With ranges null only counts them.
void collect_ranges(const uint8_t *flags, Range *ranges, uint32_t *range_count, uint32_t *byte_count) {
    uint32_t count = 0, bytes = 0, end = UINT32_MAX;
    for (uint32_t i = 0; i < s_page_count; ++i) {
        const uint32_t lo = s_pages[i] << kPageShift;
        const uint32_t hi = std::min(lo + kPageBytes, kSpaceBytes);
        for (uint32_t off = lo; off < hi; ++off) {
            if (!flags[off]) continue;
            ++bytes;
            if (off == end && off != kRamSpan) {
                if (ranges) ++ranges[count - 1].length;
            } else {
                if (ranges) ranges[count] = Range{off, 1};
                ++count;
            }
            end = off + 1;
        }
    }
    *range_count = count;
    *byte_count = bytes;
}

void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

void put_ranges(uint8_t *p, const Range *ranges, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        put32(p + 8 * i, ranges[i].offset);
        put32(p + 8 * i + 4, ranges[i].length);
    }
}

// "FOLDER/KKKKKKKK_CCCCCCCC.dss", little-endian: "PDS1", the key, the
// cycles, the range and byte counts, a0-a3, the exit registers, then the
// read ranges and bytes and the write ranges and bytes. Whole or not at
// all; a folder that cannot be made or written is skipped.
void write_shard_file(const Shard *s) {
    if (!s_folder[0]) return;
    const size_t size = kFileHeaderBytes + 8u * s->read_count + s->read_bytes + 8u * s->write_count + s->write_bytes;
    uint8_t *buf = static_cast<uint8_t *>(std::malloc(size));
    if (!buf) return;
    std::memcpy(buf, "PDS1", 4);
    put32(buf + 4, s->key);
    put32(buf + 8, (uint32_t)s->cycles);
    put32(buf + 12, (uint32_t)(s->cycles >> 32));
    put32(buf + 16, s->read_count);
    put32(buf + 20, s->write_count);
    put32(buf + 24, s->read_bytes);
    put32(buf + 28, s->write_bytes);
    for (int i = 0; i < 4; ++i) put32(buf + 32 + 4 * i, s->args[i]);
    for (uint32_t i = 0; i < kExitRegs; ++i) put32(buf + 48 + 4 * i, s->exit_regs[i]);
    uint8_t *p = buf + kFileHeaderBytes;
    put_ranges(p, s->reads, s->read_count);
    p += 8u * s->read_count;
    std::memcpy(p, s->read_data, s->read_bytes);
    p += s->read_bytes;
    put_ranges(p, s->writes, s->write_count);
    p += 8u * s->write_count;
    std::memcpy(p, s->write_data, s->write_bytes);

    char path[sizeof s_folder + 32];
    std::snprintf(path, sizeof path, "%s/%08X_%08X.dss", s_folder, s->key, s->crc);
    std::error_code ec;
    std::filesystem::create_directories(s_folder, ec);
    if (!ec) file_write_all(path, buf, size, 0, nullptr, 0);
    std::free(buf);
}

// The finished capture as a shard at the head of its chain, and its file.
void make_shard(const CPUState *cpu) {
    std::sort(s_pages, s_pages + s_page_count);
    uint32_t read_count, read_bytes, write_count, write_bytes;
    collect_ranges(s_read_flag, nullptr, &read_count, &read_bytes);
    collect_ranges(s_write_flag, nullptr, &write_count, &write_bytes);
    const size_t size = sizeof(Shard) + sizeof(Range) * (size_t(read_count) + write_count) + read_bytes + write_bytes;
    uint8_t *block = static_cast<uint8_t *>(std::malloc(size));
    if (!block) return;
    Shard *s = reinterpret_cast<Shard *>(block);
    Range *reads = reinterpret_cast<Range *>(block + sizeof(Shard));
    Range *writes = reads + read_count;
    uint8_t *read_data = reinterpret_cast<uint8_t *>(writes + write_count);
    uint8_t *write_data = read_data + read_bytes;
    collect_ranges(s_read_flag, reads, &read_count, &read_bytes);
    collect_ranges(s_write_flag, writes, &write_count, &write_bytes);
    uint8_t *p = read_data;
    for (uint32_t i = 0; i < read_count; ++i)
        for (uint32_t b = 0; b < reads[i].length; ++b) *p++ = s_read_value[reads[i].offset + b];
    p = write_data;
    for (uint32_t i = 0; i < write_count; ++i)
        for (uint32_t b = 0; b < writes[i].length; ++b) *p++ = *space_byte(writes[i].offset + b);

    s->key = s_armed.key;
    std::memcpy(s->args, s_armed.args, sizeof s->args);
    s->crc = crc32_compute(read_data, read_bytes);
    s->read_count = read_count;
    s->write_count = write_count;
    s->read_bytes = read_bytes;
    s->write_bytes = write_bytes;
    s->reads = reads;
    s->writes = writes;
    s->read_data = read_data;
    s->write_data = write_data;
    for (uint32_t r = 1; r <= 15; ++r) s->exit_regs[r - 1] = cpu->gpr[r];
    s->exit_regs[15] = cpu->gpr[24];
    s->exit_regs[16] = cpu->gpr[25];
    s->exit_regs[17] = cpu->hi;
    s->exit_regs[18] = cpu->lo;
    s->cycles = psx_get_cycle_count() - s_armed.start_cycle;
    s->replays = 0;
    Shard **head = &s_chains[chain_of(s->key)];
    s->next = *head;
    *head = s;
    ++s_stats.captures_ok;
    ++s_stats.shards;
    write_shard_file(s);
}

// Every read byte still holds its recorded value.
bool verify(const Shard *s) {
    const uint8_t *expect = s->read_data;
    for (uint32_t i = 0; i < s->read_count; ++i) {
        const Range &r = s->reads[i];
        if (r.offset < kRamSpan && r.offset + r.length > g_psx_ram_size) return false;
        if (std::memcmp(space_byte(r.offset), expect, r.length) != 0) return false;
        expect += r.length;
    }
    return true;
}

// The call's effects instead of the call: its bytes stored through the bus
// (RAM ranges then count as loaded code), its exit registers, its cycles in
// steps with an interrupt check after each (EPC = the return address), and
// the return.
void replay(CPUState *cpu, Shard *s) {
    const uint32_t ra = cpu->gpr[31];
    const uint8_t *data = s->write_data;
    for (uint32_t i = 0; i < s->write_count; ++i) {
        const Range &r = s->writes[i];
        const uint32_t base = space_address(r.offset);
        for (uint32_t b = 0; b < r.length; ++b) psx_write_byte(base + b, *data++);
        if (r.offset < kRamSpan) dirty_ram_mark_executable_range(r.offset, r.length);
    }
    for (uint32_t r = 1; r <= 15; ++r) cpu->gpr[r] = s->exit_regs[r - 1];
    cpu->gpr[24] = s->exit_regs[15];
    cpu->gpr[25] = s->exit_regs[16];
    cpu->hi = s->exit_regs[17];
    cpu->lo = s->exit_regs[18];
    ++s->replays;
    ++s_stats.replays;
    s_stats.bytes_replayed += s->write_bytes;
    cpu->pc = ra;
    uint64_t left = s->cycles;
    while (left) {
        const uint32_t step = left < kReplayStep ? (uint32_t)left : kReplayStep;
        left -= step;
        psx_advance_cycles(step);
        s_stats.cyc_credited += step;
        psx_check_interrupts_at(cpu, ra);
    }
    cpu->pc = ra;
}

void arm(CPUState *cpu, uint32_t key) {
    if (!recorder_allocate()) return;  // the call goes unrecorded
    recorder_reset();
    s_armed.cpu = cpu;
    s_armed.key = key;
    s_armed.sp = cpu->gpr[29];
    s_armed.ra = cpu->gpr[31];
    for (int i = 0; i < 4; ++i) s_armed.args[i] = cpu->gpr[4 + i];
    s_armed.start_cycle = psx_get_cycle_count();
    ++s_stats.captures_armed;
    g_ds_recording = 1;
}

}  // namespace

extern "C" {

int g_ds_recording = 0;

void ds_note_read(uint32_t address, int width) { note_access(address, width, false); }

void ds_note_write(uint32_t address, int width) { note_access(address, width, true); }

void ds_note_dma_write(void) {
    if (g_ds_recording) poison(kPoisonDma);
}

void ds_note_mmio(void) {
    if (g_ds_recording) poison(kPoisonMmio);
}

void ds_note_thread_switch(void) {
    if (g_ds_recording) poison(kPoisonThread);
}

int psx_datashard_enter(CPUState *cpu, uint32_t key) {
    if (!s_enabled) return 0;
    ++s_stats.enters;
    s_stats.last_key = key;
    if (g_ds_recording) {
        // A call inside the captured one belongs to it; the captured
        // function again (recursion) or another CPU's call cannot.
        if (cpu != s_armed.cpu || key == s_armed.key) poison(kPoisonStale);
        return 0;
    }
    for (Shard *s = s_chains[chain_of(key)]; s; s = s->next) {
        if (s->key != key || std::memcmp(s->args, &cpu->gpr[4], sizeof s->args) != 0) continue;
        if (!verify(s)) {
            ++s_stats.verify_fail;
            continue;
        }
        replay(cpu, s);
        return 1;
    }
    arm(cpu, key);
    return 0;
}

void psx_datashard_ret(CPUState *cpu) {
    if (!g_ds_recording || cpu != s_armed.cpu || cpu->gpr[29] != s_armed.sp || cpu->gpr[31] != s_armed.ra) return;
    g_ds_recording = 0;
    if (!s_poisoned) make_shard(cpu);
    recorder_reset();
}

void ds_set_enabled(int flag) { s_enabled = flag != 0; }

void ds_init(const char *root, const char *game) {
    s_folder[0] = '\0';
    if (!root || !game) return;
    // The game name as one path component of its own.
    char name[256];
    size_t n = 0;
    for (const char *c = game; *c && n + 1 < sizeof name; ++c) {
        const bool keep = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
                          *c == '.' || *c == '_' || *c == '-';
        name[n++] = keep ? *c : '_';
    }
    name[n] = '\0';
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    const int len = std::snprintf(s_folder, sizeof s_folder, "%s/%s/datashards", root, name);
    if (len < 0 || (size_t)len >= sizeof s_folder) s_folder[0] = '\0';  // a cut path would name another folder
}

int ds_stats_json(char *buf, size_t size) {
    const Stats &s = s_stats;
    return std::snprintf(
        buf, size,
        "\"enabled\":%d,\"enters\":%llu,\"replays\":%llu,\"captures_armed\":%llu,\"captures_ok\":%llu,"
        "\"captures_poisoned\":%llu,\"verify_fail\":%llu,\"shards\":%u,\"bytes_replayed\":%llu,"
        "\"cyc_credited\":%llu,\"recording\":%d,\"last_key\":\"0x%08X\",\"last_poison_key\":\"0x%08X\","
        "\"poison_mmio\":%u,\"poison_dma\":%u,\"poison_thread\":%u,\"poison_budget\":%u,\"poison_stale\":%u",
        s_enabled, (unsigned long long)s.enters, (unsigned long long)s.replays,
        (unsigned long long)s.captures_armed, (unsigned long long)s.captures_ok,
        (unsigned long long)s.captures_poisoned, (unsigned long long)s.verify_fail, s.shards,
        (unsigned long long)s.bytes_replayed, (unsigned long long)s.cyc_credited, g_ds_recording, s.last_key,
        s.last_poison_key, s.poison[kPoisonMmio], s.poison[kPoisonDma], s.poison[kPoisonThread],
        s.poison[kPoisonBudget], s.poison[kPoisonStale]);
}

}  // extern "C"
