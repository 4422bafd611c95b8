/* What the memory cards use of other modules: the debug server's summary
 * of completed card reads. Each module implements its part (a stand-in
 * until it exists). All C linkage; emulation thread only. */
#ifndef PSX_DEVICES_MEMCARD_NEIGHBOURS_H
#define PSX_DEVICES_MEMCARD_NEIGHBOURS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A completed sector read: the slot, the command, the sector, the checksum
 * sent, the data index and the 128-byte buffer. */
void card_read_summary_record(int32_t slot, uint8_t command, uint16_t sector, uint8_t checksum, int32_t data_idx,
                              const uint8_t *buffer);

#ifdef __cplusplus
}
#endif

#endif
