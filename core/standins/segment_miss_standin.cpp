// Stand-in for the segment-miss records until they exist: none recorded.
#include "core/psx_segment_miss.h"

extern "C" {

int psx_segment_miss_summary(uint32_t *, uint32_t *, uint64_t *, int *, int) { return 0; }
uint32_t psx_segment_miss_unique(void) { return 0; }
uint64_t psx_segment_miss_total(void) { return 0; }
const char *psx_segment_miss_kind_name(int) { return "none"; }

}
