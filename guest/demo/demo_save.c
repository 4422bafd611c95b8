/* The demo's save on the memory card (demo_save.h). */
#include "demo_save.h"

#include "card_polled.h"
#include "string.h"

#define DIR_ENTRIES 15
#define BLOCK_SECTORS 64
#define ENTRY_FIRST_BLOCK 0x51u  /* in use, the file's first block */
#define ENTRY_FREE_NIBBLE 0xAu   /* free (0xA0) or deleted (0xA1-0xA3) */
#define NAME_AT 0x0A
#define NAME_BYTES 21            /* 20 characters and their terminator */
#define STATE_MAGIC "CUBE"
#define STATE_VERSION 1u

/* The one sector buffer that the reads and the frame builders share. Each use overwrites the last,
   so a frame must be parsed or written out before the next is read or built. */
static uint8_t s_frame[CARD_SECTOR_BYTES];

static uint8_t xor_of(const uint8_t *f, int n)
{
    uint8_t x = 0;
    for (int i = 0; i < n; i++)
        x ^= f[i];
    return x;
}

/* Low byte first, a byte at a time, so p needs no alignment. */
static void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

static uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Only for a status already known not to be CARD_OK, since everything but CARD_NONE becomes
   DEMO_CARD_FAILED. */
static int card_status(int status) { return status == CARD_NONE ? DEMO_CARD_NONE : DEMO_CARD_FAILED; }

/* Whether directory frame f is the demo's save. */
static int is_ours(const uint8_t *f)
{
    /* sizeof counts the terminator, so 17 bytes are compared and a longer name that merely starts
       the same doesn't match. */
    return f[0] == ENTRY_FIRST_BLOCK && memcmp(f + NAME_AT, DEMO_SAVE_NAME, sizeof DEMO_SAVE_NAME) == 0;
}

/* The header checked, then the directory: the demo's entry in *ours and
 * the first free one in *free_entry (0 for none). */
static int card_directory(int *ours, int *free_entry)
{
    /* An error here or a missing "MC" returns before *ours and *free_entry are set, so callers
       must look at the result first. */
    int status = card_polled_read(0, s_frame);
    if (status != CARD_OK)
        return card_status(status);
    if (s_frame[0] != 'M' || s_frame[1] != 'C')
        return DEMO_CARD_UNFORMATTED;
    *ours = *free_entry = 0;
    for (int entry = 1; entry <= DIR_ENTRIES; entry++) {
        status = card_polled_read((uint32_t)entry, s_frame);
        if (status != CARD_OK)
            return card_status(status);
        if (is_ours(s_frame)) {
            *ours = entry;
            /* LOADED means here only that the entry was found; the state itself is still unread.
               The scan stops early, so *free_entry may still be 0. */
            return DEMO_CARD_LOADED;
        }
        /* The high nibble alone decides: 0xA0 and 0xA2 both shift down to 0xA, while 0x51 gives 5.
           The first match is kept. */
        if (!*free_entry && (s_frame[0] >> 4) == ENTRY_FREE_NIBBLE)
            *free_entry = entry;
    }
    /* A full card ends here too, with both entries 0; demo_save_write turns that into
       DEMO_CARD_FULL. */
    return DEMO_CARD_NO_SAVE;
}

/* ---- The state frame. ---------------------------------------------------------------- */

/* "CUBE", the version, the six words from byte 8, the XOR of bytes 0-126
 * in byte 127. */
static void state_frame(uint8_t *f, const DemoState *s)
{
    /* Zeroes the bytes that no field fills, so the checksum depends on the state alone. */
    memset(f, 0, CARD_SECTOR_BYTES);
    memcpy(f, STATE_MAGIC, 4);
    f[4] = STATE_VERSION;
    put32(f + 8, s->ax);
    put32(f + 12, s->ay);
    put32(f + 16, s->az);
    put32(f + 20, (uint32_t)s->speed_x);
    put32(f + 24, (uint32_t)s->speed_y);
    put32(f + 28, s->look);
    /* Comes last because it covers every byte before it. */
    f[CARD_SECTOR_BYTES - 1] = xor_of(f, CARD_SECTOR_BYTES - 1);
}

static int state_read(const uint8_t *f, DemoState *s)
{
    /* All three checks pass before *s is touched, so a rejected frame changes nothing. */
    if (memcmp(f, STATE_MAGIC, 4) != 0 || f[4] != STATE_VERSION ||
        f[CARD_SECTOR_BYTES - 1] != xor_of(f, CARD_SECTOR_BYTES - 1))
        return 0;
    s->ax = get32(f + 8);
    s->ay = get32(f + 12);
    s->az = get32(f + 16);
    s->speed_x = (int32_t)get32(f + 20);
    s->speed_y = (int32_t)get32(f + 24);
    s->look = get32(f + 28);
    return 1;
}

int demo_save_load(DemoState *state)
{
    int ours, free_entry;
    const int found = card_directory(&ours, &free_entry);
    if (found != DEMO_CARD_LOADED)
        return found;
    /* The state is the third sector of the block: entry 3 has it at 3 * 64 + 2 = 194. */
    const int status = card_polled_read((uint32_t)(ours * BLOCK_SECTORS + 2), s_frame);
    if (status != CARD_OK)
        return card_status(status);
    DemoState loaded;
    if (!state_read(s_frame, &loaded))
        return DEMO_CARD_FAILED;
    *state = loaded;
    return DEMO_CARD_LOADED;
}

/* ---- Writing. ------------------------------------------------------------------------ */

static int frame_write(uint32_t sector, const uint8_t *f)
{
    uint8_t end;
    const int status = card_polled_write(sector, f, &end);
    return status == CARD_OK ? DEMO_CARD_SAVED : card_status(status);
}

/* The title frame: "SC", a one-frame icon, one block, the title (Shift-JIS
 * takes ASCII as it is), the icon's 16-colour CLUT at byte 0x60. */
static void title_frame(uint8_t *f)
{
    static const char title[] = "BRIMWALD DEMO CUBE";
    static const uint16_t clut[16] = {
        0x0000, 0x085F, 0x0C7F, 0x7FFF, 0x0421, 0x6B00, 0x7FE0, 0x0000,
        0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    };
    memset(f, 0, CARD_SECTOR_BYTES);
    f[0] = 'S';
    f[1] = 'C';
    f[2] = 0x11;
    f[3] = 1;
    /* The terminator isn't copied; the memset has left a zero after the title. */
    memcpy(f + 4, title, sizeof title - 1);
    for (int i = 0; i < 16; i++) {
        /* Low byte first: 0x085F is stored as 5F 08. */
        f[0x60 + 2 * i] = (uint8_t)clut[i];
        f[0x61 + 2 * i] = (uint8_t)(clut[i] >> 8);
    }
}

/* The icon: 16x16 4-bit texels, two a byte, the left one low: a two-tone
 * cube face in a light frame. */
static void icon_frame(uint8_t *f)
{
    /* No memset is needed: 16 rows of 8 bytes fill all 128 bytes of the sector. */
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x += 2) {
            uint8_t pair = 0;
            for (int half = 0; half < 2; half++) {
                const int px = x + half;
                uint8_t c;
                if (px == 0 || y == 0 || px == 15 || y == 15) c = 3;
                else if (px == 1 || y == 1 || px == 14 || y == 14) c = 4;
                else c = ((px >> 2) ^ (y >> 2)) & 1 ? 1 : 5;
                /* For x = 0 in a middle row the left texel is 3 and the right one 4, which makes
                   the byte 0x43. */
                pair |= (uint8_t)(c << (4 * half));
            }
            f[y * 8 + x / 2] = pair;
        }
    }
}

static void entry_frame(uint8_t *f)
{
    memset(f, 0, CARD_SECTOR_BYTES);
    f[0] = ENTRY_FIRST_BLOCK;
    put32(f + 4, BLOCK_SECTORS * CARD_SECTOR_BYTES);
    f[8] = f[9] = 0xFF;
    memcpy(f + NAME_AT, DEMO_SAVE_NAME, sizeof DEMO_SAVE_NAME);
    f[CARD_SECTOR_BYTES - 1] = xor_of(f, CARD_SECTOR_BYTES - 1);
}

int demo_save_write(const DemoState *state)
{
    int ours, free_entry;
    const int found = card_directory(&ours, &free_entry);
    /* Finding no save is no error here; any other outcome ends the call before anything is
       written. */
    if (found != DEMO_CARD_LOADED && found != DEMO_CARD_NO_SAVE)
        return found;
    /* An existing save keeps its entry and block, so saving again uses no more of the card. */
    const int entry = ours ? ours : free_entry;
    if (!entry)
        return DEMO_CARD_FULL;
    const uint32_t block = (uint32_t)entry * BLOCK_SECTORS;
    int status;
    title_frame(s_frame);
    /* The block's three frames go out before the directory entry. If one of them fails in a new
       save, the entry is still marked free and no half-written file is listed. */
    if ((status = frame_write(block, s_frame)) != DEMO_CARD_SAVED) return status;
    icon_frame(s_frame);
    if ((status = frame_write(block + 1, s_frame)) != DEMO_CARD_SAVED) return status;
    state_frame(s_frame, state);
    if ((status = frame_write(block + 2, s_frame)) != DEMO_CARD_SAVED) return status;
    /* The entry already names this block and nothing in it depends on the state, so it is left as
       it is. */
    if (ours)
        return DEMO_CARD_SAVED;
    entry_frame(s_frame);
    return frame_write((uint32_t)entry, s_frame);
}

const char *demo_save_text(int outcome)
{
    /* The default covers DEMO_CARD_FAILED and any value outside the enum, so the result is never
       null. */
    switch (outcome) {
    case DEMO_CARD_LOADED: return "LOADED FROM CARD";
    case DEMO_CARD_SAVED: return "SAVED TO CARD";
    case DEMO_CARD_NO_SAVE: return "NO SAVE ON CARD";
    case DEMO_CARD_UNFORMATTED: return "CARD NOT FORMATTED";
    case DEMO_CARD_NONE: return "NO MEMORY CARD";
    case DEMO_CARD_FULL: return "MEMORY CARD FULL";
    default: return "MEMORY CARD ERROR";
    }
}
