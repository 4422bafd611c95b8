/* Memory map and bus: main RAM (2 or 8 MiB, mirrored through the RAM mask),
 * the scratchpad, the BIOS ROM, the memory-control, RAM-size and
 * cache-control registers, the interrupt controller's two registers, and
 * the fan-out of the I/O port window to the devices.
 *
 * Guest addresses decode alike through KUSEG, KSEG0 and KSEG1 (the physical
 * address is the address AND 0x1FFFFFFF; the first 8 MiB of every segment
 * are main RAM through the mask). KSEG2 is ignored except the cache-control
 * word at 0xFFFE0130. Values cross the bus little-endian.
 *
 * The six guest callbacks are what main installs in CPUState; they add the
 * lockstep, data-shard, render-pass and overlay hooks and otherwise perform
 * the raw access, inline for plain RAM. Every store into RAM feeds the code
 * tracking (core/dirty_ram_interp.h). Translated code and the interpreter
 * never issue a misaligned access; a misaligned raw access or host store
 * is split into byte accesses, each decoded at its own address, so nothing
 * is ever composed past the end of RAM or the scratchpad.
 *
 * (The RAM pointer and mask that the inline loads use are declared in
 * core/psx_runtime.h, the RAM size in core/psx_ram_geometry.h.) */
#ifndef PSX_CORE_MEMORY_H
#define PSX_CORE_MEMORY_H

#include <stdint.h>

#include "core/psx_ram_geometry.h"
#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_SCRATCHPAD_PHYS 0x1F800000u
#define PSX_SCRATCHPAD_BYTES 1024u
#define PSX_BIOS_ROM_PHYS 0x1FC00000u
#define PSX_BIOS_ROM_BYTES 0x80000u
#define PSX_CACHE_CTRL_ADDR 0xFFFE0130u

/* The interrupt controller's registers (bits 0-10). */
extern uint32_t i_stat;
extern uint32_t i_mask;

/* Raised around a host store so that cache isolation does not capture it. */
extern int g_host_store_depth;

/* Diagnostic counters (the debug server and the idle detector read them). */
extern uint64_t g_guest_store_count; /* every store through a raw write */
extern uint64_t g_kseg2_ignored_reads;
extern uint64_t g_kseg2_ignored_writes;
extern uint64_t g_io_openbus_reads;
extern uint64_t g_io_openbus_writes;
extern uint64_t g_mmio_access_count; /* every I/O access */
extern uint64_t g_vblank_ack_count;  /* I_STAT bit 0 acknowledged */
extern int g_shadow_mmio_watch;      /* added to the hits on every I/O access */
extern uint64_t g_shadow_mmio_hits;
/* Stores dropped during render passes, by class (see RenderPassStoreTarget). */
extern uint64_t g_render_pass_dropped_writes[6];

/* The last 32 word stores to physical 0x79D44 (index = seq & 31). */
typedef struct PsxD44Record {
    uint64_t seq;
    uint32_t value, previous, store_pc, dma_depth, dma_channel, dma_madr, dma_bcr, frame;
} PsxD44Record;
extern PsxD44Record g_d44_ring[32];
extern uint64_t g_d44_seq;

/* One I_MASK write (the ring holds the last 4,096). */
typedef struct PsxImaskTraceEntry {
    uint32_t old_mask;
    uint32_t new_mask;
    uint32_t func_addr;     /* g_debug_current_func_addr */
    uint32_t store_pc;      /* g_debug_last_store_pc */
    uint8_t width;          /* 8, 16 or 32 */
    uint8_t bit7_set;       /* bit 7 newly set */
    uint8_t bit7_cleared;   /* bit 7 newly cleared */
    uint8_t in_exception;   /* an exception handler was running */
} PsxImaskTraceEntry;
#define PSX_IMASK_TRACE_ENTRIES 4096u

/* Guest callbacks (installed in CPUState by main). */
uint32_t psx_read_word(uint32_t address);
uint32_t psx_read_half(uint32_t address);
uint32_t psx_read_byte(uint32_t address);
void psx_write_word(uint32_t address, uint32_t value);
void psx_write_half(uint32_t address, uint32_t value);
void psx_write_byte(uint32_t address, uint32_t value);

/* The same reads, a second copy (not called in this build). */
uint32_t psx_guest_read_word(uint32_t address);
uint32_t psx_guest_read_half(uint32_t address);
uint32_t psx_guest_read_byte(uint32_t address);

/* The decoding and device fan-out without hooks. */
uint32_t psx_read_word_raw(uint32_t address);
uint32_t psx_read_half_raw(uint32_t address);
uint32_t psx_read_byte_raw(uint32_t address);
void psx_write_word_raw(uint32_t address, uint32_t value);
void psx_write_half_raw(uint32_t address, uint32_t value);
void psx_write_byte_raw(uint32_t address, uint32_t value);

/* Stores the host makes on the guest's behalf (the exception sentinel,
 * mods, the host frame, the debug server): the guest write path with
 * g_host_store_depth raised. Any alignment. */
void psx_host_write_word(uint32_t address, uint32_t value);
void psx_host_write_half(uint32_t address, uint32_t value);
void psx_host_write_byte(uint32_t address, uint32_t value);

/* The I/O port fan-out (physical addresses 0x1F801000-0x1F803FFF). */
void mmio_write32(uint32_t address, uint32_t value);
void mmio_write16(uint32_t address, uint32_t value);
void render_pass_mmio_write(uint32_t address, uint32_t value, uint32_t width);
/* A store made while a render pass runs. */
void render_pass_store(uint32_t address, uint32_t value, int width);

/* The I_MASK write: the lanes of L take v, then the ring, the serial
 * port's hand-off note and the Cause refresh. */
void interrupt_write_mask_masked(uint32_t lane_value, uint32_t lane_mask, int width);

/* Zeroes RAM, registers and code tracking, loads the BIOS image (exactly
 * 512 KiB; anything else ends the process with a "FATAL: " line and exit
 * status 1) and applies the RAM size request. */
void memory_init(const char *bios_path);
/* A CPU record as it leaves reset: zero-filled but for no pending load, the
 * six guest memory callbacks (psx_read_word ... psx_write_byte), pc at the
 * reset vector and SR with BEV set. */
void memory_reset_cpu(CPUState *cpu);

uint8_t *memory_get_ram_ptr(void);
uint32_t memory_get_ram_bytes(void);
uint8_t *memory_get_scratchpad_ptr(void); /* 1 KiB */
const uint8_t *memory_get_bios_rom_ptr(void); /* 512 KiB */
/* Zeroes guest RAM bytes 0-15 (at game start). */
void memory_clear_low_boot_scratch(void);
void memory_set_sr_ptr(uint32_t *sr);
uint32_t memory_get_sr(void); /* 0 when none is registered */
uint32_t memory_get_bios_checksum(void);
uint32_t memory_get_cache_ctrl(void);

/* The BIOS ROM's little-endian word at a byte offset (0 outside the ROM). */
uint32_t memory_bios_rom_word(uint32_t offset);
/* The RAM word at a physical address, without side effects (masked into
 * RAM; the address rounded down to a word). */
uint32_t memory_peek_ram_word(uint32_t address);
/* Guest bytes from address on into dst without side effects: main RAM
 * through its mirrors, the scratchpad and the BIOS ROM. Answers how many
 * leading bytes were copied, stopping at the first address outside those
 * three. */
uint32_t memory_peek_guest(uint32_t address, uint8_t *dst, uint32_t length);

uint64_t memory_get_imask_bit7_set_count(void);
uint64_t memory_get_imask_bit7_clear_count(void);
/* The ring; index = the next entry written, count = writes in total. */
const PsxImaskTraceEntry *memory_get_imask_trace(uint32_t *index, uint64_t *count);

#ifdef __cplusplus
}
#endif

#endif
