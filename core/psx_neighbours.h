/* What the execution core uses of the other subsystems' modules: the device
 * entry points that the clock steps (serial port, DMA, CD-ROM), the netplay
 * and self-check queries, and the debug server's recording hooks and
 * shared globals. Each module implements its part (a stand-in until the
 * module exists). All C linkage. */
#ifndef PSX_CORE_PSX_NEIGHBOURS_H
#define PSX_CORE_PSX_NEIGHBOURS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* Devices stepped by the clock. A *_cycles_to_* query answers the cycles
 * until the device's next event (0xFFFFFFFF when none); the mask selects
 * the interrupt lines that count (0xFFFFFFFF = all). */
uint32_t sio_cycles_to_irq(uint32_t irq_mask);
void sio_advance(uint32_t cycles);
uint32_t cdrom_cycles_to_irq(uint32_t irq_mask);
void cdrom_advance(uint32_t cycles);
uint32_t dma_cycles_to_internal_event(void);
uint32_t dma_cycles_to_deliverable_irq(uint32_t irq_mask);
void dma_advance(uint32_t cycles);

/* Machine state and netplay (this build has no netplay library). */
int psx_netplay_active(void);
int psx_netplay_is_resimulating(void);
int psx_selfcheck_enabled(void);

/* Debug server and diagnostics: hooks that only record, and the globals
 * kept with the debug server's data. */
void event_ring_record(int kind, int detail);
void event_ring_record_aux(int kind, int detail, uint32_t aux);
void device_trace_note(int irq, int source);
extern uint64_t s_frame_count;
extern CPUState *debug_cpu_ptr;

#ifdef __cplusplus
}
#endif

#endif
