// One frame-digest set as the determinism self-check takes it at a frame
// end (the core record with pc 0, av, aux, cd, spad, dma and the serial
// port's five parts), folded into one word so that no step is optimised
// away.
#pragma once

#include <cstdint>

#include "core/psx_runtime.h"
#include "state/state_digest.h"

inline uint32_t bench_frame_digests(const CPUState &live) {
    CPUState copy = live;
    copy.pc = 0;
    NetplayCoreDigest core;
    netplay_core_digest_parts(&copy, &core);
    uint32_t sio[5];
    netplay_sio_digest_parts(sio);
    return core.core ^ netplay_av_digest() ^ netplay_aux_digest() ^ netplay_cdrom_digest() ^ netplay_spad_digest() ^
           netplay_dma_digest() ^ sio[0] ^ sio[1] ^ sio[2] ^ sio[3] ^ sio[4];
}
