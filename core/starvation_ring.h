/* Dispatch starvation ring and watchdog. This build records nothing: the
 * hooks are empty and the queries answer 0; only their call points (the
 * device service, the host frame, the netplay barrier, the debug server,
 * the serial port's pacing) are fixed. */
#ifndef PSX_CORE_STARVATION_RING_H
#define PSX_CORE_STARVATION_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StarvationRecord {
    uint64_t seq;
    uint32_t kind;
    uint64_t cycle;
    uint64_t micros;
    uint32_t func_addr;
    uint32_t last_store_pc;
    uint32_t in_exception;
} StarvationRecord;

void starvation_ring_record(uint32_t kind, uint32_t value, uint32_t state);
void starvation_watchdog_heartbeat(void);
void starvation_watchdog_check(void);
void starvation_ring_dump(void);
void starvation_ring_reset(void);
void starvation_ring_pc_sample(void);
uint64_t starvation_ring_total(void);
/* Copies record seq into out and returns non-zero; always 0 here. */
int starvation_ring_get(uint64_t seq, StarvationRecord *out);

#ifdef __cplusplus
}
#endif

#endif
