/* Memory-card diagnostics that record while the game runs: the summary of
 * the first 32 sector reads since the last reset, and the data-write watch,
 * which follows a byte the guest just read from a card to the first RAM
 * store of that byte. The recorders are declared for their callers in
 * devices/memcard_neighbours.h, devices/sio_neighbours.h and
 * core/psx_neighbours.h. Emulation thread only; no lock. All C linkage. */
#ifndef PSX_DEBUG_CARD_READ_SUMMARY_H
#define PSX_DEBUG_CARD_READ_SUMMARY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CARD_READ_SUMMARY_MAX 32
#define CARD_DATA_WRITES_SIZE 4096u

typedef struct CardReadRecord {
    uint64_t seq;
    uint64_t cycle;
    uint32_t func;     /* g_debug_current_func_addr */
    uint32_t store_pc; /* g_debug_last_store_pc */
    uint16_t sector;
    uint8_t slot, command, checksum, data_index;
    uint32_t dest;     /* 0 unless set */
    uint8_t data[16];  /* the sector's first bytes */
} CardReadRecord;

typedef struct CardDataWriteRecord {
    uint64_t seq;
    uint64_t cycle;
    uint32_t addr;     /* the RAM address stored to (physical) */
    uint32_t store_pc; /* g_debug_last_store_pc */
    uint32_t func;     /* g_debug_current_func_addr */
    uint32_t value;    /* the value stored */
    uint16_t state;    /* the card state at arming */
    uint8_t index;     /* the data index at arming */
    uint8_t size;      /* the store's width in bytes */
    uint8_t slot;
} CardDataWriteRecord;

/* A completed sector read (data: its 128 bytes, or null). */
void card_read_summary_record(int32_t slot, uint8_t command, uint16_t sector, uint8_t checksum, int32_t data_idx,
                              const uint8_t *data);
/* The records held (0-32); out may be null. */
int card_read_summary_get(CardReadRecord **out);
void card_read_summary_reset(void);
/* The newest record's destination address (nothing when there is none). */
void card_read_summary_set_dest(uint32_t dest);

/* A card data byte the guest read: watch for its first store. A second
 * arming replaces the first. */
void card_data_writes_arm(uint8_t byte, int32_t state, int32_t data_idx, int32_t slot);
/* Every RAM store the bus makes: while armed, a store whose low byte is the
 * armed byte is recorded and disarms the watch. */
void card_data_writes_check(uint32_t physical, uint32_t value, uint32_t width);
/* 1 while armed. */
int card_data_writes_armed(void);
/* min(total, 4,096); each pointer may be null. */
int card_data_writes_get(CardDataWriteRecord **out, uint64_t *total, int *head);
/* Records zeroed, sequence and head 0, disarmed. */
void card_data_writes_reset(void);

#ifdef __cplusplus
}
#endif

#endif
