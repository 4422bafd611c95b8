// The phase sampler thread and its tables. The tables are relaxed atomics
// (the phase commands read them on the emulation thread while the sampler
// writes); the emulation thread's state is read without synchronisation in
// one function, as the statistics allow.
#include "debug/phase_sampler.h"

#include <pthread.h>
#include <time.h>

#include <atomic>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/psx_neighbours.h"
#include "overlays/overlay_dispatch.h"

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer with a macro of its own.
#define PSX_SAMPLER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Clang answers through __has_feature. The test is nested because a preprocessor without
// __has_feature could not parse the call, even behind an && in the same condition.
#define PSX_SAMPLER_TSAN 1
#endif
#endif
#ifdef PSX_SAMPLER_TSAN
// Runtime calls that come as a pair: between begin and end the sanitizer ignores the calling
// thread's memory accesses, including those in functions it calls.
extern "C" void __tsan_ignore_thread_begin(void);
extern "C" void __tsan_ignore_thread_end(void);
#endif

extern "C" uint32_t g_psx_last_fn_entry;

namespace {

using Count32 = std::atomic<uint32_t>;
using Count64 = std::atomic<uint64_t>;
// Relaxed order makes each access whole but promises nothing about the order between two counters,
// so a reader may see a total that does not yet match its parts.
constexpr auto kRelaxed = std::memory_order_relaxed;

// The second each slot currently counts. A slot is cleared only when a sample of a new second
// lands in it, so a reader must compare this value before using the slot's counts.
Count64 s_phase_sec[PHASE_SLOTS];
Count32 s_phase_counts[PHASE_COUNTERS][PHASE_SLOTS];  // total, interp, native, static, gpu, exc
Count64 s_phase_samples_all{0}, s_phase_interp_all{0};

// An open-addressed hash table: count[k] belongs to addr[k], and address 0 marks an empty entry.
// The total also includes samples that came without an address or were dropped, so it can exceed
// the sum of the counts.
struct HotTable {
    std::atomic<uint32_t> addr[PHASE_HOT_ENTRIES];
    Count64 count[PHASE_HOT_ENTRIES];
    Count64 total{0};
    Count64 drops{0};
};
HotTable s_phot;   // native overlay code
HotTable s_phots;  // translated code entered from elsewhere

std::atomic<int> s_sampler_run{0};
pthread_t s_sampler_thread;
// A plain bool, unlike the run flag: the sampler thread does not touch it, and callers must not
// run start and stop at the same time.
bool s_sampler_started = false;

// Counts an address in the first matching or empty entry of its probe run. Entries are not removed
// one by one, so an empty entry proves the address is absent. The load followed by a store relies
// on a single writer.
void hot_insert(HotTable &t, uint32_t address) {
    const uint32_t start = phase_sampler_hot_index(address);
    for (uint32_t i = 0; i < PHASE_HOT_PROBES; ++i) {
        // The mask wraps the run round the end and needs a power-of-two table: from start 4090 the
        // 16 probes visit 4090 to 4095, then 0 to 9.
        const uint32_t k = (start + i) & (PHASE_HOT_ENTRIES - 1);
        const uint32_t held = t.addr[k].load(kRelaxed);
        if (held == address) {
            t.count[k].fetch_add(1, kRelaxed);
            return;
        }
        if (held == 0) {
            t.addr[k].store(address, kRelaxed);
            t.count[k].store(1, kRelaxed);
            return;
        }
    }
    t.drops.fetch_add(1, kRelaxed);
}

struct EmuLook {
    int phase, in_exception;
    uint32_t native_fn, static_fn;
};

// The emulation thread's state, read without synchronisation: a torn
// value costs one sample.
__attribute__((no_sanitize("thread"))) EmuLook sampler_look(void) {
#ifdef PSX_SAMPLER_TSAN
    // The attribute covers only the accesses in this function's own body, so the functions called
    // below need the runtime's ignore as well.
    __tsan_ignore_thread_begin();
#endif
    EmuLook look;
    look.phase = psx_exec_phase();
    look.in_exception = psx_get_in_exception();
    // The phase is read first and picks which address is fetched. The other address stays 0, which
    // the recorder takes as no function to count.
    look.native_fn = look.phase == 2 ? overlay_loader_native_inprogress() : 0;
    look.static_fn = look.phase == 3 ? g_psx_last_fn_entry : 0;
#ifdef PSX_SAMPLER_TSAN
    __tsan_ignore_thread_end();
#endif
    return look;
}

uint64_t monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 12 s and 345678901 ns give 12345 ms.
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

void *phase_sampler_main(void *) {
    while (s_sampler_run.load(kRelaxed)) {
        timespec one_ms{0, 1000000};
        // The sleep is relative and the work comes on top, so a second holds somewhat fewer than
        // 1000 samples. Shares should be worked out against the total counter.
        nanosleep(&one_ms, nullptr);
        const EmuLook look = sampler_look();
        phase_sampler_record(monotonic_ms(), look.phase, look.in_exception, look.native_fn, look.static_fn);
    }
    return nullptr;
}

}  // namespace

extern "C" {

// Only address bits 2 to 13 affect the result, and the odd multiplier gives each word of a 16 KiB
// range its own start: 0x80010004 gives 0x9B1 and 0x80010008 gives 0x362.
uint32_t phase_sampler_hot_index(uint32_t address) { return ((address >> 2) * 0x9E3779B1u) & 0xFFFu; }

void phase_sampler_record(uint64_t now_ms, int phase, int in_exception, uint32_t native_fn, uint32_t static_fn) {
    const uint64_t second = now_ms / 1000u;
    const int slot = int(second & (PHASE_SLOTS - 1));
    // At 130500 ms the second is 130 and the slot 2, which may still hold second 66. Its counters
    // are cleared before the new sample is added.
    if (s_phase_sec[slot].load(kRelaxed) != second) {
        s_phase_sec[slot].store(second, kRelaxed);
        for (auto &counter : s_phase_counts) counter[slot].store(0, kRelaxed);
    }
    s_phase_counts[PHASE_COUNT_TOTAL][slot].fetch_add(1, kRelaxed);
    s_phase_samples_all.fetch_add(1, kRelaxed);
    switch (phase) {
    case 1:
        s_phase_counts[PHASE_COUNT_INTERP][slot].fetch_add(1, kRelaxed);
        s_phase_interp_all.fetch_add(1, kRelaxed);
        break;
    case 2:
        s_phase_counts[PHASE_COUNT_NATIVE][slot].fetch_add(1, kRelaxed);
        s_phot.total.fetch_add(1, kRelaxed);
        if (native_fn) hot_insert(s_phot, native_fn);
        break;
    case 3:
        s_phase_counts[PHASE_COUNT_STATIC][slot].fetch_add(1, kRelaxed);
        s_phots.total.fetch_add(1, kRelaxed);
        if (static_fn) hot_insert(s_phots, static_fn);
        break;
    case 4: s_phase_counts[PHASE_COUNT_GPU][slot].fetch_add(1, kRelaxed); break;
    default: break;
    }
    // Counted beside the phase, so one sample can raise both a phase counter and this one.
    if (in_exception) s_phase_counts[PHASE_COUNT_EXC][slot].fetch_add(1, kRelaxed);
}

int phase_sampler_start(void) {
    if (s_sampler_started) return 1;
    // Set before the thread exists, since a thread that saw 0 would leave its loop at once. A
    // failed creation puts it back, and a later start can try again.
    s_sampler_run.store(1);
    if (pthread_create(&s_sampler_thread, nullptr, phase_sampler_main, nullptr) != 0) {
        s_sampler_run.store(0);
        return 0;
    }
    pthread_setname_np(s_sampler_thread, "psx-dbg-phase");
    s_sampler_started = true;
    return 1;
}

void phase_sampler_stop(void) {
    if (!s_sampler_started) return;
    s_sampler_run.store(0);
    // The thread may finish one more sleep and sample before it sees the flag. After the join it
    // writes nothing, and the counts stay readable.
    pthread_join(s_sampler_thread, nullptr);
    s_sampler_started = false;
}

int phase_sampler_running(void) { return s_sampler_started ? 1 : 0; }

uint32_t phase_sampler_count(int counter, int slot) {
    if (counter < 0 || counter >= PHASE_COUNTERS) return 0;
    // The mask lets a caller pass a whole second: 130 reads slot 2.
    return s_phase_counts[counter][slot & (PHASE_SLOTS - 1)].load(kRelaxed);
}
uint64_t phase_sampler_slot_second(int slot) { return s_phase_sec[slot & (PHASE_SLOTS - 1)].load(kRelaxed); }
uint64_t phase_sampler_samples_all(void) { return s_phase_samples_all.load(kRelaxed); }
uint64_t phase_sampler_interp_all(void) { return s_phase_interp_all.load(kRelaxed); }

uint64_t phase_sampler_hot_total(int table) { return (table ? s_phots : s_phot).total.load(kRelaxed); }
uint64_t phase_sampler_hot_drops(int table) { return (table ? s_phots : s_phot).drops.load(kRelaxed); }
uint64_t phase_sampler_hot_entry(int table, uint32_t index, uint32_t *address) {
    const HotTable &t = table ? s_phots : s_phot;
    const uint32_t k = index & (PHASE_HOT_ENTRIES - 1);
    *address = t.addr[k].load(kRelaxed);
    return *address ? t.count[k].load(kRelaxed) : 0;
}

uint64_t phase_sampler_hot_count(int table, uint32_t address) {
    const HotTable &t = table ? s_phots : s_phot;
    const uint32_t start = phase_sampler_hot_index(address);
    for (uint32_t i = 0; i < PHASE_HOT_PROBES; ++i) {
        const uint32_t k = (start + i) & (PHASE_HOT_ENTRIES - 1);
        if (t.addr[k].load(kRelaxed) == address) return t.count[k].load(kRelaxed);
    }
    return 0;
}

// The stores are separate, so the tables are certain to be all zero only while the sampler is
// stopped.
void phase_sampler_reset(void) {
    for (auto &s : s_phase_sec) s.store(0, kRelaxed);
    for (auto &counter : s_phase_counts)
        for (auto &c : counter) c.store(0, kRelaxed);
    s_phase_samples_all.store(0, kRelaxed);
    s_phase_interp_all.store(0, kRelaxed);
    for (HotTable *t : {&s_phot, &s_phots}) {
        for (auto &a : t->addr) a.store(0, kRelaxed);
        for (auto &c : t->count) c.store(0, kRelaxed);
        t->total.store(0, kRelaxed);
        t->drops.store(0, kRelaxed);
    }
}

}  // extern "C"
