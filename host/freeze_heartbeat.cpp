// Freeze dumps: the backend name, the wedge-classification pause and the
// fatal dump.
#include "host/freeze_heartbeat.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "devices/sio.h"
#include "devices/sio_diag.h"
#include "host/crash_report.h"
#include "host/crash_report_sources.h"
#include "host/freeze_dump_sources.h"
#include "host/freeze_heartbeat_seams.h"
#include "host/startup_globals.h"

namespace {

// Writes one JSON file describing the emulated machine when a fatal error is reported.
// freeze_heartbeat_fatal_dump first copies the main counters into a DumpValues, then write_dump
// names and creates the file and writes the header, the debug rings and finally the CPU and memory
// text assembled in s_line. The path, line and file buffers are static and shared, so
// s_dump_in_progress admits one writer at a time. A backend name set through
// freeze_heartbeat_start must be in place before the dump, as it goes into both the file name and
// the header.
int64_t real_epoch_seconds() { return (int64_t)std::time(nullptr); }

constexpr size_t kBackendBytes = 32;  // at most 31 characters
constexpr size_t kPathBytes = 128;
// The scratchpad alone takes 2048 of these as hex digits. Text beyond the end is cut, which would
// leave the JSON unterminated, so raise this when adding fields.
constexpr size_t kLineBytes = 6144;   // the CPU, scratchpad and peek text
constexpr size_t kFileBufferBytes = 64 << 10;
constexpr uint32_t kScratchpadBase = 0x1F800000;
constexpr uint32_t kScratchpadBytes = 1024;

// The most entries each debug ring puts into a dump, in the order the
// rings are written, with the dump's key and the "caps" name of each.
struct RingWriter {
    const char *key;
    const char *cap_name;
    uint32_t cap;
    void (*write)(FILE *, uint32_t);
};
// One table drives both the header's "caps" object and the ring output, so the two list the same
// rings in the same order.
const RingWriter kRings[] = {
    {"wtrace_all", "wtrace_all", 262144, debug_server_freeze_dump_wtrace_all_json},
    {"wtrace", "wtrace", 65536, debug_server_freeze_dump_wtrace_json},
    {"frame_history", "frames", 3600, debug_server_freeze_dump_frame_history_json},
    {"sio_pc_trace", "sio_pc", 65536, debug_server_freeze_dump_sio_pc_json},
    {"thread_trace", "thread", 65536, debug_server_freeze_dump_thread_trace_json},
    {"restore_trace", "restore", 65536, debug_server_freeze_dump_restore_trace_json},
    {"fn_entry", "fn_entry", 65536, debug_server_freeze_dump_fn_entry_json},
    {"dirty_block", "dirty_block", 262144, debug_server_freeze_dump_dirty_block_json},
};

// The array is indexed by kind, so its order must follow the wedge numbering, with 0 healthy and 4
// fatal. Kinds from 6 up give "unknown".
const char *wedge_kind_name(uint32_t kind) {
    static const char *const kNames[] = {"healthy", "hard_freeze", "reentry_storm", "slow_frames", "fatal",
                                         "spin_freeze"};
    return kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : "unknown";
}

char s_backend[kBackendBytes] = "psx-runtime";
int s_paused = 0;  // wedge classification paused; no detector runs in this program
uint32_t s_last_wedge_kind = FREEZE_WEDGE_HEALTHY;
// Set by the first fatal dump and not cleared again, which limits the process to one.
std::atomic<bool> s_fatal_dumped{false};
std::atomic<bool> s_dump_in_progress{false};
uint32_t s_dump_sequence = 0;

// Static, so that a dump made in a crash allocates nothing of its own.
char s_path[kPathBytes];
char s_line[kLineBytes];
size_t s_line_pos = 0;
char s_file_buffer[kFileBufferBytes];

// What the dump reports, collected before anything is written.
struct DumpValues {
    int64_t epoch;
    uint64_t frame_count, cycle_count;
    uint32_t current_func, last_store_pc;
    uint64_t total_checks, dispatch_count, exception_entries, reentry_blocks;
    int in_exception;
    uint16_t sio_stat, sio_ctrl;
    int sio_card_active;
    uint32_t i_stat, i_mask, mc_max_state, tx_writes;
};

// Gathers the figures before any file work, so that opening and writing the dump cannot disturb
// them.
DumpValues collect() {
    DumpValues v{};
    psx_get_freeze_diag(&v.total_checks, &v.dispatch_count, &v.in_exception, nullptr, &v.exception_entries,
                        &v.reentry_blocks);
    sio_get_freeze_diag(nullptr, nullptr, &v.sio_stat, &v.sio_ctrl, &v.sio_card_active);
    v.tx_writes = sio_get_tx_writes();
    v.mc_max_state = sio_get_mc_max_state();
    v.i_stat = i_stat;
    v.i_mask = i_mask;
    v.last_store_pc = g_debug_last_store_pc;
    v.current_func = g_debug_current_func_addr;
    v.cycle_count = psx_cycle_count;
    v.frame_count = s_frame_count;
    // The time comes through the seam, so a replaced clock also decides the epoch in the file
    // name.
    v.epoch = g_freeze_dump_seams.epoch_seconds();
    return v;
}

// printf-style append to the line buffer; text that does not fit is cut.
__attribute__((format(printf, 1, 2))) void line_fmt(const char *fmt, ...) {
    // room counts the terminator too, so a room of 1 means the buffer is full.
    const size_t room = kLineBytes - s_line_pos;
    if (room <= 1) return;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(s_line + s_line_pos, room, fmt, ap);
    va_end(ap);
    // After a formatting error the terminator is put back, so the text gathered so far stays
    // usable.
    if (n < 0) {
        s_line[s_line_pos] = 0;
        return;
    }
    // vsnprintf returns the length it wanted, not what it stored. With room 10 and n 25 it stored
    // 9 characters, so the position moves by 9 and stays on the terminator.
    s_line_pos += (size_t)n < room ? (size_t)n : room - 1;
}

void line_hex(const uint8_t *bytes, uint32_t count) {
    static const char kDigits[] = "0123456789abcdef";
    // Leaves space for a whole digit pair and the terminator, so a byte is never cut in half.
    for (uint32_t i = 0; i < count && s_line_pos + 2 < kLineBytes; ++i) {
        s_line[s_line_pos++] = kDigits[bytes[i] >> 4];
        s_line[s_line_pos++] = kDigits[bytes[i] & 0xF];
    }
    s_line[s_line_pos] = 0;
}

void line_peek(const char *lead, const CrashRamPeek &peek) {
    uint8_t bytes[64];
    const uint32_t length = peek.length < sizeof bytes ? peek.length : (uint32_t)sizeof bytes;
    // The length and the digits both use the count that came back, not the one requested: 16 bytes
    // read give "len":16 and 32 digits.
    const uint32_t got = crash_peek_guest(peek.address, bytes, length);
    line_fmt("%s\"%s\":{\"addr\":\"0x%08X\",\"len\":%u,\"hex\":\"", lead, peek.name, peek.address, got);
    line_hex(bytes, got);
    line_fmt("\"}");
}

// The CPU object, the scratchpad and the memory peeks, as one text.
void build_cpu_line() {
    s_line_pos = 0;
    s_line[0] = 0;
    static const CPUState kNoCpu{};
    const CPUState *cpu = debug_cpu_ptr;
    // Without a CPU the registers are printed as zeros, so the object keeps the same fields.
    const CPUState &c = cpu ? *cpu : kNoCpu;
    const uint32_t sr = c.cop0[PSX_COP0_SR];
    // iec is bit 0 of SR and im2 is bit 10, so an SR of 0x00000401 prints 1 for both.
    line_fmt("  \"cpu\":{\"pc\":\"0x%08X\",\"hi\":\"0x%08X\",\"lo\":\"0x%08X\",\"sr\":\"0x%08X\",\"cause\":\"0x%08X\","
             "\"epc\":\"0x%08X\",\"iec\":%u,\"im2\":%u,\"gpr\":[",
             c.pc, c.hi, c.lo, sr, c.cop0[PSX_COP0_CAUSE], c.cop0[PSX_COP0_EPC], sr & 1u, (sr >> 10) & 1u);
    for (int r = 0; r < 32; ++r) line_fmt("%s\"0x%08X\"", r ? "," : "", c.gpr[r]);
    line_fmt("]},\n  \"scratchpad\":\"");
    uint8_t pad[kScratchpadBytes];
    line_hex(pad, crash_peek_guest(kScratchpadBase, pad, kScratchpadBytes));
    line_fmt("\",\n  \"ram_peeks\":{");
    CrashRamPeek peeks[CRASH_RAM_PEEKS];
    crash_ram_peeks_plan(cpu, peeks);
    for (int i = 0; i < CRASH_RAM_PEEKS; ++i) line_peek(i ? "," : "", peeks[i]);
    line_fmt("}");
}

// The snapshot supplies the first fields; the dirty RAM, TCP, bail and present figures are read
// live here and may be slightly newer. The text ends in a comma, so another key has to follow.
void write_header(FILE *f, const DumpValues &v) {
    std::fprintf(f, "{\n");
    std::fprintf(f, "  \"backend\": \"%s\",\n", s_backend);
    std::fprintf(f, "  \"wall_clock_epoch\": %lld,\n", (long long)v.epoch);
    std::fprintf(f, "  \"frame_count\": %llu,\n", (unsigned long long)v.frame_count);
    std::fprintf(f, "  \"psx_cycle_count\": %llu,\n", (unsigned long long)v.cycle_count);
    std::fprintf(f, "  \"current_func\": \"0x%08X\",\n", v.current_func);
    std::fprintf(f, "  \"last_store_pc\": \"0x%08X\",\n", v.last_store_pc);
    std::fprintf(f, "  \"total_checks\": %llu,\n", (unsigned long long)v.total_checks);
    std::fprintf(f, "  \"dispatch_count\": %llu,\n", (unsigned long long)v.dispatch_count);
    std::fprintf(f, "  \"in_exception\": %d,\n", v.in_exception);
    std::fprintf(f, "  \"exception_entries\": %llu,\n", (unsigned long long)v.exception_entries);
    std::fprintf(f, "  \"exception_reentry_blocks\": %llu,\n", (unsigned long long)v.reentry_blocks);
    std::fprintf(f, "  \"sio_stat\": \"0x%04X\",\n", (unsigned)v.sio_stat);
    std::fprintf(f, "  \"sio_ctrl\": \"0x%04X\",\n", (unsigned)v.sio_ctrl);
    std::fprintf(f, "  \"sio_card_active\": %d,\n", v.sio_card_active);
    std::fprintf(f, "  \"i_stat\": \"0x%08X\",\n", v.i_stat);
    std::fprintf(f, "  \"i_mask\": \"0x%08X\",\n", v.i_mask);
    std::fprintf(f, "  \"mc_max_state\": %u,\n", v.mc_max_state);
    std::fprintf(f, "  \"tx_writes\": %u,\n", v.tx_writes);
    std::fprintf(f, "  \"dirty_ram_blocks\": %llu,\n", (unsigned long long)g_dirty_ram_blocks_run);
    std::fprintf(f, "  \"dirty_ram_insns\": %llu,\n", (unsigned long long)g_dirty_ram_insns_run);
    std::fprintf(f, "  \"dirty_pump_max_gap_insns\": %llu,\n", (unsigned long long)g_dirty_pump_max_gap_insns);
    std::fprintf(f, "  \"dirty_pump_count\": %llu,\n", (unsigned long long)g_dirty_pump_count);
    std::fprintf(f, "  \"tcp_send_stall_ms\": %llu,\n", (unsigned long long)debug_server_get_tcp_stall_ms());
    std::fprintf(f, "  \"tcp_clients_dropped\": %u,\n", debug_server_get_tcp_drops());
    std::fprintf(f, "  \"bail_first\": %llu,\n", (unsigned long long)g_psx_bail_first);
    std::fprintf(f, "  \"bail_resolved\": %llu,\n", (unsigned long long)g_psx_bail_resolved);
    std::fprintf(f, "  \"bail_flattened\": %llu,\n", (unsigned long long)g_psx_bail_flattened);
    std::fprintf(f, "  \"bail_anomaly\": %llu,\n", (unsigned long long)g_psx_bail_anomaly);
    std::fprintf(f, "  \"present_slow_count\": %d,\n", g_present_slow_count);
    std::fprintf(f, "  \"present_vsync_disabled\": %d,\n", g_present_vsync_disabled);
    std::fprintf(f, "  \"wedge_kind\": %u,\n", s_last_wedge_kind);
    std::fprintf(f, "  \"wedge_kind_name\": \"%s\",\n", wedge_kind_name(s_last_wedge_kind));
    std::fprintf(f, "  \"caps\": {");
    for (size_t i = 0; i < sizeof kRings / sizeof kRings[0]; ++i)
        std::fprintf(f, "%s\"%s\": %u", i ? ", " : "", kRings[i].cap_name, kRings[i].cap);
    std::fprintf(f, "},\n");
}

// The dump file, created here and now: never through a symbolic link, never
// over an existing file. Null when it cannot be created.
FILE *create_dump_file(const char *path) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    FILE *f = ::fdopen(fd, "wb");
    // When fdopen fails the descriptor still belongs to this function, so it is closed and the new
    // empty file removed.
    if (!f) {
        ::close(fd);
        ::unlink(path);
        return nullptr;
    }
    // Must precede any output on the stream. The static buffer spares stdio an allocation and
    // outlives the fclose that flushes it.
    std::setvbuf(f, s_file_buffer, _IOFBF, sizeof s_file_buffer);
    return f;
}

void write_dump(const DumpValues &v) {
    // The number is used up even if the dump then fails, so a later attempt gets a different name.
    const uint32_t sequence = s_dump_sequence++;
    // A name that does not fit ends the dump here rather than creating a file under a truncated
    // name.
    if (!freeze_dump_format_path(s_path, sizeof s_path, s_backend, v.epoch, sequence)) return;
    FILE *f = create_dump_file(s_path);
    if (!f) return;  // an unwritable directory skips the dump silently

    write_header(f, v);
    std::fprintf(f, "  \"heartbeat_ring\":[\n  ],\n");  // no heartbeat runs in this program
    for (const RingWriter &ring : kRings) {
        std::fprintf(f, "  \"%s\":", ring.key);
        ring.write(f, ring.cap);
        // The comma after the last ring is valid because "main_stack" follows.
        std::fprintf(f, ",\n");
    }
    std::fprintf(f, "  \"main_stack\":[],\n");
    build_cpu_line();
    // Written with fputs because the text is finished; a '%' in it must not be read as a format.
    std::fputs(s_line, f);
    std::fputs("\n}\n", f);

    // The stream's error flag is sticky, so one check covers the writes above. Buffered data may
    // only reach the disk in fclose, so a full disk can first show up there.
    bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0) failed = true;
    if (failed) ::unlink(s_path);  // no partial dump stays behind
}

}  // namespace

FreezeDumpSeams g_freeze_dump_seams = {real_epoch_seconds};

extern "C" {

// Only records the name; no thread is started. Null or empty keeps the current name, and a longer
// one is cut to 31 characters.
void freeze_heartbeat_start(const char *backend) {
    if (!backend || !backend[0]) return;
    std::snprintf(s_backend, sizeof s_backend, "%s", backend);
}

int freeze_heartbeat_set_paused(int paused) {
    s_paused = paused != 0;
    return s_paused;
}

// Backend "psx-runtime", epoch 1000 and sequence 0 give psx_freeze_dump_psx-runtime_1000_0.json,
// relative to the working directory. Returns 1 only if the whole name and its terminator fit; on 0
// the buffer may hold a cut name.
int freeze_dump_format_path(char *buffer, size_t size, const char *backend, int64_t epoch, uint32_t sequence) {
    if (!buffer || size == 0 || !backend) return 0;
    const int n = std::snprintf(buffer, size, "psx_freeze_dump_%s_%lld_%u.json", backend, (long long)epoch, sequence);
    return n > 0 && (size_t)n < size ? 1 : 0;
}

void freeze_heartbeat_fatal_dump(const char *) {
    // The exchange lets exactly one caller through, so a second fatal error, even one raised while
    // dumping, returns at once.
    if (s_fatal_dumped.exchange(true)) return;
    const DumpValues values = collect();
    // Must be set before write_dump, whose header prints this kind and its name.
    s_last_wedge_kind = FREEZE_WEDGE_FATAL;
    if (s_dump_in_progress.exchange(true)) return;  // another dump is being written: this one is dropped
    write_dump(values);
    s_dump_in_progress.store(false);
}

}  // extern "C"
