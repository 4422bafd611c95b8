/* The kit BIOS's disc boot, which the kernel runs once the shell returned.
 * It drives the CD-ROM drive through its four registers and DMA channel 3
 * alone, polling the drive's flag register (interrupt line 2 stays masked),
 * as a console's BIOS boots a disc:
 *
 *   Getstat (no disc: back to the kernel), Init, Setmode (double speed);
 *   the primary volume descriptor at LBA 16 and the root directory;
 *   SYSTEM.CNF and its BOOT line: "cdrom:" in any case, then "\" or "/",
 *   a file in the root or one directory down, an optional ";1";
 *   the PS-X EXE header (its first sector) into the kernel's sector
 *   buffer, its payload sectors by DMA straight to the load address (a
 *   last partial sector with a shorter block), its BSS cleared;
 *   Pause after each read, then a jump to the entry with gp from the
 *   header and sp = fp = its stack (0x801FFFF0 when it names none).
 *
 * Each failure prints one line, "kit bios: ...", and halts. */
#include <stdint.h>

#include "kit_bios.h"

#define REG8(a)  (*(volatile uint8_t *)(a))
#define REG32(a) (*(volatile uint32_t *)(a))

#define I_STAT    REG32(0x1F801070)
#define DMA_DPCR  REG32(0x1F8010F0)
#define DMA3_MADR REG32(0x1F8010B0)
#define DMA3_BCR  REG32(0x1F8010B4)
#define DMA3_CHCR REG32(0x1F8010B8)

/* The drive: register 0 selects the bank of registers 1-3. Bank 0: command
 * (1), parameter (2), request (3); bank 1: interrupt flag (3, read and
 * acknowledge). Register 1 reads the response in every bank. */
#define CD_INDEX  REG8(0x1F801800)  /* write */
#define CD_STATUS REG8(0x1F801800)  /* read */
#define CD_REG1   REG8(0x1F801801)
#define CD_REG2   REG8(0x1F801802)
#define CD_REG3   REG8(0x1F801803)

enum {
    CD_STATUS_RESPONSE = 0x20, /* unread response bytes */
    CD_REQUEST_DATA = 0x80,    /* request register: the guest wants the sector */
    CD_STAT_SHELL_OPEN = 0x10,
    CD_MODE_DOUBLE_SPEED = 0x80,
    INT_DATA_READY = 1, INT_COMPLETE = 2, INT_ACK = 3, INT_DATA_END = 4, INT_ERROR = 5,
    CMD_GETSTAT = 0x01, CMD_SETLOC = 0x02, CMD_READN = 0x06, CMD_PAUSE = 0x09,
    CMD_INIT = 0x0A, CMD_SETMODE = 0x0E,
};

enum {
    DMA3_ENABLE = 0x8u << 12,        /* DPCR: channel 3 on, priority 0 */
    DMA_CHCR_START = 0x11000000u,    /* to RAM, one block, start and trigger */
    DMA_CHCR_BUSY = 0x01000000u,
};

#define SECTOR_BYTES 2048u
#define LEAD_IN 150u
#define RAM_BYTES 0x200000u
#define DEFAULT_STACK 0x801FFFF0u
#define MAX_DIR_SECTORS 64u        /* a directory longer than this is not searched further */
#define MAX_NAME 64

/* kernel_entry.S. Neither kernel_halt nor kernel_exec returns, but they are
 * not declared so: the code generator follows a call into the code after
 * it, which must then be this function's own, not the next one's. */
void kernel_putchar(int c);
void kernel_halt(void);
void kernel_exec(uint32_t entry, uint32_t gp, uint32_t sp);

static uint8_t *const sector = (uint8_t *)KIT_CD_SECTOR;

/* ---- text ---------------------------------------------------------------------- */

static void puts_raw(const char *s)
{
    while (*s)
        kernel_putchar(*s++);
}

static void put_decimal(uint32_t v)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        kernel_putchar(digits[--n]);
}

/* "kit bios: <before><name><after>" and a halt. */
static void fail(const char *before, const char *name, const char *after)
{
    puts_raw("kit bios: ");
    puts_raw(before);
    puts_raw(name);
    puts_raw(after);
    kernel_putchar('\n');
    kernel_halt();
}

static void read_error(uint32_t lba)
{
    puts_raw("kit bios: disc read error at LBA ");
    put_decimal(lba);
    kernel_putchar('\n');
    kernel_halt();
}

/* ---- the drive ------------------------------------------------------------------ */

struct answer {
    uint8_t code;
    uint8_t count;
    uint8_t bytes[16];
};

/* The next interrupt: its code and response bytes, then the acknowledge
 * (a waiting second response may be set inside it). */
static void next_answer(struct answer *a)
{
    uint8_t code;
    CD_INDEX = 1;
    while ((code = CD_REG3 & 7u) == 0) {
    }
    a->code = code;
    a->count = 0;
    while ((CD_STATUS & CD_STATUS_RESPONSE) && a->count < sizeof a->bytes)
        a->bytes[a->count++] = CD_REG1;
    CD_INDEX = 1;
    CD_REG3 = 0x1F;
}

/* The next answer to a command: INT2, INT3 or INT5 (a sector's INT1 or
 * INT4 still arriving from a read is passed over). */
static void command_answer(struct answer *a)
{
    do
        next_answer(a);
    while (a->code == INT_DATA_READY || a->code == INT_DATA_END);
}

/* A command and its first answer; with `twice`, its second one after an
 * INT3. Answers the last code. */
static uint8_t command(uint8_t cmd, const uint8_t *params, int count, int twice)
{
    struct answer a;
    CD_INDEX = 0;
    for (int i = 0; i < count; i++)
        CD_REG2 = params[i];
    CD_REG1 = cmd;
    command_answer(&a);
    if (twice && a.code == INT_ACK)
        command_answer(&a);
    return a.code;
}

static uint8_t to_bcd(uint32_t v) { return (uint8_t)(((v / 10) << 4) | (v % 10)); }

/* `bytes` bytes of the sectors from `lba` on into `dest` by DMA channel 3,
 * a sector's 512 words at a time (the last partial sector with a shorter
 * block), then Pause. An INT5 answer to the read is reported with the LBA
 * it came at. */
static void read_sectors(uint32_t lba, uint32_t dest, uint32_t bytes)
{
    const uint32_t at = lba + LEAD_IN;
    const uint8_t msf[3] = {to_bcd(at / 4500), to_bcd(at / 75 % 60), to_bcd(at % 75)};
    if (command(CMD_SETLOC, msf, 3, 0) == INT_ERROR || command(CMD_READN, 0, 0, 0) == INT_ERROR) {
        read_error(lba);
        return;
    }
    for (uint32_t done = 0; done < bytes;) {
        struct answer a;
        next_answer(&a);
        if (a.code == INT_ERROR) {
            read_error(lba);
            return;
        }
        if (a.code != INT_DATA_READY)
            continue;
        const uint32_t chunk = bytes - done < SECTOR_BYTES ? bytes - done : SECTOR_BYTES;
        CD_INDEX = 0;
        CD_REG3 = CD_REQUEST_DATA;
        DMA3_MADR = dest + done;
        DMA3_BCR = (chunk + 3) / 4;
        DMA3_CHCR = DMA_CHCR_START;
        while (DMA3_CHCR & DMA_CHCR_BUSY) {
        }
        done += chunk;
        lba++;
    }
    command(CMD_PAUSE, 0, 0, 1);
}

static void read_sector(uint32_t lba) { read_sectors(lba, KIT_CD_SECTOR, SECTOR_BYTES); }

/* ---- ISO9660 ---------------------------------------------------------------------- */

static uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? (uint8_t)(c - 32) : c; }

/* A file identifier (up to its ";" version) equals name[0, length), in any case. */
static int same_name(const uint8_t *id, uint32_t id_length, const char *name, uint32_t length)
{
    uint32_t n = 0;
    while (n < id_length && id[n] != ';')
        n++;
    if (n != length)
        return 0;
    for (uint32_t i = 0; i < n; i++)
        if (upper(id[i]) != upper((uint8_t)name[i]))
            return 0;
    return 1;
}

struct entry {
    uint32_t lba, size;
    int directory;
};

/* Looks `name` (length bytes) up in the directory extent at lba, sector by
 * sector: a record length of 0 ends a sector's records, and ends the
 * directory at a sector's start. */
static int find_entry(uint32_t lba, uint32_t size, const char *name, uint32_t length, struct entry *out)
{
    uint32_t sectors = (size + SECTOR_BYTES - 1) / SECTOR_BYTES;
    if (sectors > MAX_DIR_SECTORS)
        sectors = MAX_DIR_SECTORS;
    for (uint32_t i = 0; i < sectors; i++) {
        read_sector(lba + i);
        if (sector[0] == 0)
            return 0;
        for (uint32_t off = 0; off < SECTOR_BYTES;) {
            const uint8_t *r = sector + off;
            const uint32_t record = r[0], id_length = r[32];
            if (record < 34 || off + record > SECTOR_BYTES || 33 + id_length > record)
                break;
            if (same_name(r + 33, id_length, name, length)) {
                out->lba = le32(r + 2);
                out->size = le32(r + 10);
                out->directory = (r[25] & 2) != 0;
                return 1;
            }
            off += record;
        }
    }
    return 0;
}

/* The path of SYSTEM.CNF's BOOT line ("BOOT = cdrom:\NAME;1"), without the
 * leading separators and the version; 0 when there is none. */
static int boot_path(const uint8_t *text, uint32_t size, char *path)
{
    static const char device[] = "CDROM:";
    for (uint32_t line = 0; line < size;) {
        uint32_t p = line;
        while (p < size && (text[p] == ' ' || text[p] == '\t'))
            p++;
        int ok = p + 4 <= size && upper(text[p]) == 'B' && upper(text[p + 1]) == 'O' &&
                 upper(text[p + 2]) == 'O' && upper(text[p + 3]) == 'T';
        if (ok) {
            p += 4;
            while (p < size && (text[p] == ' ' || text[p] == '\t'))
                p++;
            ok = p < size && text[p] == '=';
            p++;
            while (ok && p < size && (text[p] == ' ' || text[p] == '\t'))
                p++;
            for (int i = 0; ok && device[i]; i++, p++)
                ok = p < size && upper(text[p]) == (uint8_t)device[i];
        }
        if (ok) {
            while (p < size && (text[p] == '\\' || text[p] == '/'))
                p++;
            int n = 0;
            while (p < size && n < MAX_NAME - 1 && text[p] != ';' && text[p] != ' ' && text[p] != '\t' &&
                   text[p] != '\r' && text[p] != '\n' && text[p] != 0)
                path[n++] = (char)text[p++];
            path[n] = 0;
            if (n)
                return 1;
        }
        while (line < size && text[line] != '\n')
            line++;
        line++;
    }
    return 0;
}

/* The boot file: in the root, or in a directory of the root for a path
 * with one separator. */
static int find_boot_file(const struct entry *root, const char *path, struct entry *out)
{
    uint32_t sep = 0;
    while (path[sep] && path[sep] != '\\' && path[sep] != '/')
        sep++;
    if (!path[sep])
        return find_entry(root->lba, root->size, path, sep, out);
    struct entry dir;
    const char *name = path + sep + 1;
    uint32_t length = 0;
    while (name[length]) {
        if (name[length] == '\\' || name[length] == '/')
            return 0;
        length++;
    }
    if (!find_entry(root->lba, root->size, path, sep, &dir) || !dir.directory)
        return 0;
    return find_entry(dir.lba, dir.size ? dir.size : SECTOR_BYTES, name, length, out);
}

/* ---- the boot ----------------------------------------------------------------------- */

/* Getstat until the shell-open bit is gone (the first answer after a tray
 * cycle still shows it): 1 with a disc. */
static int disc_present(void)
{
    for (int i = 0; i < 2; i++) {
        struct answer a;
        CD_INDEX = 0;
        CD_REG1 = CMD_GETSTAT;
        command_answer(&a);
        if (a.code == INT_ACK && a.count && !(a.bytes[0] & CD_STAT_SHELL_OPEN))
            return 1;
    }
    return 0;
}

static void clear(uint32_t address, uint32_t size)
{
    uint32_t phys = address & 0x1FFFFFFFu;
    if (phys >= RAM_BYTES)
        return;
    if (size > RAM_BYTES - phys)
        size = RAM_BYTES - phys;
    volatile uint8_t *p = (volatile uint8_t *)(0x80000000u | phys);
    for (uint32_t i = 0; i < size; i++)
        p[i] = 0;
}

/* Boots the disc in the drive; returns only when there is none (a failure
 * halts after its line). */
void kernel_boot_disc(void)
{
    static const uint8_t double_speed = CD_MODE_DOUBLE_SPEED;
    if (!disc_present())
        return;
    DMA_DPCR |= DMA3_ENABLE;
    command(CMD_INIT, 0, 0, 1);
    command(CMD_SETMODE, &double_speed, 1, 0);

    read_sector(16);
    struct entry root = {le32(sector + 156 + 2), le32(sector + 156 + 10), 1};
    if (sector[0] != 1 || sector[1] != 'C' || sector[2] != 'D' || sector[3] != '0' || sector[4] != '0' ||
        sector[5] != '1')
        root.size = 0;  /* no ISO9660 volume: nothing to find */

    struct entry cnf, exe;
    if (!find_entry(root.lba, root.size, "SYSTEM.CNF", 10, &cnf) || cnf.directory) {
        fail("no SYSTEM.CNF on the disc", "", "");
        return;
    }
    read_sector(cnf.lba);
    char path[MAX_NAME];
    if (!boot_path(sector, cnf.size < SECTOR_BYTES ? cnf.size : SECTOR_BYTES, path)) {
        fail("SYSTEM.CNF has no BOOT line", "", "");
        return;
    }
    if (!find_boot_file(&root, path, &exe)) {
        fail("boot file ", path, " not found");
        return;
    }

    read_sector(exe.lba);
    static const char magic[8] = "PS-X EXE";
    for (int i = 0; i < 8; i++) {
        if (sector[i] != (uint8_t)magic[i]) {
            fail(path, " is not a PS-X EXE", "");
            return;
        }
    }
    const uint32_t pc0 = le32(sector + 0x10), gp0 = le32(sector + 0x14);
    const uint32_t t_addr = le32(sector + 0x18), t_size = le32(sector + 0x1C);
    const uint32_t b_addr = le32(sector + 0x28), b_size = le32(sector + 0x2C);
    const uint32_t s_addr = le32(sector + 0x30);
    const uint32_t load = t_addr & 0x1FFFFFFFu;
    if (load >= RAM_BYTES || t_size > RAM_BYTES - load) {
        fail(path, " does not fit in RAM", "");
        return;
    }

    if (t_size)
        read_sectors(exe.lba + 1, 0x80000000u | load, t_size);
    if (b_size)
        clear(b_addr, b_size);
    I_STAT = ~(1u << 2);  /* the drive's line, set by answers taken late */
    kernel_exec(pc0, gp0, s_addr ? s_addr : DEFAULT_STACK);
}
