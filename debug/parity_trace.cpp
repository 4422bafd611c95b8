// The parity trace's state, recording and last-writer bookkeeping. The
// rings are static and zero at load; a reset clears only the records that
// were written, so untouched pages stay untouched.
#include "debug/parity_trace.h"

#include <cstring>

#include "core/fntrace.h"
#include "debug/store_observer.h"

namespace {

constexpr uint32_t kProcessTable = 0x108;  // the kernel's pointer to the current-thread slot
// Drops the top three address bits, so the cached and uncached views of a word compare equal:
// 0x80012340 and 0xA0012340 both become 0x00012340.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;

// Set when the trigger matches and cleared only by parity_trace_reset; arming again does not lift
// it.
int s_frozen = 0;
// Zero switches either one off: no watched thread means records of all threads, no trigger means
// the ring keeps running.
uint32_t s_tcb = 0, s_trigger = 0;
uint32_t s_epc_off = 0x88, s_state_off = 0;
int s_watch_count = 0;
uint32_t s_watch[PARITY_WATCH_SLOTS] = {};
// The last writer of each watched word, in four tables with the same index as s_watch: the
// writer's pc, its cycle, its host frame and the guest thread.
uint32_t s_wpc[PARITY_WATCH_SLOTS] = {};
uint64_t s_wcy[PARITY_WATCH_SLOTS] = {};
uint32_t s_wf[PARITY_WATCH_SLOTS] = {};
uint32_t s_wt[PARITY_WATCH_SLOTS] = {};
uint32_t s_last_tcb = 0;
// A record takes 200 bytes with the usual alignment, so each of the two rings covers 25 MiB of
// address space.
ParityRecord s_ring[PARITY_RING_RECORDS];
// Counts all records since the last reset and is never wrapped; the slot is the remainder by the
// ring size, so record 131072 overwrites slot 0.
uint64_t s_seq = 0;
ParityRecord s_reads[PARITY_RING_RECORDS];
uint64_t s_read_seq = 0;

// Stores of translated code reach the bookkeeping only while the debug
// store-observer bit is set: kept while armed and not frozen.
void observer_update() { debug_store_observer_set(DEBUG_STORE_USER_PARITY, g_parity_trace_armed && !s_frozen); }

// Main RAM through its mirrors, as the bus decodes it.
bool in_ram(uint32_t address) { return address < 0xC0000000u && (address & 0x1F800000u) == 0; }

uint32_t guest_word(ParityReadFn read_word, CPUState *cpu, uint32_t address) {
    // Filters out what must not reach read_word. 0x80012346 is not word-aligned and 0x1F800000
    // lies outside main RAM, so both give 0, which a record cannot tell from a stored 0.
    if ((address & 3u) || !in_ram(address)) return 0;
    return read_word(cpu, address);
}

bool nothing_watched() {
    // A zero slot is an unused one, so a list made up of zeros counts as watching nothing.
    for (int i = 0; i < s_watch_count; ++i)
        if (s_watch[i]) return false;
    return true;
}

// Whether [a, a + size) overlaps the physical word of watched address w.
bool overlaps(uint32_t a, uint32_t size, uint32_t w) {
    // The sums are 64-bit so that an end past the 32-bit range cannot wrap to a small number. A
    // 2-byte store at 0x12342 covers up to 0x12344 and so overlaps the word watched at 0x80012340.
    const uint64_t lo = a, hi = uint64_t(a) + size;
    const uint64_t wlo = w & kPhysMask, whi = wlo + 4;
    return lo < whi && wlo < hi;
}

void clear_writers() {
    std::memset(s_wpc, 0, sizeof s_wpc);
    std::memset(s_wcy, 0, sizeof s_wcy);
    std::memset(s_wf, 0, sizeof s_wf);
    std::memset(s_wt, 0, sizeof s_wt);
}

void clear_written(ParityRecord *ring, uint64_t seq) {
    // Once the ring has wrapped, every slot has been used and the whole ring is cleared; before
    // that only the first seq slots are.
    const uint64_t held = seq < PARITY_RING_RECORDS ? seq : PARITY_RING_RECORDS;
    std::memset(ring, 0, size_t(held) * sizeof(ParityRecord));
}

unsigned copy_last(const ParityRecord *ring, uint64_t seq, ParityRecord *out, unsigned count) {
    if (!out || count == 0) return 0;
    uint64_t n = seq < PARITY_RING_RECORDS ? seq : PARITY_RING_RECORDS;
    if (count < n) n = count;
    // Starts n records before the next free slot. With seq 131075 and count 2 it copies slots 1
    // and 2, which hold records 131073 and 131074.
    for (uint64_t k = 0; k < n; ++k) out[k] = ring[(seq - n + k) % PARITY_RING_RECORDS];
    return unsigned(n);
}

}  // namespace

extern "C" {

int g_parity_trace_armed = 0;

void parity_trace_config(uint32_t tcb, uint32_t trigger, int epc_off, int state_off, const uint32_t *watch,
                         int count) {
    s_tcb = tcb;
    s_trigger = trigger;
    // A negative offset wraps to a large unsigned number, and adding it to the thread's address
    // wraps back: -4 reads the word just before the block.
    s_epc_off = uint32_t(epc_off);
    s_state_off = uint32_t(state_off);
    s_watch_count = count < 0 ? 0 : count > PARITY_WATCH_SLOTS ? PARITY_WATCH_SLOTS : count;
    for (int i = 0; i < PARITY_WATCH_SLOTS; ++i) s_watch[i] = watch && i < s_watch_count ? watch[i] : 0;
    s_read_seq = 0;
    // The writer entries belong to slots, not addresses; left alone, they would name the old
    // word's writer for the new word.
    clear_writers();
}

void parity_trace_arm(int on) {
    g_parity_trace_armed = on != 0;
    // The observer bit depends on both flags, so each change of either must be followed by this
    // call. Arming a frozen trace leaves it off.
    observer_update();
}

void parity_trace_reset(void) {
    // Both rings are cleared while their sequences still tell how many slots were written; zeroing
    // the sequences first would leave the old records in place.
    clear_written(s_ring, s_seq);
    clear_written(s_reads, s_read_seq);
    s_seq = 0;
    s_read_seq = 0;
    s_frozen = 0;
    clear_writers();
    s_last_tcb = 0;
    observer_update();
}

int parity_trace_is_armed(void) { return g_parity_trace_armed; }
int parity_trace_is_frozen(void) { return s_frozen; }
uint64_t parity_trace_total(void) { return s_seq; }
uint64_t parity_trace_reads_total(void) { return s_read_seq; }
uint32_t parity_trace_last_tcb(void) { return s_last_tcb; }

const char *parity_kind_str(unsigned kind) {
    static const char *const kNames[] = {"dispatch", "changethread", "rfe", "yield", "save", "restore", "trigger"};
    return kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : "?";
}

void parity_trace_record(int kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t target, ParityReadFn read_word,
                         CPUState *cpu) {
    if (!g_parity_trace_armed || s_frozen || !read_word) return;
    const uint32_t table = guest_word(read_word, cpu, kProcessTable);
    // Two steps lead to the thread: the word at 0x108 points to a slot, and that slot holds the
    // thread's address. A null table gives thread 0.
    const uint32_t cur = table ? guest_word(read_word, cpu, table) : 0;
    // Stored before the filter below, so threads that are not recorded still count as the current
    // one when a store is noted.
    s_last_tcb = cur;
    if (s_tcb && cur != s_tcb) return;

    ParityRecord &r = s_ring[s_seq % PARITY_RING_RECORDS];
    r.seq = s_seq;
    r.frame = parity_host_frame();
    r.kind = uint32_t(kind);
    r.cycle = parity_host_cycle();
    r.cur_tcb = cur;
    r.pc = pc;
    r.ra = ra;
    r.sp = sp;
    r.target = target;
    r.epc = s_tcb ? guest_word(read_word, cpu, s_tcb + s_epc_off) : 0;
    r.state = s_tcb ? guest_word(read_word, cpu, s_tcb + s_state_off) : 0;
    for (int i = 0; i < PARITY_WATCH_SLOTS; ++i) {
        r.w[i] = i < s_watch_count && s_watch[i] ? guest_word(read_word, cpu, s_watch[i]) : 0;
        r.wwpc[i] = s_wpc[i];
        r.wwcy[i] = s_wcy[i];
        r.wwf[i] = s_wf[i];
        r.wwt[i] = s_wt[i];
    }
    // The reference r stays on the slot just filled, so the trigger can still change its kind
    // after the count has moved on.
    ++s_seq;
    // Reached only by records that passed the thread filter. The matching record is kept as the
    // last one, and its own kind is replaced by the trigger kind.
    if (s_trigger && target == s_trigger) {
        s_frozen = 1;
        r.kind = PARITY_KIND_TRIGGER;
        observer_update();
    }
}

void parity_trace_note_write(uint32_t physical, uint32_t width, uint32_t writer_pc) {
    if (!g_parity_trace_armed || s_frozen || nothing_watched()) return;
    const uint32_t a = physical & kPhysMask;
    const uint32_t size = width ? width : 1;
    for (int i = 0; i < s_watch_count; ++i) {
        if (!s_watch[i] || !overlaps(a, size, s_watch[i])) continue;
        s_wpc[i] = writer_pc;
        s_wcy[i] = parity_host_cycle();
        s_wf[i] = parity_host_frame();
        // The thread is the one seen at the last record attempt, so a switch is noticed here only
        // after the next attempt.
        s_wt[i] = s_last_tcb;
    }
}

void parity_trace_note_read(uint32_t address, uint32_t value, uint32_t reader_pc) {
    if (!g_parity_trace_armed || s_frozen || nothing_watched()) return;
    const uint32_t a = address & kPhysMask;
    int slot = -1;
    // Takes the first matching slot only, so a word watched twice is credited to the lower slot; a
    // store updates every slot it overlaps.
    for (int i = 0; i < s_watch_count && slot < 0; ++i)
        if (s_watch[i] && overlaps(a, 4, s_watch[i])) slot = i;
    if (slot < 0) return;
    ParityRecord &r = s_reads[s_read_seq % PARITY_RING_RECORDS];
    // Most fields are not set for a read, and the slot may hold an older record, so it is zeroed
    // first.
    std::memset(&r, 0, sizeof r);
    r.seq = s_read_seq;
    r.frame = parity_host_frame();
    r.cycle = parity_host_cycle();
    r.kind = PARITY_KIND_DISPATCH;
    r.pc = reader_pc;
    // Read records reuse two fields: epc holds the address as the guest gave it, unmasked, and
    // target the value read.
    r.epc = address;
    r.target = value;
    r.w[slot] = value;
    r.wwpc[slot] = s_wpc[slot];
    r.wwcy[slot] = s_wcy[slot];
    r.wwf[slot] = s_wf[slot];
    r.wwt[slot] = s_wt[slot];
    ++s_read_seq;
}

unsigned parity_trace_get(ParityRecord *out, unsigned count) { return copy_last(s_ring, s_seq, out, count); }
unsigned parity_trace_reads_get(ParityRecord *out, unsigned count) {
    return copy_last(s_reads, s_read_seq, out, count);
}

}  // extern "C"
