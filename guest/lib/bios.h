/* BIOS calls for guest programs (bios.S). A call of table A0h, B0h or C0h
 * jumps to that address with the function number in t1 and the arguments in
 * a0-a3; the result comes back in v0. The critical-section calls are
 * SYSCALLs with the code in a0. */
#ifndef GUEST_BIOS_H
#define GUEST_BIOS_H

#include <stdint.h>

/* SYSCALL 1 and 2. Enter returns 1 when interrupts were enabled. */
int bios_enter_critical_section(void);
void bios_exit_critical_section(void);

/* A0h. */
void bios_putchar(int c);        /* A0h:3Ch, std_out_putchar */
void bios_flush_cache(void);     /* A0h:44h */

/* B0h. */
int bios_std_out_putchar(int c); /* B0h:3Dh, the other putchar */

/* Root counters are named RCNT_COUNTER(n): n = 0-2 for the timers, 3 for vblank. */
#define RCNT_COUNTER(n)   (0xF2000000u | (n))
#define RCNT_MODE_INTR   0x1000u  /* interrupt at the target */
#define RCNT_MODE_NOINTR 0x2000u  /* no interrupt */
int bios_set_rcnt(uint32_t counter, uint32_t target, uint32_t mode); /* B0h:02h */
int bios_get_rcnt(uint32_t counter);    /* B0h:03h */
int bios_start_rcnt(uint32_t counter);  /* B0h:04h, enables its interrupt */
int bios_stop_rcnt(uint32_t counter);   /* B0h:05h */
int bios_reset_rcnt(uint32_t counter);  /* B0h:06h */

/* Events. The handle of an opened event is 0xF1000000 | block index; the
 * class of a root counter's event is its RCNT_COUNTER. */
#define EVENT_TYPE_INTR     0x0002u  /* the event type of an interrupt */
#define EVENT_MODE_CALLBACK 0x1000u  /* call the handler when delivered */
#define EVENT_MODE_READY    0x2000u  /* mark ready, for bios_test_event */
typedef int (*bios_event_handler)(void);
int bios_deliver_event(uint32_t event_class, uint32_t type);      /* B0h:07h, answers 0 */
uint32_t bios_open_event(uint32_t event_class, uint32_t type, uint32_t mode,
                         bios_event_handler handler);             /* B0h:08h */
int bios_close_event(uint32_t event);                             /* B0h:09h */
int bios_wait_event(uint32_t event);                              /* B0h:0Ah */
int bios_test_event(uint32_t event);                              /* B0h:0Bh */
int bios_enable_event(uint32_t event);                            /* B0h:0Ch */
int bios_disable_event(uint32_t event);                           /* B0h:0Dh */

/* A root counter's interrupt at target cycles delivered to handler as an
 * interrupt event, opened, enabled and started inside a critical section;
 * answers the event. */
static inline uint32_t bios_rcnt_event_start(uint32_t counter, uint32_t target, bios_event_handler handler)
{
    bios_enter_critical_section();
    uint32_t event = bios_open_event(counter, EVENT_TYPE_INTR, EVENT_MODE_CALLBACK, handler);
    bios_enable_event(event);
    bios_set_rcnt(counter, target, RCNT_MODE_INTR);
    bios_start_rcnt(counter);
    bios_exit_critical_section();
    return event;
}

/* Threads. The handle is 0xFF000000 | TCB index; the thread that runs main
 * is BIOS_MAIN_THREAD. A new thread starts at pc with the given sp and gp. */
#define BIOS_MAIN_THREAD 0xFF000000u
uint32_t bios_open_thread(void (*pc)(void), void *sp, void *gp); /* B0h:0Eh */
int bios_close_thread(uint32_t thread);                          /* B0h:0Fh */
int bios_change_thread(uint32_t thread);                         /* B0h:10h */

/* Leaving an exception handler (B0h:17h); does not return. */
void bios_return_from_exception(void) __attribute__((noreturn));

#endif
