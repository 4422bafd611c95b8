/* The primitive census (gpu_ws_census.cpp): one record for every polygon,
 * line and rectangle command (20h-7Fh) that GP0 executes, in a ring of
 * 2,097,152 records allocated zero-filled on first use, for offline
 * analysis of widescreen behaviour. The debug server switches it and dumps
 * it (gpu_ws.h). All C linkage; emulation thread only. */
#ifndef GPU_GPU_WS_CENSUS_H
#define GPU_GPU_WS_CENSUS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WS_CENSUS_RECORDS 2097152u /* a power of two: index = sequence & (size - 1) */

typedef struct WsCensusRecord {
    uint32_t frame;
    uint32_t src_addr;     /* the command's source address */
    int16_t cam_x, cam_y;  /* the guest halfwords at 0x1F800176 and 0x1F800186 */
    int16_t x, y;          /* the first vertex */
    int16_t xmin, xmax;    /* over a polygon's vertices; the first x otherwise */
    int16_t base_x;        /* the draw area's left edge */
    uint8_t opcode;
    uint8_t tagged;        /* the packet is sprite-tagged */
} WsCensusRecord;

extern int ws_census_on;           /* initially 1 */
extern WsCensusRecord *ws_census;  /* null until the first record */
extern uint64_t ws_census_seq;     /* records written */

/* Appends the record of the command now executing (while the census is
 * on); a ring that cannot be allocated switches the census off. */
void ws_census_append(unsigned op, int x, int y, int xmin, int xmax, int tagged);

#ifdef __cplusplus
}
#endif

#endif
