// Guest-thread fibers (user contexts with stacks of their own) and the
// host-fiber mode of ChangeThread: every BIOS thread runs on a fiber of its
// own, created on its first switch-in.
//
// Guest longjmps never cross a fiber boundary, but they cross these frames
// inside one fiber: plain C state only. Under AddressSanitizer each switch
// is announced (__sanitizer_start_switch_fiber before swapcontext,
// __sanitizer_finish_switch_fiber after it), so ASan follows the stack.
#include "core/psx_fiber.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <ucontext.h>

#include "core/interrupts.h"
#include "core/psx_bios_backend.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "core/traps.h"

#if defined(__SANITIZE_ADDRESS__)
#define PSX_ASAN_FIBERS 1
#include <sanitizer/common_interface_defs.h>
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PSX_ASAN_FIBERS 1
#include <sanitizer/common_interface_defs.h>
#endif
#endif

struct PsxFiber {
    ucontext_t ctx;
    void *stack;
    size_t stack_bytes;
    void (*entry)(void *);
    void *arg;
    int is_main;
    int exiting;              // leaves for good at its next switch
    void *asan_fake_stack;    // ASan's fake stack while switched away
    const void *asan_bottom;  // the stack's bounds as ASan knows them
    size_t asan_size;
};

namespace {

PsxFiber s_main_fiber;
int s_main_ready = 0;
PsxFiber *s_current = nullptr;
PsxFiber *s_switch_from = nullptr;  // the fiber the last switch left
size_t s_stack_bytes = 0;           // PSX_FIBER_STACK_KB in bytes (0 = not read)

constexpr size_t kDefaultStackKiB = 1024;
constexpr size_t kMinStackKiB = 256;
constexpr size_t kMaxStackKiB = 1u << 20;  // 1 GiB: beyond any sensible guest thread

#ifdef PSX_ASAN_FIBERS
// After a switch lands: ASan tells the bounds of the stack it left, which is
// how the host thread's own stack becomes known.
void asan_switch_landed(void *fake_stack) {
    const void *bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(fake_stack, &bottom, &size);
    if (s_switch_from && !s_switch_from->asan_bottom) {
        s_switch_from->asan_bottom = bottom;
        s_switch_from->asan_size = size;
    }
}
#endif

// getcontext returns twice in principle; kept out of the caller's frame so
// that its locals stay plain (the context is always entered through
// makecontext, never back here).
__attribute__((noinline)) int capture_context(ucontext_t *ctx) { return getcontext(ctx); }

void fiber_trampoline(void) {
#ifdef PSX_ASAN_FIBERS
    asan_switch_landed(nullptr);
#endif
    PsxFiber *self = s_current;
    self->entry(self->arg);
    std::abort();  // a fiber's entry function never returns
}

}  // namespace

extern "C" {

PsxFiber *psx_fiber_convert_thread(void) {
    if (!s_main_ready) {
        std::memset(&s_main_fiber, 0, sizeof s_main_fiber);
        s_main_fiber.is_main = 1;
        s_main_ready = 1;
        s_current = &s_main_fiber;
    }
    return s_current;
}

PsxFiber *psx_fiber_current(void) { return s_current; }

int psx_fiber_is_main(const PsxFiber *fiber) { return fiber && fiber->is_main; }

PsxFiber *psx_fiber_create(size_t stack_bytes, void (*entry)(void *), void *arg) {
    if (!entry) return nullptr;
    if (stack_bytes < PSX_FIBER_MIN_STACK) stack_bytes = PSX_FIBER_MIN_STACK;
    PsxFiber *f = (PsxFiber *)std::calloc(1, sizeof(PsxFiber));
    if (!f) return nullptr;
    f->stack = std::malloc(stack_bytes);
    if (!f->stack || capture_context(&f->ctx) != 0) {
        std::free(f->stack);
        std::free(f);
        return nullptr;
    }
    f->stack_bytes = stack_bytes;
    f->entry = entry;
    f->arg = arg;
    f->asan_bottom = f->stack;
    f->asan_size = stack_bytes;
    f->ctx.uc_stack.ss_sp = f->stack;
    f->ctx.uc_stack.ss_size = stack_bytes;
    f->ctx.uc_link = nullptr;
    makecontext(&f->ctx, fiber_trampoline, 0);
    return f;
}

void psx_fiber_switch(PsxFiber *to) {
    if (!to) return;
    PsxFiber *from = psx_fiber_convert_thread();
    if (!from || to == from) return;
    s_switch_from = from;
    s_current = to;
#ifdef PSX_ASAN_FIBERS
    __sanitizer_start_switch_fiber(from->exiting ? nullptr : &from->asan_fake_stack, to->asan_bottom, to->asan_size);
#endif
    swapcontext(&from->ctx, &to->ctx);
#ifdef PSX_ASAN_FIBERS
    asan_switch_landed(from->asan_fake_stack);
#endif
}

void psx_fiber_destroy(PsxFiber *fiber) {
    if (!fiber || fiber->is_main || fiber == s_current) return;
    std::free(fiber->stack);
    std::free(fiber);
}

size_t psx_fiber_stack_bytes(void) {
    if (!s_stack_bytes) {
        size_t kib = kDefaultStackKiB;
        const char *v = std::getenv("PSX_FIBER_STACK_KB");
        if (v && *v) {
            unsigned long long n = std::strtoull(v, nullptr, 10);
            kib = n < kMinStackKiB ? kMinStackKiB : (n > kMaxStackKiB ? kMaxStackKiB : (size_t)n);
        }
        s_stack_bytes = kib * 1024;
    }
    return s_stack_bytes;
}

}  // extern "C"

// ---------------------------------------------- BIOS threads on host fibers

namespace {

struct PsxHostThread {
    uint32_t tcb;
    PsxFiber *fiber;
    PsxFiber *return_fiber;  // the fiber that switched to this one
    uint32_t return_tcb;
    CPUState *cpu;
    int in_use;
    int owns_fiber;
    int finished;
};

PsxHostThread s_threads[PSX_HOST_THREAD_SLOTS];

PsxHostThread *find_slot(uint32_t tcb) {
    for (PsxHostThread &t : s_threads)
        if (t.in_use && t.tcb == tcb) return &t;
    return nullptr;
}

PsxHostThread *find_or_take_slot(uint32_t tcb) {
    if (PsxHostThread *t = find_slot(tcb)) return t;
    for (PsxHostThread &t : s_threads) {
        if (t.in_use) continue;
        std::memset(&t, 0, sizeof t);
        t.in_use = 1;
        t.tcb = tcb;
        return &t;
    }
    trap_crash("BIOS thread fiber table full");
}

// Frees a slot's own fiber (never the running one) and forgets every
// reference to it.
void drop_fiber(PsxHostThread *slot) {
    PsxFiber *f = slot->fiber;
    if (!f) return;
    if (slot->owns_fiber && f != psx_fiber_current()) {
        for (PsxHostThread &t : s_threads)
            if (t.return_fiber == f) t.return_fiber = nullptr;
        psx_fiber_destroy(f);
    }
    slot->fiber = nullptr;
    slot->owns_fiber = 0;
}

// The body of every BIOS thread's fiber: run the thread from its resume
// address; when its dispatch ends, hand control back to the thread that
// switched to it.
void psx_thread_fiber_entry(void *arg) {
    PsxHostThread *slot = (PsxHostThread *)arg;
    CPUState *cpu = slot->cpu;
    // Dispatcher nesting is per fiber: this one's loops start outermost.
    g_psx_dispatch_depth = 0;
    g_psx_cyc_bb_defer = 0;
    psx_sched_set_current_tcb(cpu, slot->tcb);
    const uint32_t pc = psx_restore_context_from_tcb(cpu, slot->tcb);
    debug_server_log_thread_event(10, cpu, slot->tcb, pc, 0);
    psx_dispatch(cpu, pc);
    debug_server_log_thread_event(psx_get_in_exception() ? 26 : 13, cpu, slot->tcb, cpu->pc, 0);
    slot->finished = 1;
    if (slot->return_fiber) {
        const uint32_t back = slot->return_tcb;
        psx_sched_set_current_tcb(cpu, back);
        if (psx_sched_tcb_valid(cpu, back)) psx_restore_context_from_tcb(cpu, back);
        debug_server_log_thread_event(12, cpu, slot->tcb, back, 0);
        PsxFiber *self = psx_fiber_current();
        self->exiting = 1;
        psx_fiber_switch(slot->return_fiber);
    }
    trap_crash("BIOS thread fiber returned with no scheduler target");
}

}  // namespace

extern "C" {

int psx_fiber_change_thread(CPUState *cpu, uint32_t cur, uint32_t next) {
    if (overlay_loader_shadow_native_thread_switch_bail()) return 1;
    PsxFiber *self = psx_fiber_convert_thread();
    if (!self) trap_crash("psx_fiber_convert_thread failed");

    PsxHostThread *from = find_or_take_slot(cur);
    if (from->fiber != self) {
        drop_fiber(from);
        from->fiber = self;
        from->owns_fiber = 0;
    }
    from->cpu = cpu;
    int saved = 0;
    const uint32_t status = cpu->read_word(cur);
    if (status == PSX_TCB_IN_USE) {
        psx_save_context_to_tcb(cpu, cur, cpu->gpr[31]);  // resumes after its ChangeThread call
        saved = 1;
    } else if (status == PSX_TCB_FREE) {
        from->finished = 1;
    }
    if (cpu->read_word(next) != PSX_TCB_IN_USE) {
        debug_server_log_thread_event(7, cpu, cur, next, 0);
        return psx_change_thread_fallback(cpu, cur);
    }

    PsxHostThread *to = find_or_take_slot(next);
    if (!to->fiber || to->finished) {
        drop_fiber(to);
        to->fiber = psx_fiber_create(psx_fiber_stack_bytes(), psx_thread_fiber_entry, to);
        if (!to->fiber) trap_crash("psx_fiber_create failed for BIOS thread");
        to->owns_fiber = 1;
        to->finished = 0;
    }
    to->cpu = cpu;
    to->return_fiber = self;
    to->return_tcb = cur;
    psx_sched_set_current_tcb(cpu, next);
    psx_restore_context_from_tcb(cpu, next);
    debug_server_log_thread_event(8, cpu, cur, next, cpu->gpr[31]);

    // This fiber's dispatcher nesting waits here while the others run.
    const int depth = g_psx_dispatch_depth;
    const int defer = g_psx_cyc_bb_defer;
    psx_fiber_switch(to->fiber);
    g_psx_dispatch_depth = depth;
    g_psx_cyc_bb_defer = defer;

    // Switched back to.
    if (saved) {
        psx_sched_set_current_tcb(cpu, cur);
        psx_restore_context_from_tcb(cpu, cur);
        debug_server_log_thread_event(9, cpu, next, cur, 0);
    }
    psx_exception_take_pending_jump();
    cpu->pc = 0;
    g_pc0_reason = 2;
    return 0;
}

int psx_host_threads_in_use(void) {
    int n = 0;
    for (const PsxHostThread &t : s_threads) n += t.in_use ? 1 : 0;
    return n;
}

void psx_host_threads_reset(void) {
    for (PsxHostThread &t : s_threads) drop_fiber(&t);
    std::memset(s_threads, 0, sizeof s_threads);
}

}  // extern "C"
