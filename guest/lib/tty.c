/* Guest text output (tty.h). */
#include "tty.h"

#include <stdint.h>

#include "bios.h"
#include "mailbox.h"

void tty_putc(char c)
{
    /* The cast keeps characters from 80h up from reaching the BIOS as negative numbers where char
       is signed. */
    bios_putchar((unsigned char)c);
    g_mailbox.tty_count++;
}

void tty_puts(const char *s)
{
    while (*s)
        tty_putc(*s++);
}

/* Writes `text` of `length` characters into a field of `width`. */
static int put_field(const char *text, int length, int width, int left, char pad)
{
    int written = 0;
    /* Padding on the left uses up width, so the last loop then adds nothing: "42" in a width of 5
       gets three pads, width falls to 2 and 5 is returned. Text longer than the field is written
       whole. */
    if (!left) {
        for (; width > length; width--, written++)
            tty_putc(pad);
    }
    for (int i = 0; i < length; i++, written++)
        tty_putc(text[i]);
    for (; width > length; width--, written++)
        tty_putc(' ');
    return written;
}

/* Digits of v in base 10 or 16, most significant first; returns the count. */
static int format_unsigned(char *out, uint32_t v, unsigned base, int upper)
{
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    /* Ten digits hold the longest case, 4294967295 in base 10; base 16 needs at most eight. */
    char reversed[10];
    int n = 0;
    /* The test comes after the first digit, so that 0 gives "0" and not an empty text. */
    do {
        reversed[n++] = digits[v % base];
        v /= base;
    } while (v);
    for (int i = 0; i < n; i++)
        out[i] = reversed[n - 1 - i];
    return n;
}

int tty_vprintf(const char *format, va_list args)
{
    int written = 0;
    for (const char *p = format; *p; p++) {
        if (*p != '%') {
            tty_putc(*p);
            written++;
            continue;
        }
        p++;
        int left = 0;
        char pad = ' ';
        /* Flags come in any order and may repeat. A '0' is a flag only before the width's first
           other digit: "%010d" has the flag and a width of 10. */
        for (;; p++) {
            if (*p == '-')
                left = 1;
            else if (*p == '0')
                pad = '0';
            else
                break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
        while (*p == 'l')
            p++;

        /* Room for a sign and ten digits; no terminator is stored, since put_field goes by n. */
        char buf[12];
        int n;
        switch (*p) {
        case 'd':
        case 'i': {
            int32_t v = va_arg(args, int);
            /* Negated as unsigned, because -2147483648 has no positive int32_t; its magnitude
               comes out as 2147483648. */
            uint32_t magnitude = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
            if (v < 0 && pad == '0' && !left) {
                /* The sign goes before the zeros. */
                tty_putc('-');
                written++;
                /* The sign has taken one place of the field: -42 under "%05d" writes '-', then 42
                   in a width of 4, giving "-0042". */
                if (width > 0)
                    width--;
                n = format_unsigned(buf, magnitude, 10, 0);
            } else {
                /* Here the sign is part of the text, so the spaces go before it: "%5d" gives "
                   -42". */
                int sign = v < 0;
                if (sign)
                    buf[0] = '-';
                n = sign + format_unsigned(buf + sign, magnitude, 10, 0);
            }
            break;
        }
        case 'u':
            n = format_unsigned(buf, va_arg(args, unsigned), 10, 0);
            break;
        case 'x':
        case 'X':
            n = format_unsigned(buf, va_arg(args, unsigned), 16, *p == 'X');
            break;
        case 'p':
            n = format_unsigned(buf, (uint32_t)(uintptr_t)va_arg(args, void *), 16, 0);
            break;
        case 'c':
            buf[0] = (char)va_arg(args, int);
            n = 1;
            break;
        case 's': {
            const char *s = va_arg(args, const char *);
            if (!s)
                s = "(null)";
            int length = 0;
            while (s[length])
                length++;
            written += put_field(s, length, width, left, ' ');
            /* Goes on with the next format character, past the put_field below, as the string
               never enters buf. */
            continue;
        }
        case '%':
            buf[0] = '%';
            n = 1;
            break;
        /* Returning here keeps the loop's p++ from stepping over the terminator. */
        case '\0':
            return written; /* a lone '%' ends the format */
        default:
            /* Unknown conversions are printed as they stand. */
            buf[0] = '%';
            buf[1] = *p;
            n = 2;
            break;
        }
        written += put_field(buf, n, width, left, left ? ' ' : pad);
    }
    return written;
}

int tty_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = tty_vprintf(format, args);
    va_end(args);
    return n;
}
