/* The result mailbox: 256 bytes of RAM at 0x801FFF00 (physical 0x001FFF00)
 * in which a guest program leaves its state and results for the host. crt0
 * clears it, then writes the magic, status 1 and the halt-loop address; the
 * program's stack starts below it (sp = 0x801FFEF0).
 *
 *   +0x00  magic     MAILBOX_MAGIC, the bytes "GMBX"
 *   +0x04  status    MAILBOX_RUNNING, MAILBOX_EXITED or MAILBOX_FAILED
 *   +0x08  code      main's return value, or psx_exit's / psx_fail's code
 *   +0x0C  halt_pc   address of the halt loop "b ." (words 0x1000FFFF, 0)
 *   +0x10  tty_count characters the program sent to the BIOS putchar
 *   +0x14  reserved  (3 words, 0)
 *   +0x20  result    16 words the program writes (mailbox_set_result)
 *   +0x60  reserved up to +0xFF
 *
 * All words are little-endian 32-bit. After main returns (or psx_exit or
 * psx_fail) the program spins at halt_pc with interrupts as they were. */
#ifndef GUEST_MAILBOX_H
#define GUEST_MAILBOX_H

#include <stdint.h>

#define MAILBOX_ADDR    0x801FFF00u
#define MAILBOX_SIZE    0x100u
#define MAILBOX_MAGIC   0x58424D47u /* "GMBX" in memory */
#define MAILBOX_RESULTS 16u

enum {
    MAILBOX_RUNNING = 1, /* crt0 started the program */
    MAILBOX_EXITED = 2,  /* main returned or psx_exit was called */
    MAILBOX_FAILED = 3   /* psx_fail was called */
};

typedef struct {
    uint32_t magic;
    uint32_t status;
    uint32_t code;
    uint32_t halt_pc;
    uint32_t tty_count;
    uint32_t reserved[3];
    uint32_t result[MAILBOX_RESULTS];
} Mailbox;

#define g_mailbox (*(volatile Mailbox *)MAILBOX_ADDR)

static inline void mailbox_set_result(unsigned index, uint32_t value) {
    if (index < MAILBOX_RESULTS) g_mailbox.result[index] = value;
}

/* Both end in the halt loop (crt0.S). */
void psx_exit(int code) __attribute__((noreturn));
void psx_fail(int code) __attribute__((noreturn));
/* Status "exited" with the code, then a jump to address 0: the runtime's
 * run loop ends there (its top-level dispatch returns), with every register
 * as the caller left it. */
void psx_end_run(int code) __attribute__((noreturn));

#endif
