// Snapshot cost against the rewind budget, on the machine tour's machine
// (guest/machine_tour at the first safe point from host frame 110 on, as
// bench/snapshot_bench.cpp makes it with psx-headless), at 2 MiB of RAM and
// again at 8 MiB. psx-headless has no 8 MiB option (only a mod asks for
// it), so the 8 MiB machine is a fresh one at 8 MiB that loads the tour's
// state with its RAM section widened: the tour's 2 MiB at the bottom and
// zeros above, as memory_init leaves RAM the game never touches.
//
// Per RAM size: milliseconds per rewind capture (a raw snapshot of the live
// machine and the 128 x 96 thumbnail, as state/rewind.cpp takes it) and per
// load with the resyncs a rewind load runs before the guest resumes,
// medians after a warm-up; the snapshot's bytes raw and at zlib level 1 and
// the milliseconds of that compression; the resident bytes of a ring entry
// (RSS growth over snapshots stored in an RbeSnapRing) and the ring's memory
// at each depth rewind offers. Targets at 2 MiB: a capture at most 2.5 ms,
// a load at most 5 ms, resident memory per entry at most the raw size plus
// 64 KiB.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "bench/tour_snapshot.h"
#include "cdrom/cdrom.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_ram_geometry.h"
#include "state/boot_state.h"
#include "state/savestate.h"
#include "state/snap_ring.h"
#include "tests/support/device_world.h"

namespace {

constexpr int kRuns = 100;
constexpr int kWarmups = 3;
constexpr int kPackRuns = 9;
constexpr uint32_t kRingEntries = 20;
constexpr uint32_t kChurnSteps = 60;
constexpr uint32_t kDepths[] = {50, 100, 150, 200};

constexpr double kCaptureTargetMs = 2.5;
constexpr double kLoadTargetMs = 5.0;
constexpr size_t kEntrySlack = 64 * 1024;
constexpr double kFrameMs = 16.683;  // NTSC field at the console's clock
constexpr uint32_t kCaptureEvery = 4;
// The thumbnail list's entry beside each snapshot: the tick, then 128 x 96
// ARGB pixels.
constexpr size_t kThumbEntryBytes = 4 * (1 + SAVESTATE_THUMB_W * SAVESTATE_THUMB_H);

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    return n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
}

uint32_t get_u32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

uint64_t get_u64(const uint8_t *p) { return get_u32(p) | uint64_t(get_u32(p + 4)) << 32; }

void put_u32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void put_u64(uint8_t *p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}


// Every load prints its timing line: kept off the figures while one lives.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        kept_ = dup(2);
        if (!std::freopen("/dev/null", "w", stderr)) kept_ = -1;
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (kept_ >= 0) {
            dup2(kept_, 2);
            close(kept_);
        }
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    int kept_ = -1;
};

size_t page_bytes() { return size_t(sysconf(_SC_PAGESIZE)); }

size_t resident_bytes() {
    std::ifstream in("/proc/self/statm");
    size_t size = 0, resident = 0;
    in >> size >> resident;
    return resident * page_bytes();
}

// Resident bytes of [from, to) by mincore, whole pages inside the range only.
size_t resident_in(const uint8_t *from, const uint8_t *to) {
    const uintptr_t page = page_bytes();
    const uintptr_t lo = (uintptr_t(from) + page - 1) & ~(page - 1), hi = uintptr_t(to) & ~(page - 1);
    if (hi <= lo) return 0;
    std::vector<unsigned char> map((hi - lo) / page);
    if (mincore(reinterpret_cast<void *>(lo), hi - lo, map.data()) != 0) return 0;
    size_t pages = 0;
    for (unsigned char m : map) pages += m & 1u;
    return pages * page;
}

// A raw snapshot of the 2 MiB machine made loadable at 8 MiB: the layout
// cookie of 8 MiB and section 2 (RAM) widened with zeros. The dirty-RAM
// bitmap may stay shorter than the 8 MiB one (the loader accepts that).
std::vector<uint8_t> widen_to_8mb(const uint8_t *raw, size_t length) {
    std::vector<uint8_t> out(raw, raw + BOOT_STATE_HEADER_BYTES);
    put_u32(out.data() + 32, get_u32(raw + 32) ^ BOOT_STATE_RAM_8MB_COOKIE);
    const uint32_t sections = get_u32(raw + 28);
    size_t at = BOOT_STATE_HEADER_BYTES;
    for (uint32_t n = 0; n < sections; ++n) {
        if (length - at < BOOT_STATE_SECTION_HEADER_BYTES) return {};
        const uint32_t id = get_u32(raw + at), flags = get_u32(raw + at + 4);
        const uint64_t stored = get_u64(raw + at + 8);
        if (flags != 0 || stored > length - at - BOOT_STATE_SECTION_HEADER_BYTES) return {};
        const uint8_t *payload = raw + at + BOOT_STATE_SECTION_HEADER_BYTES;
        const uint64_t wanted = id == 2 ? uint64_t(PSX_RAM_8MB) : stored;
        if (id == 2 && stored != PSX_RAM_2MB) return {};
        uint8_t header[BOOT_STATE_SECTION_HEADER_BYTES];
        std::memcpy(header, raw + at, 8);
        put_u64(header + 8, wanted);
        out.insert(out.end(), header, header + sizeof header);
        out.insert(out.end(), payload, payload + stored);
        out.resize(out.size() + (wanted - stored), 0);
        at += BOOT_STATE_SECTION_HEADER_BYTES + stored;
    }
    return out;
}

struct Machine {
    CPUState cpu;
    uint32_t bios = 0, entry = 0;
    uint32_t thumb[SAVESTATE_THUMB_W * SAVESTATE_THUMB_H];
};

// Rewind's capture: the raw snapshot and the thumbnail.
bool capture(Machine &m, uint8_t **data, size_t *length) {
    CPUState copy = m.cpu;
    if (!boot_state_save_buffer_raw(&copy, m.bios, m.entry, data, length)) return false;
    savestate_sample_thumb(m.thumb, 0x00000000u);
    return true;
}

// Rewind's load up to the point where the guest resumes.
bool load(Machine &m, const uint8_t *data, size_t length) {
    if (!boot_state_load_buffer(data, length, m.bios, m.entry, &m.cpu)) return false;
    psx_cycles_resync_after_restore(&m.cpu);
    interrupts_resync_after_restore();
    cdrom_accelerate_after_savestate();
    return true;
}

struct Figures {
    uint32_t ram_kib = 0;
    size_t raw = 0, packed = 0, capacity = 0;
    double capture_ms = 0, save_ms = 0, thumb_ms = 0, free_ms = 0, load_ms = 0, pack_ms = 0;
    // RSS growth over the ring per entry; resident in the entries' buffers
    // per entry; the rest of the growth (once, not per entry); resident past
    // the snapshots' ends per entry; address space per entry.
    size_t fill_entry = 0, fill_in = 0, fill_rest = 0, fill_tail = 0, fill_virtual = 0;
    size_t churn_entry = 0, churn_in = 0, churn_rest = 0, churn_tail = 0;
    uint32_t fill_mmapped = 0, churn_count = 0, churn_mmapped = 0, loads = 0;
    bool ok = false;
};

size_t virtual_bytes() {
    std::ifstream in("/proc/self/statm");
    size_t size = 0;
    in >> size;
    return size * page_bytes();
}

// glibc marks a chunk served by mmap in the size word before it (bit 1).
bool from_mmap(const void *p) { return (static_cast<const size_t *>(p)[-1] & 2u) != 0; }

// The ring's buffers: resident bytes in the whole of each and past each
// snapshot's end, and how many came from mmap.
struct RingPages {
    size_t in_buffers = 0, past_end = 0;
    uint32_t mmapped = 0;
};

RingPages ring_pages(const RbeSnapRing *ring) {
    RingPages r;
    for (uint32_t i = 0; i < ring->capacity; ++i) {
        const RbeSnapSlot &s = ring->slots[i];
        if (!s.used) continue;
        const uint8_t *end = s.data + malloc_usable_size(s.data);
        r.in_buffers += resident_in(s.data, end);
        r.past_end += resident_in(s.data + s.length, end);
        r.mmapped += from_mmap(s.data);
    }
    return r;
}

Figures measure(Machine &m) {
    Figures f;
    f.ram_kib = memory_get_ram_bytes() / 1024;

    {
        uint8_t *data = nullptr;
        size_t length = 0;
        if (!capture(m, &data, &length)) return f;
        f.raw = length;
        f.capacity = malloc_usable_size(data);
        std::free(data);
    }

    std::vector<double> cap, save, thumb, freeing;
    for (int i = 0; i < kWarmups + kRuns; ++i) {
        uint8_t *data = nullptr;
        size_t length = 0;
        CPUState copy = m.cpu;
        const auto t0 = Clock::now();
        if (!boot_state_save_buffer_raw(&copy, m.bios, m.entry, &data, &length)) return f;
        const auto t1 = Clock::now();
        savestate_sample_thumb(m.thumb, 0x00000000u);
        const auto t2 = Clock::now();
        std::free(data);
        const double freed = ms_since(t2);
        if (i < kWarmups) continue;
        cap.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        save.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        thumb.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        freeing.push_back(freed);
    }
    f.capture_ms = median(cap);
    f.save_ms = median(save);
    f.thumb_ms = median(thumb);
    f.free_ms = median(freeing);

    uint8_t *raw = nullptr;
    size_t raw_bytes = 0;
    if (!capture(m, &raw, &raw_bytes)) return f;
    {
        QuietStderr quiet;
        std::vector<double> ms;
        bool ok = true;
        for (int i = 0; i < kWarmups + kRuns; ++i) {
            const auto t0 = Clock::now();
            ok &= load(m, raw, raw_bytes);
            if (i >= kWarmups) ms.push_back(ms_since(t0));
        }
        if (!ok) {
            std::free(raw);
            std::fprintf(stderr, "rewind_bench: a load was refused\n");
            return f;
        }
        f.load_ms = median(ms);
    }

    {
        std::vector<uint8_t> packed(compressBound(uLong(raw_bytes)));
        std::vector<double> ms;
        for (int i = 0; i < kPackRuns; ++i) {
            uLongf out = packed.size();
            const auto t0 = Clock::now();
            if (compress2(packed.data(), &out, raw, uLong(raw_bytes), 1) != Z_OK) {
                std::free(raw);
                return f;
            }
            ms.push_back(ms_since(t0));
            f.packed = out;
        }
        f.pack_ms = median(ms);
    }
    std::free(raw);

    // The ring filled from a trimmed heap, then rewind's use: a capture per
    // step evicting the oldest, and every eighth step a load four back that
    // drops the captures after it.
    RbeSnapRing *ring = rbe_snap_ring_create(kRingEntries);
    if (!ring) return f;
    malloc_trim(0);
    const size_t rss0 = resident_bytes(), vsz0 = virtual_bytes();
    uint32_t tick = 0;
    for (uint32_t i = 0; i < kRingEntries; ++i) {
        uint8_t *data = nullptr;
        size_t length = 0;
        if (!capture(m, &data, &length) || !rbe_snap_ring_store(ring, ++tick, data, length)) {
            std::free(data);
            rbe_snap_ring_destroy(ring);
            return f;
        }
    }
    const size_t rss1 = resident_bytes(), vsz1 = virtual_bytes();
    f.fill_entry = (rss1 - std::min(rss1, rss0)) / kRingEntries;
    f.fill_virtual = (vsz1 - std::min(vsz1, vsz0)) / kRingEntries;
    const RingPages filled = ring_pages(ring);
    f.fill_in = filled.in_buffers / kRingEntries;
    f.fill_rest = (rss1 - std::min(rss1, rss0)) - std::min(rss1 - std::min(rss1, rss0), filled.in_buffers);
    f.fill_tail = filled.past_end / kRingEntries;
    f.fill_mmapped = filled.mmapped;
    {
        QuietStderr quiet;
        for (uint32_t step = 1; step <= kChurnSteps; ++step) {
            uint8_t *data = nullptr;
            size_t length = 0;
            if (!capture(m, &data, &length) || !rbe_snap_ring_store(ring, ++tick, data, length)) {
                std::free(data);
                break;
            }
            if (step % 8 == 0) {
                const uint32_t back = tick - 4;
                uint64_t bytes = 0;
                const uint8_t *at = rbe_snap_ring_peek(ring, back, &bytes);
                if (at && load(m, at, size_t(bytes))) {
                    rbe_snap_ring_drop_after(ring, back);
                    tick = back;
                    ++f.loads;
                }
            }
        }
        // Filled again to depth so that the figure is per entry of a full ring.
        while (rbe_snap_ring_count(ring) < kRingEntries) {
            uint8_t *data = nullptr;
            size_t length = 0;
            if (!capture(m, &data, &length) || !rbe_snap_ring_store(ring, ++tick, data, length)) {
                std::free(data);
                break;
            }
        }
    }
    const size_t rss2 = resident_bytes();
    f.churn_count = rbe_snap_ring_count(ring);
    const size_t grown = rss2 - std::min(rss2, rss0);
    const RingPages churned = ring_pages(ring);
    if (f.churn_count) {
        f.churn_entry = grown / f.churn_count;
        f.churn_in = churned.in_buffers / f.churn_count;
        f.churn_tail = churned.past_end / f.churn_count;
    }
    f.churn_rest = grown - std::min(grown, churned.in_buffers);
    f.churn_mmapped = churned.mmapped;
    rbe_snap_ring_destroy(ring);
    f.ok = true;
    return f;
}

const char *verdict(bool met) { return met ? "met" : "NOT met"; }

void print(const Figures &f, bool targets) {
    std::printf("\nRAM %u KiB\n", f.ram_kib);
    std::printf("  snapshot: %zu bytes raw (in a buffer of %zu); %zu bytes at zlib level 1 in %.3f ms "
                "(median of %d; for comparison)\n",
                f.raw, f.capacity, f.packed, f.pack_ms, kPackRuns);
    std::printf("  capture: %.3f ms (raw save %.3f, thumbnail %.3f; median of %d)", f.capture_ms, f.save_ms,
                f.thumb_ms, kRuns);
    if (targets) std::printf("; target at most %.1f ms: %s", kCaptureTargetMs, verdict(f.capture_ms <= kCaptureTargetMs));
    std::printf("\n    a capture every %u frames: %.2f%% of a %.3f ms frame\n", kCaptureEvery,
                100.0 * f.capture_ms / kCaptureEvery / kFrameMs, kFrameMs);
    std::printf("    freeing a snapshot (a full ring frees one per capture): %.1f us\n", f.free_ms * 1000.0);
    std::printf("  load with the resyncs: %.3f ms (median of %d)", f.load_ms, kRuns);
    if (targets) std::printf("; target at most %.1f ms: %s", kLoadTargetMs, verdict(f.load_ms <= kLoadTargetMs));
    std::printf("\n");
    const size_t limit = f.raw + kEntrySlack;
    const auto over = [&](size_t bytes) { return (long long)bytes - (long long)f.raw; };
    std::printf("  resident per ring entry, %u stored from a trimmed heap: %zu bytes (raw %+lld)", kRingEntries,
                f.fill_entry, over(f.fill_entry));
    if (targets) std::printf("; target at most raw + 64 KiB (%zu): %s", limit, verdict(f.fill_entry <= limit));
    std::printf("\n    in the entries' buffers %zu per entry (raw %+lld), %zu past the snapshot's end; "
                "%zu once outside them; %zu bytes of address space per entry; %u of %u buffers from mmap\n",
                f.fill_in, over(f.fill_in), f.fill_tail, f.fill_rest, f.fill_virtual, f.fill_mmapped, kRingEntries);
    std::printf("  after %u more captures and %u loads (%u entries): %zu bytes per entry (raw %+lld)", kChurnSteps,
                f.loads, f.churn_count, f.churn_entry, over(f.churn_entry));
    if (targets) std::printf(": %s", verdict(f.churn_entry <= limit));
    std::printf("\n    in the entries' buffers %zu per entry (raw %+lld), %zu past the snapshot's end; "
                "%zu once outside them (freed heap memory kept resident); %u buffers from mmap\n",
                f.churn_in, over(f.churn_in), f.churn_tail, f.churn_rest, f.churn_mmapped);
    const size_t entry = f.fill_entry + kThumbEntryBytes;
    std::printf("  ring memory (%zu per entry + %zu-byte thumbnail entry):", f.fill_entry, kThumbEntryBytes);
    for (uint32_t depth : kDepths) std::printf(" %u: %.1f MiB;", depth, double(entry) * depth / (1024.0 * 1024.0));
    std::printf("\n");
}

// The process's first raw snapshot buffer and the one after it is freed:
// from mmap or the heap (glibc raises its mmap threshold to the size of a
// freed mmap chunk).
struct FirstBuffers {
    int first = -1, second = -1;
};

FirstBuffers probe_first_buffers(CPUState *cpu, uint32_t bios, uint32_t entry) {
    FirstBuffers b;
    for (int *which : {&b.first, &b.second}) {
        uint8_t *data = nullptr;
        size_t length = 0;
        if (!boot_state_save_buffer_raw(cpu, bios, entry, &data, &length)) break;
        *which = from_mmap(data);
        std::free(data);
    }
    return b;
}

bool boot_with(Machine &m, const uint8_t *data, size_t length, bool ram_8mb, FirstBuffers *first = nullptr) {
    psx_ram_reset_size_request();
    if (ram_8mb) psx_mod_set_main_ram_8mb(1);
    device_world_init(&m.cpu, 0);
    if (first) *first = probe_first_buffers(&m.cpu, m.bios, m.entry);
    QuietStderr quiet;
    return boot_state_load_buffer(data, length, m.bios, m.entry, &m.cpu) != 0;
}

}  // namespace

int main() {
    const auto began = Clock::now();
    const std::vector<uint8_t> file = bench_tour_snapshot("rewind_bench");
    if (file.empty()) return 1;
    BootStateHeader header;
    if (!boot_state_parse_header(file.data(), file.size(), &header)) {
        std::fprintf(stderr, "rewind_bench: the tour's snapshot has no header\n");
        return 1;
    }
    static Machine m;
    m.bios = header.bios_checksum;
    m.entry = header.entry_pc;

    FirstBuffers first;
    if (!boot_with(m, file.data(), file.size(), false, &first)) {
        std::fprintf(stderr, "rewind_bench: the tour's snapshot was refused at 2 MiB\n");
        return 1;
    }
    uint8_t *raw = nullptr;
    size_t raw_bytes = 0;
    if (!boot_state_save_buffer_raw(&m.cpu, m.bios, m.entry, &raw, &raw_bytes)) return 1;
    const std::vector<uint8_t> wide = widen_to_8mb(raw, raw_bytes);
    std::free(raw);
    if (wide.empty()) {
        std::fprintf(stderr, "rewind_bench: the 2 MiB snapshot could not be widened\n");
        return 1;
    }
    const Figures small = measure(m);
    if (!small.ok) return 1;

    if (!boot_with(m, wide.data(), wide.size(), true)) {
        std::fprintf(stderr, "rewind_bench: the widened snapshot was refused at 8 MiB\n");
        return 1;
    }
    const Figures large = measure(m);
    if (!large.ok) return 1;

    std::printf("Rewind snapshots of the machine tour, saved at the first safe point from host frame 110 on "
                "(CD-ROM, SPU and MDEC busy)\n");
    std::printf("  host CPU: %s\n", bench_cpu_model().c_str());
    std::printf("  8 MiB: the tour's state in a machine at 8 MiB, RAM above 2 MiB zero\n");
    const auto where = [](int mmapped) { return mmapped < 0 ? "?" : mmapped ? "mmap" : "the heap"; };
    std::printf("  the process's first raw snapshot buffer came from %s, the next (after a free) from %s\n",
                where(first.first), where(first.second));
    print(small, true);
    print(large, false);
    std::printf("\n  targets apply at 2 MiB; %.1f s in all\n", ms_since(began) / 1000.0);
    return 0;
}
