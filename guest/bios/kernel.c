/* The guest kit's BIOS kernel: start-up, the shell, interrupt delivery as
 * events, and the A0h/B0h/C0h calls that the guest programs use. It runs in
 * its RAM window (kit_bios.h) and keeps its threads and events where the
 * console's BIOS does, so the runtime's thread switch and its high-level
 * event calls act on the same blocks.
 *
 * Calls reach these functions with the caller's stack and return straight to
 * the caller (kernel_entry.S). Nothing here uses gp. */
#include <stdint.h>

#include "kit_bios.h"

#define REG32(a) (*(volatile uint32_t *)(a))
#define I_STAT REG32(0x1F801070)
#define I_MASK REG32(0x1F801074)
#define TIMER_COUNT(n)  REG32(0x1F801100u + 16u * (n))
#define TIMER_MODE(n)   REG32(0x1F801104u + 16u * (n))
#define TIMER_TARGET(n) REG32(0x1F801108u + 16u * (n))

/* Thread control block (192 bytes, the console BIOS's layout). */
typedef struct Tcb {
    uint32_t status;          /* 0x4000 in use, 0x1000 free */
    uint32_t reserved;
    uint32_t regs[32];        /* +8 */
    uint32_t epc;             /* +136: where the thread resumes */
    uint32_t hi, lo;          /* +140, +144 */
    uint32_t sr;              /* +148 */
    uint32_t cause;           /* +152 */
    uint32_t unused[9];
} Tcb;

/* Event control block (28 bytes). */
typedef struct Ecb {
    uint32_t event_class;
    uint32_t status;          /* 0 free, 0x1000 disabled, 0x2000 enabled, 0x4000 ready */
    uint32_t event_type;    /* the event's type */
    uint32_t mode;            /* 0x1000 call the handler, 0x2000 mark ready */
    uint32_t handler;
    uint32_t unused[2];
} Ecb;

_Static_assert(sizeof(Tcb) == KIT_TCB_BYTES, "a thread control block is 192 bytes");
_Static_assert(sizeof(Ecb) == KIT_ECB_BYTES, "an event control block is 28 bytes");

enum {
    TCB_IN_USE = 0x4000, TCB_FREE = 0x1000,
    EV_FREE = 0, EV_DISABLED = 0x1000, EV_ENABLED = 0x2000, EV_READY = 0x4000,
    EV_MODE_CALL = 0x1000, EV_MODE_READY = 0x2000,
    EV_HANDLE = 0xF1000000u, THREAD_HANDLE = 0xFF000000u,
    RCNT_CLASS = 0xF2000000u, EV_TYPE_INTERRUPT = 0x0002,
    RCNT_MODE_INTR = 0x1000, RCNT_MODE_SYSCLOCK = 0x0001,
};

#define TCBS ((Tcb *)KIT_TCBS)
#define ECBS ((Ecb *)KIT_ECBS)

/* kernel_entry.S */
void kernel_change_thread(void);
void kernel_return_from_exception(void);
int kernel_call_handler(uint32_t fn);
void kernel_putchar(int c);
extern const uint32_t kernel_vector_stubs[16];

extern char __kbss_start[], __kbss_end[];

/* ---- threads ------------------------------------------------------------------- */

static uint32_t kernel_open_thread(uint32_t pc, uint32_t sp, uint32_t gp)
{
    for (uint32_t i = 1; i < KIT_TCB_COUNT; i++) {
        Tcb *t = &TCBS[i];
        if (t->status != TCB_FREE)
            continue;
        for (int r = 0; r < 32; r++)
            t->regs[r] = 0;
        t->regs[28] = gp;
        t->regs[29] = sp;
        t->regs[30] = sp;
        t->epc = pc;
        t->hi = t->lo = 0;
        t->sr = 0x404;  /* popped on restore: IEc and IM2 set */
        t->cause = 0;
        t->status = TCB_IN_USE;
        return THREAD_HANDLE | i;
    }
    return 0xFFFFFFFFu;
}

static int kernel_close_thread(uint32_t handle)
{
    uint32_t i = handle & 0xFFFFu;
    if (i == 0 || i >= KIT_TCB_COUNT)
        return 0;
    TCBS[i].status = TCB_FREE;
    return 1;
}

/* ---- events -------------------------------------------------------------------- */

/* The block of a handle: its low 16 bits index the table, unchecked, as the
 * console's kernel does. */
static Ecb *event_block(uint32_t handle)
{
    return &ECBS[handle & 0xFFFFu];
}

static uint32_t kernel_open_event(uint32_t event_class, uint32_t event_type, uint32_t mode, uint32_t handler)
{
    for (uint32_t i = 0; i < KIT_ECB_COUNT; i++) {
        Ecb *e = &ECBS[i];
        if (e->status != EV_FREE)
            continue;
        e->event_class = event_class;
        e->event_type = event_type;
        e->mode = mode;
        e->handler = handler;
        e->status = EV_DISABLED;
        return EV_HANDLE | i;
    }
    return 0xFFFFFFFFu;
}

static int kernel_close_event(uint32_t handle)
{
    event_block(handle)->status = EV_FREE;
    return 1;
}

static int kernel_enable_event(uint32_t handle)
{
    Ecb *e = event_block(handle);
    if (e->status != EV_FREE)
        e->status = EV_ENABLED;
    return 1;
}

static int kernel_disable_event(uint32_t handle)
{
    Ecb *e = event_block(handle);
    if (e->status != EV_FREE)
        e->status = EV_DISABLED;
    return 1;
}

static int kernel_test_event(uint32_t handle)
{
    Ecb *e = event_block(handle);
    if (e->status != EV_READY)
        return 0;
    e->status = EV_ENABLED;
    return 1;
}

/* Waits until the event is ready; 0 at once for an event that cannot
 * become ready (free or disabled). */
static int kernel_wait_event(uint32_t handle)
{
    volatile Ecb *e = event_block(handle);
    for (;;) {
        uint32_t s = e->status;
        if (s == EV_READY)
            break;
        if (s != EV_ENABLED)
            return 0;
    }
    e->status = EV_ENABLED;
    return 1;
}

static int kernel_deliver_event(uint32_t event_class, uint32_t event_type)
{
    for (uint32_t i = 0; i < KIT_ECB_COUNT; i++) {
        Ecb *e = &ECBS[i];
        if (e->status != EV_ENABLED || e->event_class != event_class || e->event_type != event_type)
            continue;
        if (e->mode == EV_MODE_READY)
            e->status = EV_READY;
        else if (e->mode == EV_MODE_CALL && e->handler)
            kernel_call_handler(e->handler);
    }
    return 0;
}

/* ---- root counters ------------------------------------------------------------- */

/* Counters 0-2 are the timers, 3 the vertical blank. */
static uint32_t counter_of(uint32_t event_class) { return event_class & 0xFu; }
static uint32_t counter_irq_bit(uint32_t n) { return n == 3 ? 1u : 1u << (4 + n); }

static int kernel_set_rcnt(uint32_t event_class, uint32_t target, uint32_t mode)
{
    uint32_t n = counter_of(event_class);
    if (n > 2)
        return 0;
    /* Timer mode: reset at the target, and with RCNT_MODE_INTR a repeated
     * interrupt there; the system-clock flag picks the counter's divided
     * clock (timers 0/1: source bit 8, timer 2: clock/8, bit 9). */
    uint32_t m = 0x0008;
    if (mode & RCNT_MODE_INTR)
        m |= 0x0010 | 0x0040;
    if (mode & RCNT_MODE_SYSCLOCK)
        m |= n == 2 ? 0x0200 : 0x0100;
    TIMER_TARGET(n) = target & 0xFFFFu;
    TIMER_MODE(n) = m;
    return 1;
}

static int kernel_get_rcnt(uint32_t event_class)
{
    uint32_t n = counter_of(event_class);
    return n <= 2 ? (int)(TIMER_COUNT(n) & 0xFFFFu) : 0;
}

static int kernel_start_rcnt(uint32_t event_class)
{
    uint32_t n = counter_of(event_class);
    if (n > 3)
        return 0;
    I_MASK |= counter_irq_bit(n);
    return 1;
}

static int kernel_stop_rcnt(uint32_t event_class)
{
    uint32_t n = counter_of(event_class);
    if (n > 3)
        return 0;
    I_MASK &= ~counter_irq_bit(n);
    return 1;
}

static int kernel_reset_rcnt(uint32_t event_class)
{
    uint32_t n = counter_of(event_class);
    if (n > 2)
        return 0;
    TIMER_COUNT(n) = 0;
    return 1;
}

/* ---- text and the cache --------------------------------------------------------- */

static int kernel_std_out_putchar(int c) { return c; }

/* A0h:06h exit(code): the program is over; the kernel keeps the machine
 * idling (interrupts are still taken). */
static void kernel_exit(int code)
{
    (void)code;
    for (;;) {
    }
}
static int kernel_flush_cache(void) { return 0; }

static void kernel_puts(const char *s)
{
    while (*s)
        kernel_putchar(*s++);
}

/* ---- the call tables ------------------------------------------------------------ */

const uint32_t kernel_a0_table[0xC0] = {
    [0x06] = (uint32_t)kernel_exit,
    [0x3C] = (uint32_t)kernel_std_out_putchar,
    [0x44] = (uint32_t)kernel_flush_cache,
};

const uint32_t kernel_b0_table[0x60] = {
    [0x02] = (uint32_t)kernel_set_rcnt,
    [0x03] = (uint32_t)kernel_get_rcnt,
    [0x04] = (uint32_t)kernel_start_rcnt,
    [0x05] = (uint32_t)kernel_stop_rcnt,
    [0x06] = (uint32_t)kernel_reset_rcnt,
    [0x07] = (uint32_t)kernel_deliver_event,
    [0x08] = (uint32_t)kernel_open_event,
    [0x09] = (uint32_t)kernel_close_event,
    [0x0A] = (uint32_t)kernel_wait_event,
    [0x0B] = (uint32_t)kernel_test_event,
    [0x0C] = (uint32_t)kernel_enable_event,
    [0x0D] = (uint32_t)kernel_disable_event,
    [0x0E] = (uint32_t)kernel_open_thread,
    [0x0F] = (uint32_t)kernel_close_thread,
    [0x10] = (uint32_t)kernel_change_thread,
    [0x17] = (uint32_t)kernel_return_from_exception,
    [0x3D] = (uint32_t)kernel_std_out_putchar,
};

const uint32_t kernel_c0_table[0x20] = {0};

/* ---- exceptions ----------------------------------------------------------------- */

/* Each pending interrupt is acknowledged; the root counters' and vertical
 * blank's become interrupt events of their counter. */
static void kernel_interrupts(void)
{
    uint32_t pending = I_STAT & I_MASK;
    for (uint32_t n = 0; n < 4; n++) {
        uint32_t bit = counter_irq_bit(n);
        if (!(pending & bit))
            continue;
        I_STAT = ~bit;
        kernel_deliver_event(RCNT_CLASS | n, EV_TYPE_INTERRUPT);
    }
    pending &= ~(0x71u | 1u);
    if (pending)
        I_STAT = ~pending;
}

/* Called by kernel_exception_entry; answers where the interrupted code
 * resumes. */
uint32_t kernel_exception(uint32_t cause, uint32_t epc)
{
    uint32_t code = (cause >> 2) & 0x1Fu;
    if (code == 0) {
        kernel_interrupts();
        return epc;
    }
    /* A system call resumes after its SYSCALL; anything else is not
     * expected here and resumes where it happened. */
    return code == 8 ? epc + 4 : epc;
}

/* ---- start-up and the shell ----------------------------------------------------- */

/* disc_boot.c: boots the disc in the drive; returns only when there is none. */
void kernel_boot_disc(void);

void kernel_init(void)
{
    for (char *p = __kbss_start; p < __kbss_end; p++)
        *p = 0;

    /* The exception vector and the three call trampolines. */
    static const uint32_t at[4] = {0x80000080u, 0x800000A0u, 0x800000B0u, 0x800000C0u};
    for (uint32_t s = 0; s < 4; s++)
        for (uint32_t k = 0; k < 4; k++)
            REG32(at[s] + 4 * k) = kernel_vector_stubs[4 * s + k];

    for (uint32_t i = 0; i < KIT_TCB_COUNT; i++) {
        volatile uint32_t *w = (volatile uint32_t *)&TCBS[i];
        for (uint32_t k = 0; k < KIT_TCB_BYTES / 4; k++)
            w[k] = 0;
        TCBS[i].status = TCB_FREE;
    }
    TCBS[0].status = TCB_IN_USE; /* the thread that runs the shell and the program */
    for (uint32_t i = 0; i < KIT_ECB_COUNT; i++) {
        volatile uint32_t *w = (volatile uint32_t *)&ECBS[i];
        for (uint32_t k = 0; k < KIT_ECB_BYTES / 4; k++)
            w[k] = 0;
    }
    REG32(KIT_PCB) = KIT_TCBS;
    REG32(KIT_VAR_PCB) = KIT_PCB;
    REG32(KIT_VAR_TCB_BASE) = KIT_TCBS;
    REG32(KIT_VAR_TCB_BYTES) = KIT_TCB_COUNT * KIT_TCB_BYTES;
    REG32(KIT_VAR_ECB_BASE) = KIT_ECBS;
    REG32(KIT_VAR_ECB_BYTES) = KIT_ECB_COUNT * KIT_ECB_BYTES;

    I_STAT = 0;
    /* The shell stub goes to the console's shell entry. */
    const volatile uint32_t *src = (const volatile uint32_t *)KIT_ROM_SHELL;
    for (uint32_t k = 0; k < KIT_SHELL_BYTES / 4; k++)
        REG32(KIT_SHELL_ENTRY + 4 * k) = src[k];

    /* The shell, as a call, with interrupts enabled at the CPU (none is
     * unmasked); then the disc boots. A host may skip the shell, or take
     * over at its entry to load a program itself. */
    __asm__ volatile("mtc0 %0, $12" : : "r"(0x401u));
    ((void (*)(void))KIT_SHELL_ENTRY)();
    kernel_boot_disc();
    kernel_puts("kit bios: nothing to boot\n");
    for (;;) {
    }
}

/* Reached through the shell entry when no host took over there: the
 * console's intro, of which the kit has none; it returns to the kernel. */
void kernel_shell(void)
{
}
