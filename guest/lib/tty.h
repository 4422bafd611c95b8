/* Text output through the BIOS putchar (A0h:3Ch), one character per call,
 * counted in the mailbox's tty_count. */
#ifndef GUEST_TTY_H
#define GUEST_TTY_H

#include <stdarg.h>

void tty_putc(char c);
void tty_puts(const char *s); /* no newline added */

/* A small printf: %d %i %u %x %X %c %s %p %%, with the '-' and '0' flags and
 * a decimal field width; 'l' is accepted and ignored (long is 32 bits).
 * Returns the number of characters written. */
int tty_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int tty_vprintf(const char *format, va_list args);

#endif
