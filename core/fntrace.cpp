// Function trace and game-start detection: the per-dispatch hook.
//
// Runs inside the dispatcher loop, which guest longjmps cross: plain C
// style only.
#include "core/fntrace.h"
#include "core/fntrace_inline.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_game_dispatch.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "core/traps.h"

static_assert(sizeof(FntraceEntry) == 36, "function-entry records are 36 bytes");

extern "C" {

FntraceDispatchTail g_disp_tail[FNTRACE_DISP_TAIL] = {};
uint64_t g_disp_tail_seq = 0;
FntraceSpDomain g_spdom_ring[FNTRACE_SPDOM_RING] = {};
uint64_t g_spdom_seq = 0;
FntraceEntry g_fntrace_ring[FNTRACE_RING];
uint64_t g_fntrace_seq = 0;
int g_insn_log_frozen = 0;
// The instruction-log freeze point (none set).
uint32_t g_insn_freeze_addr = 0;
uint32_t g_insn_freeze_count = 0;
uint32_t g_insn_freeze_nth = 0;

// fntrace's own state (core/fntrace_inline.h names it for the inline hook).
uint32_t s_game_entry_phys = 0;  // 0 = not configured
int s_game_started = 0;
uint32_t s_spdom_prev_sp = 0;
uint64_t s_last_bail_flattened = 0;
int s_arm_count = 0;
int s_arm_record_all = 0;
int s_fntrace_all_env = -1;

}  // extern "C"

namespace {

int s_spdom_have_prev = 0;
// A snapshot was loaded before the game started in this process: the
// machine may hold a game that started in the run that saved it.
int s_restored_before_start = 0;
uint32_t s_arm_targets[FNTRACE_ARM_MAX];

constexpr uint32_t kThreadPointer = 0x108;  // points at the word holding the current TCB

bool fntrace_all_env() {
    if (s_fntrace_all_env < 0) {
        const char *v = std::getenv("PSX_FNTRACE_ALL");
        s_fntrace_all_env = (v && v[0] && v[0] != '0') ? 1 : 0;
    }
    return s_fntrace_all_env == 1;
}

bool armed(uint32_t target) {
    for (int i = 0; i < s_arm_count; ++i) {
        if (s_arm_targets[i] == target) return true;
    }
    return false;
}

void start_game(CPUState *cpu) {
    s_game_started = 1;
    s_restored_before_start = 0;
    dirty_ram_clear_image_baseline();
    memory_clear_low_boot_scratch();
    cdrom_notify_game_started();
    boot_state_trigger_capture(cpu);
}

// The game starts at its boot entry, or in unchanged translated game code.
// On a machine restored from a snapshot, game code met anywhere but at the
// entry belongs to a game that started before the snapshot was taken: the
// restored RAM, dirty pages and drive speed already hold what the start
// did, so the game counts as started without doing it again (which would
// zero live RAM and forget dirty code pages).
void game_start_test(CPUState *cpu, uint32_t target) {
    if (s_game_started || s_game_entry_phys == 0) return;
    const bool entry = (target & 0x1FFFFFFFu) == s_game_entry_phys;
    if (!entry &&
        !(dirty_ram_text_image_registered() && psx_game_address_in_text(target) && psx_game_text_native_ok(target)))
        return;
    if (s_restored_before_start && !entry) {
        s_game_started = 1;
        s_restored_before_start = 0;
        return;
    }
    start_game(cpu);
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';'; }

}  // namespace

extern "C" {

void fntrace_record(CPUState *cpu, uint32_t target) { fntrace_record_inline(cpu, target); }

void fntrace_note_sp_domain(uint32_t sp, uint32_t target, uint32_t ra) {
    if (s_spdom_have_prev) {
        FntraceSpDomain &r = g_spdom_ring[g_spdom_seq & (FNTRACE_SPDOM_RING - 1)];
        uint32_t block = memory_peek_ram_word(kThreadPointer);
        r.seq = g_spdom_seq++;
        r.cycle = psx_get_cycle_count();
        r.prev_sp = s_spdom_prev_sp;
        r.new_sp = sp;
        r.target = target;
        r.ra = ra;
        r.thread = block ? memory_peek_ram_word(block) : 0;
        r.frame = (uint32_t)s_frame_count;
    }
    s_spdom_prev_sp = sp;
    s_spdom_have_prev = 1;
}

void fntrace_note_bail_flattened(uint32_t sp, uint32_t target, uint32_t ra) {
    s_last_bail_flattened = g_psx_bail_flattened;
    psx_bail_record(g_debug_current_func_addr, sp, target, ra);
}

void fntrace_note_entry(CPUState *cpu, uint32_t target, int was_frozen) {
    if (!(s_arm_record_all || fntrace_all_env()) && !armed(target)) return;
    if (was_frozen) return;
    const uint32_t ra = cpu->gpr[31], sp = cpu->gpr[29];
    FntraceEntry &e = g_fntrace_ring[g_fntrace_seq & (FNTRACE_RING - 1)];
    e.frame = (uint32_t)s_frame_count;
    e.target = target;
    e.ra = ra;
    e.a0 = cpu->gpr[4];
    e.a1 = cpu->gpr[5];
    e.a2 = cpu->gpr[6];
    e.a3 = cpu->gpr[7];
    e.s3 = cpu->gpr[19];
    e.sp = sp;
    ++g_fntrace_seq;
}

void fntrace_set_game_range(uint32_t entry) {
    s_game_entry_phys = entry & 0x1FFFFFFFu;
    s_game_started = 0;
    s_restored_before_start = 0;
}

void fntrace_note_machine_restored(void) {
    if (!s_game_started) s_restored_before_start = 1;
}

void fntrace_maybe_mark_game_started(CPUState *cpu, uint32_t target) { game_start_test(cpu, target); }

void fntrace_mark_game_started(CPUState *cpu) {
    if (!s_game_started) start_game(cpu);
}

int fntrace_is_game_started(void) { return s_game_started; }

void fntrace_arm(uint32_t address) {
    if (address == 0) {
        s_arm_count = 0;
        s_arm_record_all = 0;
        return;
    }
    if (address == 0xFFFFFFFFu) {
        s_arm_record_all = 1;
        return;
    }
    if (armed(address) || s_arm_count >= FNTRACE_ARM_MAX) return;
    s_arm_targets[s_arm_count++] = address;
}

void fntrace_arm_clear(void) {
    s_arm_count = 0;
    s_arm_record_all = 0;
}

int fntrace_arm_count(void) { return s_arm_count; }

uint32_t fntrace_arm_get(int index) { return index >= 0 && index < s_arm_count ? s_arm_targets[index] : 0; }

void fntrace_arm_from_env(const char *variable) {
    const char *text = variable ? std::getenv(variable) : nullptr;
    if (!text) return;
    const char *p = text;
    while (*p) {
        while (*p && is_separator(*p)) ++p;
        if (!*p) break;
        const char *start = p;
        while (*p && !is_separator(*p)) ++p;
        size_t len = (size_t)(p - start);
        if (len == 3 && std::toupper((unsigned char)start[0]) == 'A' && std::toupper((unsigned char)start[1]) == 'L' &&
            std::toupper((unsigned char)start[2]) == 'L') {
            s_arm_record_all = 1;
            continue;
        }
        char token[32];
        if (len >= sizeof token) continue;  // no address is that long
        std::memcpy(token, start, len);
        token[len] = 0;
        char *end = nullptr;
        long long value = std::strtoll(token, &end, 0);
        if (end == token || *end) continue;  // not a number
        fntrace_arm((uint32_t)value);
    }
}

void fntrace_clear(void) { g_fntrace_seq = 0; }

uint32_t parity_host_frame(void) { return (uint32_t)s_frame_count; }
uint64_t parity_host_cycle(void) { return psx_get_cycle_count(); }
uint32_t parity_rw_cb(CPUState *cpu, uint32_t address) { return cpu->read_word(address); }

}  // extern "C"
