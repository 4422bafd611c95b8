// BIOS high-level emulation: the dispatcher's per-target hook, the six
// event calls it serves, the boot-shell skip and the kernel-call ring.
//
// The hook runs inside the dispatcher loop and DeliverEvent nests a full
// guest call in it; an RFE escape or a guest thread switch can long-jump
// across these frames, so they hold plain C state only.
#include "core/bios_hle.h"

#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_runtime.h"

extern "C" {
PsxBiosHleHook g_psx_bios_hle_hook = nullptr;
}

namespace {

// Kernel variables (read through KSEG1, as the kernel's own code does).
constexpr uint32_t kVarPcb = 0xA0000108u;       // -> the block whose first word is the current TCB
constexpr uint32_t kVarEcbBase = 0xA0000120u;   // the event control blocks
constexpr uint32_t kVarEcbBytes = 0xA0000124u;  // their size in bytes

// Event control block: 28 bytes.
constexpr uint32_t kEcbBytes = 28;
constexpr uint32_t kEcbMaxBlocks = 4096;
constexpr uint32_t kEcbClass = 0, kEcbStatus = 4, kEcbType = 8, kEcbMode = 12, kEcbHandler = 16;
constexpr uint32_t kStatusFree = 0, kStatusDisabled = 0x1000, kStatusEnabled = 0x2000, kStatusReady = 0x4000;
constexpr uint32_t kModeCallHandler = 0x1000, kModeMarkReady = 0x2000;
constexpr uint32_t kEventHandle = 0xF1000000u;
constexpr uint32_t kNoEvent = 0xFFFFFFFFu;

// B0h function numbers served here.
constexpr uint32_t kDeliverEvent = 0x07, kOpenEvent = 0x08, kCloseEvent = 0x09;
constexpr uint32_t kTestEvent = 0x0B, kEnableEvent = 0x0C, kDisableEvent = 0x0D;

constexpr uint32_t kRegV0 = 2, kRegA0 = 4, kRegT1 = 9, kRegRa = 31;
constexpr int kPhaseEnteredFromHost = 3;  // translated code entered from the high-level layer

// A run of identical calls folds into one record when it matches one of
// this many newest ones.
constexpr uint32_t kRepeatWindow = 8;

int s_call_hle_on = 0;
int s_boot_skip_on = 0;
int s_shell_skipped = 0;

PsxHleRingRecord s_ring[PSX_HLE_RING_SIZE];
uint64_t s_ring_seq = 0;

static_assert(sizeof(PsxHleRingRecord) == 72, "a ring record is 72 bytes");
static_assert((PSX_HLE_RING_SIZE & (PSX_HLE_RING_SIZE - 1)) == 0, "the ring size is a power of two");

// ------------------------------------------------------------- the ring

// The current thread control block: the first word of the block that the
// word at 0x108 points to, when that lies in RAM.
uint32_t current_thread(CPUState *cpu) {
    const uint32_t pcb = cpu->read_word(kVarPcb);
    const uint32_t phys = pcb & 0x1FFFFFFFu;
    if (pcb == 0 || phys >= memory_get_ram_bytes()) return 0;
    return cpu->read_word(phys | 0xA0000000u);
}

bool same_call(const PsxHleRingRecord &r, const PsxHleRingRecord &c) {
    return r.target == c.target && r.function == c.function && r.outcome == c.outcome && r.a0 == c.a0 &&
           r.a1 == c.a1 && r.a2 == c.a2 && r.a3 == c.a3 && r.ra == c.ra && r.result == c.result &&
           r.thread == c.thread && r.in_exception == c.in_exception;
}

void ring_record(CPUState *cpu, uint32_t target, uint32_t function, uint8_t outcome, uint32_t result) {
    PsxHleRingRecord c = {};
    c.target = target;
    c.function = function;
    c.a0 = cpu->gpr[4];
    c.a1 = cpu->gpr[5];
    c.a2 = cpu->gpr[6];
    c.a3 = cpu->gpr[7];
    c.ra = cpu->gpr[kRegRa];
    c.result = result;
    c.thread = current_thread(cpu);
    c.outcome = outcome;
    c.in_exception = psx_get_in_exception() ? 1 : 0;
    const uint64_t now = psx_get_cycle_count();

    const uint64_t held = s_ring_seq < kRepeatWindow ? s_ring_seq : kRepeatWindow;
    for (uint64_t back = 1; back <= held; ++back) {
        PsxHleRingRecord &r = s_ring[(s_ring_seq - back) & (PSX_HLE_RING_SIZE - 1)];
        if (same_call(r, c) && r.repeat != UINT32_MAX) {
            ++r.repeat;
            r.last_cycle = now;
            return;
        }
    }
    c.seq = s_ring_seq;
    c.first_cycle = c.last_cycle = now;
    c.repeat = 1;
    s_ring[s_ring_seq & (PSX_HLE_RING_SIZE - 1)] = c;
    ++s_ring_seq;
}

// ------------------------------------------------------------- the event calls

// The event table as the kernel describes it, when usable.
struct EventTable {
    uint32_t base;
    uint32_t blocks;
};

bool event_table(CPUState *cpu, EventTable *t) {
    t->base = cpu->read_word(kVarEcbBase);
    t->blocks = cpu->read_word(kVarEcbBytes) / kEcbBytes;
    return t->base != 0 && t->blocks >= 1 && t->blocks <= kEcbMaxBlocks;
}

inline uint32_t block_at(const EventTable &t, uint32_t handle) { return t.base + (handle & 0xFFFFu) * kEcbBytes; }

// The block's status becomes to_status unless it is free.
void set_status_unless_free(CPUState *cpu, uint32_t block, uint32_t to_status) {
    if (cpu->read_word(block + kEcbStatus) != kStatusFree) cpu->write_word(block + kEcbStatus, to_status);
}

// DeliverEvent(class, type): every enabled block of that class and type is
// marked ready or has its handler called, as a guest call that returns to
// the image's event-return address.
void deliver_event(CPUState *cpu, const EventTable &t, uint32_t ev_class, uint32_t ev_type) {
    const uint32_t ret = psx_bios_image.deliver_event_ret;
    for (uint32_t i = 0; i < t.blocks; ++i) {
        const uint32_t block = t.base + i * kEcbBytes;
        if (cpu->read_word(block + kEcbStatus) != kStatusEnabled || cpu->read_word(block + kEcbClass) != ev_class ||
            cpu->read_word(block + kEcbType) != ev_type)
            continue;
        const uint32_t mode = cpu->read_word(block + kEcbMode);
        if (mode == kModeMarkReady) {
            cpu->write_word(block + kEcbStatus, kStatusReady);
        } else if (mode == kModeCallHandler) {
            const uint32_t handler = cpu->read_word(block + kEcbHandler);
            if (handler == 0) continue;
            const uint32_t saved_ra = cpu->gpr[kRegRa];
            const int saved_phase = g_exec_phase;
            cpu->gpr[kRegRa] = ret;
            cpu->pc = 0;
            g_exec_phase = kPhaseEnteredFromHost;
            psx_dispatch_call(cpu, handler, ret);
            g_exec_phase = saved_phase;
            cpu->gpr[kRegRa] = saved_ra;
            // A handler that did not come back the way it went in leaves a
            // call bail for the outer loop: deliver no further.
            if (g_psx_call_bail) break;
        }
    }
}

// B0h with the call emulation on: 1 when served (v0 set, cost charged,
// recorded).
int serve_event_call(CPUState *cpu, uint32_t function) {
    EventTable t;
    if (!event_table(cpu, &t)) return 0;
    const uint32_t a0 = cpu->gpr[kRegA0];
    uint32_t result = 1;
    uint32_t cost = 40;
    switch (function) {
    case kDeliverEvent:
        // Charged and recorded before the handlers run: a handler may leave
        // by a long jump and never come back here.
        psx_advance_cycles(12 * t.blocks + 36);
        ring_record(cpu, 0xB0u, function, PSX_HLE_SERVED, 0);
        deliver_event(cpu, t, a0, cpu->gpr[5]);
        cpu->gpr[kRegV0] = 0;
        return 1;
    case kOpenEvent: {
        result = kNoEvent;
        cost = 6 * t.blocks + 40;
        for (uint32_t i = 0; i < t.blocks; ++i) {
            const uint32_t block = t.base + i * kEcbBytes;
            if (cpu->read_word(block + kEcbStatus) != kStatusFree) continue;
            cpu->write_word(block + kEcbClass, a0);
            cpu->write_word(block + kEcbType, cpu->gpr[5]);
            cpu->write_word(block + kEcbMode, cpu->gpr[6]);
            cpu->write_word(block + kEcbHandler, cpu->gpr[7]);
            cpu->write_word(block + kEcbStatus, kStatusDisabled);
            result = i | kEventHandle;
            cost = 6 * i + 46;
            break;
        }
        break;
    }
    case kCloseEvent:
        cpu->write_word(block_at(t, a0) + kEcbStatus, kStatusFree);
        cost = 36;
        break;
    case kTestEvent: {
        const uint32_t block = block_at(t, a0);
        result = 0;
        if (cpu->read_word(block + kEcbStatus) == kStatusReady) {
            cpu->write_word(block + kEcbStatus, kStatusEnabled);
            result = 1;
        }
        break;
    }
    case kEnableEvent:
        set_status_unless_free(cpu, block_at(t, a0), kStatusEnabled);
        break;
    case kDisableEvent:
        set_status_unless_free(cpu, block_at(t, a0), kStatusDisabled);
        break;
    default:
        return 0;
    }
    psx_advance_cycles(cost);
    cpu->gpr[kRegV0] = result;
    ring_record(cpu, 0xB0u, function, PSX_HLE_SERVED, result);
    return 1;
}

}  // namespace

extern "C" {

int bios_hle_dispatch(CPUState *cpu, uint32_t t) {
    if (t == 0xB0u) {
        const uint32_t function = cpu->gpr[kRegT1];
        if (s_call_hle_on && serve_event_call(cpu, function)) return 1;
        ring_record(cpu, t, function, PSX_HLE_LEFT_TO_BIOS, 0);
        return 0;
    }
    if (t == 0xA0u || t == 0xC0u) {
        ring_record(cpu, t, cpu->gpr[kRegT1], PSX_HLE_LEFT_TO_BIOS, 0);
        return 0;
    }
    const uint32_t shell = psx_bios_image.shell_entry_phys;
    if (shell != 0 && t == shell && s_boot_skip_on && !s_shell_skipped && !fntrace_is_game_started()) {
        cpu->gpr[kRegV0] = 0;
        s_shell_skipped = 1;
        ring_record(cpu, t, 0, PSX_HLE_SHELL_SKIPPED, 0);
        return 1;
    }
    return 0;
}

void psx_bios_hle_configure(int call_hle, int boot_skip) {
    s_call_hle_on = call_hle && psx_bios_image.deliver_event_ret != 0;
    s_boot_skip_on = boot_skip && psx_bios_image.shell_entry_phys != 0;
    s_shell_skipped = 0;
    g_psx_bios_hle_hook = (s_call_hle_on || s_boot_skip_on) ? bios_hle_dispatch : nullptr;
}

int psx_bios_hle_enabled(void) { return s_call_hle_on; }
int psx_bios_hle_boot_skip_enabled(void) { return s_boot_skip_on; }
int psx_bios_hle_boot_turbo_active(void) { return s_boot_skip_on && !fntrace_is_game_started(); }

const char *psx_bios_hle_backend_name(void) {
    return s_call_hle_on ? "HLE (LLE fallback)" : "LLE (recompiled BIOS)";
}

uint64_t psx_hle_ring_seq(void) { return s_ring_seq; }

const PsxHleRingRecord *psx_hle_ring_entry(uint64_t seq) {
    if (seq >= s_ring_seq || s_ring_seq - seq > PSX_HLE_RING_SIZE) return nullptr;
    return &s_ring[seq & (PSX_HLE_RING_SIZE - 1)];
}

}  // extern "C"
