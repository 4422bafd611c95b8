/* Segment misses: dispatches to an address with no translated entry while
 * another segment alias (KUSEG 0x00000000, KSEG0 0x80000000, KSEG1
 * 0xA0000000) of the same physical address has one. Kind 1 is a BIOS miss
 * (recorded by the dispatcher), anything else a game miss. A 4,096-record
 * ring keeps the latest, a 1,024-entry table the distinct targets with
 * their counts; the debug server and the crash report read them. */
#ifndef PSX_CORE_PSX_SEGMENT_MISS_H
#define PSX_CORE_PSX_SEGMENT_MISS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PsxSegmentMiss {
    uint64_t seq;
    uint32_t pc;
    uint32_t home;
    uint32_t ra;
    uint32_t sp;
    uint32_t frame;
    uint32_t kind;
} PsxSegmentMiss;

#define PSX_SEGMENT_MISS_RING 4096u
#define PSX_SEGMENT_MISS_DISTINCT 1024u

/* Answers whether an address is a translated entry. */
typedef int (*PsxIsEntryFn)(uint32_t address);

/* 0 when is_entry is null or accepts the target itself; otherwise the first
 * other alias it accepts (recorded as a game miss), or 0. */
uint32_t psx_segment_miss_note(uint32_t target, PsxIsEntryFn is_entry, uint32_t ra, uint32_t sp, uint32_t frame);
/* The same answer without recording. */
uint32_t psx_segment_miss_home(uint32_t pc, PsxIsEntryFn is_entry);
void psx_segment_miss_record_kind(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame, int kind);
void psx_segment_miss_record(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame);

uint64_t psx_segment_miss_total(void);
uint32_t psx_segment_miss_unique(void);
/* Copies the ring record at seq & 4,095. */
void psx_segment_miss_get(PsxSegmentMiss *out, uint64_t seq);
const char *psx_segment_miss_kind_name(int kind);
/* The most frequent misses (count descending, then pc ascending), at most
 * max of them; any array may be null. Returns the count written. */
int psx_segment_miss_summary(uint32_t *pcs, uint32_t *homes, uint64_t *counts, int *kinds, int max);
void psx_segment_miss_reset(void);

#ifdef __cplusplus
}
#endif

#endif
