/* The text translation probe: Japanese Shift-JIS records printed through
 * tty_puts (the record in a0) and through show_record (the record in a1),
 * a glyph label, an in-place message and a separator kept at fixed
 * addresses, one function called 2,048 times, the three fields printed in
 * hex afterwards, and a 4x2 block of pixels uploaded to VRAM (320, 0) with
 * GP0 A0h. The texts are in text_probe_text.c, written by make_text.py. */
#include "mailbox.h"
#include "psx.h"
#include "string.h"
#include "tty.h"

extern const char probe_text_a0[], probe_text_a1[], probe_text_label[], probe_text_message[],
    probe_text_separator[];

#define PROBE_LABEL 0x80100000u     /* 6 bytes: the label's 4, 2 spare */
#define PROBE_MESSAGE 0x80100100u   /* 10 bytes and a 0x00 */
#define PROBE_SEPARATOR 0x80100200u /* 2 bytes */

volatile unsigned int g_probe_sink;

/* Prints the record in a1 byte by byte. */
__attribute__((noipa)) void show_record(int tag, const char *record)
{
    tty_printf("probe a1 %d: ", tag);
    while (*record)
        tty_putc(*record++);
    tty_putc('\n');
}

__attribute__((noipa)) unsigned int probe_tick(unsigned int i)
{
    return i * 3u + 1u;
}

static void show_hex(const char *name, unsigned int address, unsigned int length)
{
    const volatile unsigned char *p = (const volatile unsigned char *)address;
    tty_printf("probe %s:", name);
    for (unsigned int i = 0; i < length; i++)
        tty_printf(" %02x", p[i]);
    tty_putc('\n');
}

static inline __attribute__((always_inline)) void place(unsigned int address, const char *text)
{
    volatile char *p = (volatile char *)address;
    while (*text)
        *p++ = *text++;
}

static const uint32_t probe_pixels[4] = {0x22221111, 0x44443333, 0x66665555, 0x08087777};

int main(void)
{
    /* Placed by stores of this function: a call with a text in its
     * registers would be a dispatch the translation may redirect. */
    memset((void *)PROBE_LABEL, 0, 0x300);
    place(PROBE_LABEL, probe_text_label);
    place(PROBE_MESSAGE, probe_text_message);
    /* A separator holds the full-width space low byte first. */
    *(volatile char *)PROBE_SEPARATOR = probe_text_separator[1];
    *(volatile char *)(PROBE_SEPARATOR + 1) = probe_text_separator[0];

    tty_puts("probe a0: ");
    tty_puts(probe_text_a0);
    tty_puts("\n");
    show_record(1, probe_text_a1);

    unsigned int sum = 0;
    for (unsigned int i = 0; i < 2048; i++)
        sum += probe_tick(i);
    g_probe_sink = sum;

    show_hex("label", PROBE_LABEL, 6);
    show_hex("message", PROBE_MESSAGE, 11);
    show_hex("separator", PROBE_SEPARATOR, 2);

    gpu_vram_upload(probe_pixels, 320, 0, 4, 2);
    tty_puts("probe done\n");
    mailbox_set_result(0, sum);
    return 0;
}
