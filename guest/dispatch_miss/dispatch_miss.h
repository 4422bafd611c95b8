/* dispatch_miss's target: the start of expansion region 1, where the bus
 * maps no code (no memory is fitted there), so a call to it is a dispatch
 * with nothing to run. */
#ifndef GUEST_DISPATCH_MISS_H
#define GUEST_DISPATCH_MISS_H

#define DISPATCH_MISS_TARGET 0x1F000000u
#define DISPATCH_MISS_A0 0x11u
#define DISPATCH_MISS_A1 0x22u

#endif
