// Crash, exit and last-run reports, the signal and exit handlers, and the
// fatal halt.
#include "host/crash_report.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_neighbours.h"
#include "core/psx_segment_miss.h"
#include "host/crash_report_sources.h"
#include "psx_build_revision.h"

extern "C" {
// Doubles as a flag: once it is set, psx_atexit_handler writes nothing, so the report of the crash
// or halt is not replaced by an "atexit" one on the way out.
const char *g_psx_fatal_reason = nullptr;
}

namespace {

constexpr const char *kReportFile = "psx_last_run_report.json";
constexpr size_t kReportCap = 8u << 20;      // 8 MiB
// Counted after escaping, so an added backslash uses up room too; the terminator is not counted,
// which is why the arrays sized by these limits have one byte more.
constexpr size_t kReasonLimit = 383;         // escaped reason, bytes
constexpr size_t kDegradedLimit = 639;       // escaped compiler reason, bytes
constexpr uint32_t kScratchpadBase = 0x1F800000;
constexpr uint32_t kScratchpadBytes = 1024;
constexpr uint32_t kOverlayPeekAddr = 0x80165000;

// Only the pointer is kept, so the text must outlive the process's exit handlers. The pointer
// itself is volatile because psx_soft_exit_handler stores it from inside a signal.
const char *volatile s_exit_origin = "unknown";
// Set by the soft-exit handler and not cleared again: the handler's second call and the poll both
// decide by it.
volatile sig_atomic_t s_exit_pending = 0;
void (*s_soft_exit_shutdown)(void) = nullptr;  // run by the poll before it exits
// Makes psx_fatal_halt write its report once; a repeated call goes straight to the debug server
// check and keeps the first reason.
int s_halted = 0;

// Static, because g_psx_fatal_reason may be left pointing at it after the handler has filled it.
char s_signal_reason[64];
char s_fatal_reason[1024];

// The report and the scratch areas of its embedded sections: static, so that
// nothing is allocated on a crash. One report is written at a time; a report
// asked for while another is being written (a second crash, on another
// thread or inside the handler) is dropped rather than let it corrupt the
// buffer.
std::atomic<int> s_report_busy{0};
char s_report[kReportCap];
// Length of the finished text in s_report. append_fmt advances it only for a piece that fitted
// whole, and write_report_file writes exactly this many bytes, without the terminator.
size_t s_pos = 0;
char s_re954[8 << 10];
char s_stack_profile[24 << 10];
char s_xprobe[1 << 20];
char s_ce_profile[48 << 10];
char s_escaped_reason[kReasonLimit + 1];
char s_escaped_degraded[kDegradedLimit + 1];
// Two digits for each scratchpad byte and a terminator: 1024 * 2 + 1 = 2049.
char s_hex[kScratchpadBytes * 2 + 1];
uint8_t s_peek[kScratchpadBytes];

// printf-style append; skipped whole when it would not stay below the
// buffer's size minus one.
__attribute__((format(printf, 1, 2))) void append_fmt(const char *fmt, ...) {
    size_t room = kReportCap - s_pos;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(s_report + s_pos, room, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted, not what it stored, so a cut piece shows up as a
    // large n. With room 10, a piece of 8 characters passes (9 < 10) and one of 9 is refused.
    if (n < 0 || (size_t)n + 1 >= room) {
        // A refused piece has already been partly written past s_pos; putting the terminator back
        // cuts it off, and the next append starts at the same place.
        s_report[s_pos] = 0;
        return;
    }
    s_pos += (size_t)n;
}

// Copies src with quotation marks and backslashes escaped; control
// characters are dropped (or become spaces), and the copy stops before it
// would exceed limit bytes.
void escape_text(const char *src, char *dst, size_t limit, bool control_to_space) {
    size_t n = 0;
    // Read as unsigned, so that bytes from 0x80 up (UTF-8 text) are not negative and taken for
    // control characters below. A null source counts as empty.
    for (const unsigned char *p = (const unsigned char *)(src ? src : ""); *p; ++p) {
        unsigned char c = *p;
        if (c < 0x20) {
            if (!control_to_space) continue;
            c = ' ';
        }
        // A backslash and the character it escapes are admitted together or not at all. With limit
        // 383 and 382 bytes stored, a quotation mark needs 384 and ends the copy, so the result
        // cannot end in half an escape.
        size_t need = (c == '"' || c == '\\') ? 2 : 1;
        if (n + need > limit) break;
        if (need == 2) dst[n++] = '\\';
        dst[n++] = (char)c;
    }
    dst[n] = 0;
}

void append_peek(const char *lead, const char *name, uint32_t address, uint32_t length) {
    // Both s_peek and s_hex are sized for the scratchpad, the largest peek, so longer requests are
    // shortened to it.
    if (length > kScratchpadBytes) length = kScratchpadBytes;
    uint32_t got = crash_peek_guest(address, s_peek, length);
    static const char kDigits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < got; ++i) {
        s_hex[2 * i] = kDigits[s_peek[i] >> 4];
        s_hex[2 * i + 1] = kDigits[s_peek[i] & 0xF];
    }
    s_hex[2 * got] = 0;
    // The length shown is what could be read, not what was asked for: an address outside
    // scratchpad and RAM gives len 0 and an empty hex string, and the entry is still present.
    append_fmt("%s\"%s\":{\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"%s\"}", lead, name, address, (int)got, s_hex);
}

void append_header(const char *reason) {
    escape_text(reason, s_escaped_reason, kReasonLimit, false);
    // Reached for a null or empty reason, and also for one made only of control characters, since
    // those are dropped here.
    if (!s_escaped_reason[0]) std::strcpy(s_escaped_reason, "(unknown)");
    const char *degraded = autocompile_degraded_reason();
    // The pointer decides the flag below: null gives 0 and an empty text, any other text gives 1.
    // Control characters become spaces here so that words on separate lines stay apart.
    escape_text(degraded, s_escaped_degraded, kDegradedLimit, true);
    char origin[128];
    escape_text(s_exit_origin, origin, sizeof origin - 1, false);

    char stamp[32] = "";
    time_t now = std::time(nullptr);
    struct tm utc;
    // When the time cannot be converted, the stamp stays the empty string and the key is still
    // written.
    if (gmtime_r(&now, &utc)) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);

    append_fmt("{\n");
    append_fmt("  \"reason\": \"%s\",\n", s_escaped_reason);
    append_fmt("  \"exit_origin\": \"%s\",\n", origin);
    append_fmt("  \"autocompile_degraded\": %d,\n", degraded ? 1 : 0);
    append_fmt("  \"autocompile_degraded_reason\": \"%s\",\n", s_escaped_degraded);
    // The date and time are those at which this source file was compiled, so they can be older
    // than the executable.
    append_fmt("  \"build\": \"%s (%s %s)\",\n", PSX_BUILD_REVISION, __DATE__, __TIME__);
    append_fmt("  \"timestamp\": \"%s\",\n", stamp);
    append_fmt("  \"frame\": %llu,\n", (unsigned long long)s_frame_count);
    append_fmt("  \"dispatch_depth\": %d,\n", g_psx_dispatch_depth);
    append_fmt("  \"last_func_addr\": \"0x%08X\",\n", g_debug_current_func_addr);
    append_fmt("  \"last_store_pc\": \"0x%08X\",\n", g_debug_last_store_pc);

    char unsupported[kReasonLimit + 1];
    escape_text(g_dirty_ram_last_unsupported_reason ? g_dirty_ram_last_unsupported_reason : "(none)", unsupported,
                kReasonLimit, false);
    append_fmt("  \"interp_unsupported\": {\"midblock_count\": %llu, \"pc\": \"0x%08X\", \"insn\": \"0x%08X\", "
               "\"reason\": \"%s\", \"block_entry\": \"0x%08X\", \"entry_ra\": \"0x%08X\", "
               "\"entry_sp\": \"0x%08X\", \"insns_into_block\": %u},\n",
               (unsigned long long)g_dirty_ram_unsupported_midblock, g_dirty_ram_last_unsupported_pc,
               g_dirty_ram_last_unsupported_insn, unsupported, g_dirty_ram_last_unsupported_entry,
               g_dirty_ram_last_unsupported_entry_ra, g_dirty_ram_last_unsupported_entry_sp,
               g_dirty_ram_last_unsupported_insns);
}

void append_cpu(const CPUState *cpu) {
    // The key is written even without a CPU, so a reader of the report finds it either way.
    if (!cpu) {
        append_fmt("  \"cpu\": null,\n");
        return;
    }
    uint32_t sr = cpu->cop0[PSX_COP0_SR];
    append_fmt("  \"cpu\": {\"pc\": \"0x%08X\", \"hi\": \"0x%08X\", \"lo\": \"0x%08X\", \"sr\": \"0x%08X\", "
               "\"cause\": \"0x%08X\", \"epc\": \"0x%08X\", \"iec\": %u, \"im2\": %u, \"gpr\": [",
               cpu->pc, cpu->hi, cpu->lo, sr, cpu->cop0[PSX_COP0_CAUSE], cpu->cop0[PSX_COP0_EPC], sr & 1u,
               (sr >> 10) & 1u);
    for (int r = 0; r < 32; ++r) append_fmt("%s\"0x%08X\"", r ? ", " : "", cpu->gpr[r]);
    append_fmt("]},\n");
}

void append_ram_peeks(const CPUState *cpu) {
    CrashRamPeek peeks[CRASH_RAM_PEEKS];
    crash_ram_peeks_plan(cpu, peeks);
    append_fmt("  \"ram_peeks\": {");
    for (int i = 0; i < CRASH_RAM_PEEKS; ++i) append_peek(i ? "," : "", peeks[i].name, peeks[i].address, peeks[i].length);
    // The plan covers only the areas around the guest's position; the whole scratchpad is added
    // here as a fifth entry.
    append_peek(",", "scratchpad", kScratchpadBase, kScratchpadBytes);
    append_fmt("},\n");
}

void append_overlay_loader() {
    uint32_t active = 0, last_crc = 0, file_found = 0;
    int valid = 0, regions_checked = 0, checked_n = 0;
    overlay_loader_get_status(&active, &valid, &regions_checked, nullptr, 0, nullptr, 0, nullptr, 0, &checked_n,
                              &last_crc, &file_found);
    int loads = 0, invalidations = 0, unregistered = 0, regions = 0, revalidations = 0;
    uint64_t native = 0, interp = 0, stale = 0;
    uint32_t wpc = 0, waddr = 0, wsize = 0;
    overlay_loader_get_counters(&loads, &invalidations, &unregistered, &native, &interp, &stale, &wpc, &waddr,
                                &wsize, &regions, &revalidations);
    int frozen = overlay_loader_load_frozen() ? 1 : 0;
    int resim = psx_netplay_is_resimulating() ? 1 : 0;
    // loads_allowed is worked out here and not asked of the loader: it is 1 only when loading is
    // not frozen and netplay is not resimulating.
    append_fmt("  \"overlay_loader\": {\"inprogress\": \"0x%08X\", \"load_freeze\": %d, \"resimulating\": %d, "
               "\"loads_allowed\": %d, \"active\": %u, \"valid_count\": %d, \"registered\": %d, "
               "\"regions_checked\": %d, \"last_crc\": \"0x%08X\", \"last_file_found\": %u, \"loads\": %d, "
               "\"invalidations\": %d, \"revalidations\": %d, \"stale_blocked\": %llu, \"disp_native\": %llu, "
               "\"disp_interp\": %llu},\n",
               overlay_loader_get_inprogress(), frozen, resim, (!frozen && !resim) ? 1 : 0, active, valid,
               overlay_loader_registered_count(), regions_checked, last_crc, file_found, loads, invalidations,
               revalidations, (unsigned long long)stale, (unsigned long long)native, (unsigned long long)interp);
}

void append_recent_functions() {
    append_fmt("  \"recursion_func\": \"0x%08X\",\n", g_psx_recursion_func);
    uint32_t total = g_psx_recent_fn_i;
    // The ring holds 64 addresses and g_psx_recent_fn_i counts all calls, so the list runs from
    // oldest to newest. After 70 calls the first index is (70 - 64) % 64 = 6 and the last is 69 %
    // 64 = 5.
    uint32_t count = total < 64 ? total : 64;
    append_fmt("  \"recent_fn\": {\"total\": %u, \"count\": %u, \"addrs\": [", total, count);
    for (uint32_t i = 0; i < count; ++i)
        append_fmt("%s\"0x%08X\"", i ? ", " : "", g_psx_recent_fn[(total - count + i) % 64u]);
    append_fmt("]},\n");
}

// A producer's JSON text as the value of key, when it has any.
void append_section(const char *key, char *buffer, int size, int (*producer)(char *, int)) {
    // Cleared first, because the buffers are static and may hold an earlier report's section; a
    // producer that writes nothing is then recognised and its key left out.
    buffer[0] = 0;
    int n = producer(buffer, size);
    if (n <= 0 || !buffer[0]) return;
    buffer[size - 1] = 0;
    append_fmt("  \"%s\": %s,\n", key, buffer);
}

void append_dispatch_tail() {
    uint64_t total = crash_trace_dispatch_seq_get();
    // At most the newest 256 dispatches, oldest first, with the index wrapped to 16 bits. At a
    // total of 65600 the entries run from index 65344 through 65535 and on from 0 to 63.
    uint64_t count = total < 256 ? total : 256;
    append_fmt("  \"dispatch_tail\": {\"total\": %llu, \"count\": %llu, \"addrs\": [", (unsigned long long)total,
               (unsigned long long)count);
    for (uint64_t i = 0; i < count; ++i)
        append_fmt("%s\"0x%08X\"", i ? ", " : "", crash_trace_dispatch_ring_get((unsigned)((total - count + i) & 0xFFFFu)));
    append_fmt("]},\n");
}

void append_unknown_dispatch_tail() {
    uint64_t total = crash_trace_unknown_seq_get();
    uint64_t count = total < 50 ? total : 50;
    append_fmt("  \"unknown_dispatch_tail\": {\"total\": %llu, \"count\": %llu, \"entries\": [",
               (unsigned long long)total, (unsigned long long)count);
    for (uint64_t i = 0; i < count; ++i) {
        // Zeroed for each entry, so a field the getter does not fill prints as 0 and not as the
        // previous entry's value.
        PsxUnknownDispatchRecord r{};
        crash_trace_unknown_get(&r, (unsigned)((total - count + i) & 0xFFFFu));
        append_fmt("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"phys\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\","
                   "\"a1\":\"0x%08X\",\"frame\":%u}",
                   i ? "," : "", (unsigned long long)r.seq, r.target, r.phys, r.ra, r.a0, r.a1, r.frame);
    }
    append_fmt("]},\n");
}

void append_segment_misses() {
    static uint32_t pcs[50], homes[50];
    static uint64_t counts[50];
    static int kinds[50];
    int n = psx_segment_miss_summary(pcs, homes, counts, kinds, 50);
    // The count is clamped on both sides, so the loop stays inside the 50-entry arrays whatever
    // the summary returns.
    if (n < 0) n = 0;
    if (n > 50) n = 50;
    append_fmt("  \"segment_misses\": {\"total\": %llu, \"unique\": %u, \"top\": [",
               (unsigned long long)psx_segment_miss_total(), psx_segment_miss_unique());
    for (int i = 0; i < n; ++i) {
        // A kind without a name prints as an empty string, since a null must not reach %s.
        const char *kind = psx_segment_miss_kind_name(kinds[i]);
        append_fmt("%s{\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"count\":%llu,\"kind\":\"%s\"}", i ? "," : "", pcs[i],
                   homes[i], (unsigned long long)counts[i], kind ? kind : "");
    }
    append_fmt("]},\n");
}

void append_dirty_block_tail() {
    // A single record is kept, not a ring, so this tail has one entry once a block has been logged
    // and none before.
    uint64_t total = g_dirty_ram_block_log_seq;
    append_fmt("  \"dirty_block_tail\": {\"total\": %llu, \"count\": %d, \"entries\": [", (unsigned long long)total,
               total ? 1 : 0);
    if (total) {
        const DirtyRamBlockLogRecord &r = g_dirty_ram_block_log;
        append_fmt("%s{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                   "\"frame\":%u}",
                   "", (unsigned long long)r.seq, r.target, r.ra, r.a0, r.a1, r.frame);
    }
    // No comma after the brace: this is the last member of the report, so it must stay the last
    // append before the closing brace. A section added later belongs before it.
    append_fmt("]}\n");
}

void write_report_file() {
    // Truncates the previous report, so when several are written the last one remains.
    int fd = ::open(kReportFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;  // an unwritable directory is silent
    size_t done = 0;
    // write may take only part of the data, so the loop continues from what was accepted. An
    // interrupted call is repeated; any other error ends the loop and leaves the file short.
    while (done < s_pos) {
        ssize_t n = ::write(fd, s_report + done, s_pos - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += (size_t)n;
    }
    ::close(fd);
}

void reason_for_signal(int sig) {
    // "signal_" and the number, without printf: this runs in a handler.
    char digits[16];
    int n = 0;
    unsigned v = sig < 0 ? 0u : (unsigned)sig;
    // Digits come out lowest first and are copied back in reverse: 12 is stored as '2', '1' and
    // becomes "signal_12". The test is at the end so that 0 still yields one digit.
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v && n < (int)sizeof digits);
    std::strcpy(s_signal_reason, "signal_");
    size_t at = std::strlen(s_signal_reason);
    while (n) s_signal_reason[at++] = digits[--n];
    s_signal_reason[at] = 0;
}

void install(int sig, void (*handler)(int)) {
    struct sigaction sa;
    // Zero flags mean that the handler stays installed, that its signal is blocked while it runs,
    // and that interrupted system calls are not restarted automatically.
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

}  // namespace

extern "C" {

uint32_t crash_peek_guest(uint32_t address, uint8_t *dst, uint32_t length) {
    if (!dst || length == 0) return 0;
    // Drops the segment bits, so the cached and uncached views of an address reach the same
    // memory: 0x9F800010 becomes 0x1F800010.
    uint32_t phys = address & 0x1FFFFFFFu;
    if (phys >= kScratchpadBase && phys < kScratchpadBase + kScratchpadBytes) {
        const uint8_t *pad = memory_get_scratchpad_ptr();
        if (!pad) return 0;
        uint32_t offset = phys - kScratchpadBase;
        // Clipped at the end of the scratchpad: 64 bytes asked at 0x1F8003F0 start at offset 1008,
        // so 16 are copied.
        uint32_t n = length < kScratchpadBytes - offset ? length : kScratchpadBytes - offset;
        std::memcpy(dst, pad + offset, n);
        return n;
    }
    // Accepts the lowest 8 MiB of each segment; the mask then folds mirrors of RAM onto the real
    // array. The size is checked separately, and a read is clipped at the end of RAM without
    // wrapping to its start.
    if ((address & 0x1F800000u) == 0 && g_psx_ram) {
        uint32_t offset = phys & g_psx_ram_mask;
        uint32_t size = g_psx_ram_size;
        if (offset >= size) return 0;
        uint32_t n = length < size - offset ? length : size - offset;
        std::memcpy(dst, g_psx_ram + offset, n);
        return n;
    }
    // Everything else, hardware registers included, reads as nothing, which keeps a peek from
    // disturbing a device.
    return 0;
}

void crash_ram_peeks_plan(const CPUState *cpu, CrashRamPeek out[CRASH_RAM_PEEKS]) {
    const uint32_t ra = cpu ? cpu->gpr[31] & ~3u : 0;
    const uint32_t s0 = cpu ? cpu->gpr[16] & ~3u : 0;
    // A small address is used as it is, since subtracting would wrap around to the top of the
    // address space. The same holds for s0 on the next line.
    out[0] = {"ra", ra >= 32 ? ra - 32 : ra, 64};
    out[1] = {"s0", s0 > 15 ? s0 - 16 : s0, 48};

    // The call before the return address's delay slot: a J or JAL there
    // names the function that was called.
    out[2] = {"jal_target", 0, 0};
    uint8_t w[4];
    // A JAL returns to the instruction after its delay slot, so the call sits 8 bytes before ra.
    // The plan reads guest memory itself for this, and keeps the empty entry when those 4 bytes
    // cannot be read.
    if (ra >= 8 && crash_peek_guest(ra - 8, w, 4) == 4) {
        const uint32_t word = (uint32_t)w[0] | ((uint32_t)w[1] << 8) | ((uint32_t)w[2] << 16) | ((uint32_t)w[3] << 24);
        const uint32_t op = word >> 26;
        // The low 26 bits of the word are the target in instructions; the top four address bits
        // come from the call's own address. 0x0C010000 at 0x80012340 has opcode 3 and gives
        // 0x00040000 | 0x80000000 = 0x80040000.
        if (op == 2 || op == 3) out[2] = {"jal_target", ((word * 4u) & 0x0FFFFFFCu) | ((ra - 8) & 0xF0000000u), 64};
    }
    out[3] = {"overlay_80165000", kOverlayPeekAddr, 64};
}

void psx_crash_trace_dump(const char *reason) {
    if (s_report_busy.exchange(1)) return;
    s_pos = 0;
    s_report[0] = 0;
    // Read once, so the registers and the memory shown around them belong to the same CPU state.
    const CPUState *cpu = debug_cpu_ptr;
    append_header(reason);
    append_cpu(cpu);
    append_ram_peeks(cpu);
    append_overlay_loader();
    append_recent_functions();
    s_re954[0] = 0;
    int n = dirty_ram_re954_json(s_re954, (int)sizeof s_re954);
    if (n > 0 && s_re954[0]) {
        s_re954[sizeof s_re954 - 1] = 0;
        append_fmt("%s", s_re954);  // carries its own key and trailing ",\n"
    }
    append_section("stack_profile", s_stack_profile, (int)sizeof s_stack_profile, stack_profile_json);
    append_section("xprobe", s_xprobe, (int)sizeof s_xprobe, dirty_ram_xprobe_json);
    append_section("ce_profile", s_ce_profile, (int)sizeof s_ce_profile, ce_profile_json);
    append_dispatch_tail();
    append_unknown_dispatch_tail();
    append_segment_misses();
    append_dirty_block_tail();
    append_fmt("}\n");
    // The old file is truncated only now that the text is complete. The busy flag is released
    // after the write, because the write still reads the shared buffer.
    write_report_file();
    s_report_busy.store(0);
}

void psx_crash_trace_set_exit_origin(const char *origin) {
    if (origin) s_exit_origin = origin;
}

const char *psx_crash_trace_exit_origin(void) { return s_exit_origin; }

void psx_soft_exit_handler(int sig) {
    if (s_exit_pending) {
        // Asked twice: no more waiting for a poll point.
        signal(sig, SIG_DFL);
        // The signal is blocked while its handler runs, so the raised one is delivered on return,
        // and the default action then ends the process.
        raise(sig);
        return;
    }
    // The origin is stored before the pending flag, so a poll that sees the flag also finds the
    // origin.
    s_exit_origin = sig == SIGINT ? "signal_sigint" : sig == SIGTERM ? "signal_sigterm" : "signal_soft";
    s_exit_pending = 1;
}

int psx_soft_exit_pending(void) { return s_exit_pending ? 1 : 0; }

void psx_soft_exit_poll(void) {
    if (!s_exit_pending) return;
    void (*shutdown)(void) = s_soft_exit_shutdown;
    // Taken out before the call, so the shutdown runs at most once even if it reaches a poll
    // itself.
    s_soft_exit_shutdown = nullptr;
    if (shutdown) shutdown();
    // exit runs the registered exit handlers, psx_atexit_handler among them; that is where this
    // exit's report gets written, with the origin stored by the signal.
    std::exit(0);
}

void psx_soft_exit_set_shutdown(void (*shutdown)(void)) { s_soft_exit_shutdown = shutdown; }

void psx_atexit_handler(void) {
    if (!g_psx_fatal_reason) psx_crash_trace_dump("atexit");
}

void psx_signal_handler(int sig) {
    reason_for_signal(sig);
    psx_crash_trace_dump(s_signal_reason);
    // An earlier fatal reason is kept, though the report just written names the signal.
    if (!g_psx_fatal_reason) g_psx_fatal_reason = s_signal_reason;
    freeze_heartbeat_fatal_dump(s_signal_reason);
    signal(sig, SIG_DFL);
    // Raised again under the default action, so the parent process sees a death by this signal and
    // not an ordinary exit status.
    raise(sig);
}

void psx_crash_trace_install_handlers(void) {
    install(SIGSEGV, psx_signal_handler);
    install(SIGABRT, psx_signal_handler);
    install(SIGINT, psx_soft_exit_handler);
    install(SIGTERM, psx_soft_exit_handler);
    install(SIGUSR1, psx_soft_exit_handler);
    // Exit handlers run in reverse order of registration, so those registered after this call have
    // finished before the "atexit" report is built.
    std::atexit(psx_atexit_handler);
}

void psx_fatal_halt(const char *reason) {
    if (!s_halted) {
        s_halted = 1;
        // Kept in a buffer of our own: callers pass their stack buffers.
        std::snprintf(s_fatal_reason, sizeof s_fatal_reason, "%s", reason ? reason : "(fatal)");
        // Set before the dumps and before any exit, so the exit handler finds it and leaves this
        // report in place.
        g_psx_fatal_reason = s_fatal_reason;
        psx_crash_trace_dump(s_fatal_reason);
        freeze_heartbeat_fatal_dump(s_fatal_reason);
    }
    int running = 0, port = 0;
    debug_server_get_status(&running, &port, nullptr);
    // Without a debug server nobody could query the halted state, so the process ends here with
    // status 1.
    if (!running) std::exit(1);
    std::fprintf(stderr,
                 "FATAL: %s \xE2\x80\x94 emulation halted; TCP debug server stays live on port %d for post-mortem "
                 "ring queries.\n",
                 g_psx_fatal_reason ? g_psx_fatal_reason : "(fatal)", port);
    std::fflush(stderr);
    // Never returns to the caller, so the guest stays as it was at the halt. The sleep of
    // 1,000,000 ns, one millisecond, keeps the wait from using a whole processor core.
    for (;;) {
        debug_server_poll();
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, nullptr);
    }
}

}  // extern "C"
