/* The device-event trace: every interrupt a device raises (and every
 * vertical blank) with the guest cycle and the frame, in a ring of
 * 1,048,576 records. Armed on request only; emulation thread only. C
 * linkage. */
#ifndef PSX_DEBUG_DEVICE_TRACE_H
#define PSX_DEBUG_DEVICE_TRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEVICE_TRACE_RECORDS 1048576u

/* Sources are the interrupt lines: 0 vblank, 1 gpu, 2 cdrom, 3 dma,
 * 4-6 timer0-2, 7 sio0, 8 sio1, 9 spu, 10 pio. */
typedef struct DeviceTraceRecord {
    uint64_t seq, cycle;
    uint32_t frame, source, detail;
} DeviceTraceRecord;

void device_trace_arm(int on);
/* Sequence 0 and the records zeroed; armed stays. */
void device_trace_reset(void);
int device_trace_is_armed(void);
uint64_t device_trace_total(void);
/* While armed: one record for interrupt line irq, detail the raiser's value. */
void device_trace_note(int irq, int source);
/* The last min(total, 1,048,576, count) records oldest first; their number. */
unsigned device_trace_get(DeviceTraceRecord *out, unsigned count);
const char *device_source_str(unsigned source);

#ifdef __cplusplus
}
#endif

#endif
