/* Data shards: memoised calls of guest functions.
 *
 * A capture armed at a function's entry notes every byte the call reads
 * (with its value at the first read) and writes; at the matching return the
 * call becomes a shard: its key (the function's guest address), a0-a3, the
 * read bytes with their CRC-32, the written bytes with their values at the
 * return, the caller-saved registers it returned (r1-r15, r24, r25, HI, LO)
 * and the cycles it took. Entering the key again with equal a0-a3 while
 * every read byte still holds its recorded value replays the shard instead
 * of running the call. A capture whose call does something a replay could
 * not reproduce (I/O, a DMA write, a thread switch, too many bytes, a
 * re-entry) is poisoned and makes no shard.
 *
 * The bus notes accesses while g_ds_recording (core/psx_runtime.h) is set:
 * guest loads and stores outside DMA and exception handlers with their
 * address and width, a DMA store only as such. Nothing in this build calls
 * the entry and return hooks, so no capture runs in the program; the notes,
 * the switch, the statistics and the shard file writer are reachable.
 *
 * Main thread only. A replay charges its cycles with an interrupt check
 * after every step, so it can leave by longjmp (the longjmp rule of
 * core/psx_runtime.h): shards live in plain heap records. */
#ifndef PSX_CORE_DATA_SHARDS_H
#define PSX_CORE_DATA_SHARDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* ------------------------------------------------------------ bus notes */

void ds_note_read(uint32_t address, int width);
void ds_note_write(uint32_t address, int width);
void ds_note_dma_write(void);
/* An I/O access the capture cannot reproduce (nothing calls it yet). */
void ds_note_mmio(void);
/* A guest thread switch in host-fiber mode (before it is carried out). */
void ds_note_thread_switch(void);

/* -------------------------------------------------- entry and return */

/* At a guest function's entry (key: its address): 1 when a shard was
 * replayed (the caller goes on at cpu->pc, the return address), else 0 (a
 * capture may have been armed). Nothing while disabled. */
int psx_datashard_enter(CPUState *cpu, uint32_t key);
/* At the function's return: ends the capture armed on this CPU when sp and
 * ra are those of its entry, making a shard unless it was poisoned. */
void psx_datashard_ret(CPUState *cpu);

/* ------------------------------------------------------ configuration */

void ds_set_enabled(int flag);
/* The shard folder "root/game/datashards"; game is reduced to one path
 * component first (every character outside [A-Za-z0-9._-] becomes '_'),
 * and a null argument, "." or ".." leaves no folder (nothing is written). */
void ds_init(const char *root, const char *game);

/* The statistics as JSON members without the enclosing braces, cut to size
 * like snprintf; answers snprintf's count. */
int ds_stats_json(char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
