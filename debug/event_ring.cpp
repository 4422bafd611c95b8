// The event ring: fixed records written on every call, formatted only when
// dumped.
#include "debug/event_ring.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/dirty_ram_interp.h"
#include "core/file_write.h"
#include "core/memory.h"
#include "core/psx_runtime.h"
#include "host/crash_report_sources.h"

namespace {

// Keeps a fixed array of machine events that recorders overwrite in a circle, with s_seq as the
// shared position. Recording stores raw numbers only; names and JSON text are produced when a dump
// walks the sequences from first_listed up to s_seq. Both dumps use the same record formatter but
// differ when space matters: the file dump grows a string, while the buffer dump stops early and
// still closes its JSON. Nothing here locks, so recording, dumping and clearing must stay on one
// thread.
EventRecord s_ring[EVENT_RING_SIZE];
// Both the number of events recorded since the last clear and the sequence the next one will get.
uint64_t s_seq = 0;

constexpr int kDefaultJsonCount = 256;
// Room kept free after the listed events of a JSON dump: one record at its
// longest (511 characters) and the closing text.
constexpr int kJsonReserve = 600;
// Includes the terminating zero, hence 511 characters of text.
constexpr int kRecordMax = 512;

// Indexed by the EVENT_KIND_ values, so a new kind needs its name at the same position.
const char *const kKindNames[] = {"NONE",     "IRQ_DELIVER", "IRQ_GATE", "ISTAT_RAISE", "ISTAT_CHANGE", "DMA_KICK",
                                  "DMA_DONE", "MODE",        "DMA_SCHED", "ENQ",        "DEQ"};

// The RAM interpreter runs guest code itself: its flag stays set while
// translated code it called runs (execution phase 3, or 0), which records
// as translated.
inline bool interpreting() {
    if (__builtin_expect(!dirty_ram_interp_is_active(), 1)) return false;
    const int phase = g_exec_phase;
    return phase != 0 && phase != 3;
}

inline void record(int kind, int detail, uint32_t aux) {
    const uint64_t seq = s_seq++;
    // Masking replaces a modulo and works because the size is a power of two. Sequence 65536 lands
    // in slot 0 and replaces sequence 0.
    EventRecord &r = s_ring[seq & (EVENT_RING_SIZE - 1)];
    r.seq = seq;
    r.cycle = psx_get_cycle_count();
    r.pc = g_debug_last_store_pc;
    r.func = g_debug_current_func_addr;
    r.ovl = overlay_loader_get_inprogress();
    r.istat = i_stat;
    r.imask = i_mask;
    r.aux = aux;
    r.kind = uint16_t(kind);
    // An overlay function in progress takes precedence: the interpreter state is consulted only
    // when ovl is 0.
    r.mode = r.ovl ? EVENT_MODE_NATIVE_OVERLAY : interpreting() ? EVENT_MODE_INTERP : EVENT_MODE_STATIC;
    r.detail = uint8_t(detail);
}

int format_record(char *out, const EventRecord &r) {
    const int n = std::snprintf(out, kRecordMax,
                                "{\"seq\":%llu,\"cycle\":%llu,\"kind\":\"%s\",\"mode\":\"%s\",\"pc\":\"0x%08X\","
                                "\"func\":\"0x%08X\",\"ovl\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\","
                                "\"detail\":%u,\"aux\":\"0x%08X\"}",
                                (unsigned long long)r.seq, (unsigned long long)r.cycle, event_ring_kind_name(r.kind),
                                event_ring_mode_name(r.mode), r.pc, r.func, r.ovl, r.istat, r.imask,
                                unsigned(r.detail), r.aux);
    // snprintf returns the length the full text would have had, so a cut record is reported as the
    // 511 characters actually in the buffer.
    return n < kRecordMax ? n : kRecordMax - 1;
}

// The oldest sequence of the last `want` records.
uint64_t first_listed(uint64_t want) {
    // With 70000 events recorded, asking for 256 gives 69744, and asking for the whole ring gives
    // 4464, the oldest still held.
    uint64_t n = s_seq < EVENT_RING_SIZE ? s_seq : EVENT_RING_SIZE;
    if (want < n) n = want;
    return s_seq - n;
}

}  // namespace

extern "C" {

void event_ring_record(int kind, int detail) { record(kind, detail, 0); }

void event_ring_record_aux(int kind, int detail, uint32_t aux) { record(kind, detail, aux); }

uint64_t event_ring_total(void) { return s_seq; }

// Wraps any index into the array and does not tell whether the slot has been written; an unwritten
// one has kind 0.
const EventRecord *event_ring_slot(unsigned index) { return &s_ring[index & (EVENT_RING_SIZE - 1)]; }

void event_ring_clear(void) {
    std::memset(s_ring, 0, sizeof s_ring);
    s_seq = 0;
}

const char *event_ring_kind_name(unsigned kind) {
    return kind < sizeof kKindNames / sizeof kKindNames[0] ? kKindNames[kind] : "NONE";
}

const char *event_ring_mode_name(unsigned mode) {
    switch (mode) {
    case EVENT_MODE_STATIC: return "STATIC";
    case EVENT_MODE_NATIVE_OVERLAY: return "NATIVE_OVERLAY";
    case EVENT_MODE_INTERP: return "INTERP";
    default: return "UNKNOWN";
    }
}

int event_ring_dump_file(const char *path) {
    if (!path) path = "event_ring.json";
    const uint64_t from = first_listed(EVENT_RING_SIZE);
    std::string text;
    // 200 characters per record is only an estimate to limit reallocation; the string grows if
    // records are longer.
    text.reserve(size_t(s_seq - from) * 200 + 8);
    text += '[';
    char line[kRecordMax];
    for (uint64_t seq = from; seq < s_seq; ++seq) {
        if (seq != from) text += ",\n";
        text.append(line, size_t(format_record(line, s_ring[seq & (EVENT_RING_SIZE - 1)])));
    }
    text += "]\n";
    char reason[128];
    if (!file_write_all(path, text.data(), text.size(), 0, reason, sizeof reason)) return -1;
    return int(s_seq - from);
}

int event_ring_dump_json(char *buf, int size, int count) {
    if (!buf || size <= 0) return 0;
    static const char kClose[] = "]}";
    const int close_len = int(sizeof kClose - 1);
    int n = std::snprintf(buf, size_t(size), "{\"total\":%llu,\"events\":[", (unsigned long long)s_seq);
    // The opening, "]}" and the terminating zero must all fit. With a total of 0 the opening has
    // 21 characters, so 24 bytes is the smallest size accepted.
    if (n < 0 || n + close_len >= size) {
        buf[0] = '\0';
        return 0;
    }
    // Events are listed while the text after them stays below size - 600.
    const int limit = size - kJsonReserve;
    const uint64_t from = first_listed(count > 0 ? uint64_t(count) : uint64_t(kDefaultJsonCount));
    char line[kRecordMax];
    for (uint64_t seq = from; seq < s_seq; ++seq) {
        const int len = format_record(line, s_ring[seq & (EVENT_RING_SIZE - 1)]);
        const int sep = seq != from ? 1 : 0;
        // Listing starts at the oldest requested record, so a short buffer loses the newest ones.
        // Below 600 bytes the limit is negative and the list stays empty.
        if (n + sep + len >= limit) break;
        if (sep) buf[n++] = ',';
        std::memcpy(buf + n, line, size_t(len));
        n += len;
    }
    // Copies the terminating zero along with the two characters; the checks above have left room
    // for it.
    std::memcpy(buf + n, kClose, sizeof kClose);
    return n + close_len;
}

}  // extern "C"
