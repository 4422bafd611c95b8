// The debug-devices tests' world: the memory world's dispatch with the
// whole reply parsed as one value (replies sent in pieces arrive as lines
// of one object), the machine's devices as start-up leaves them, and the
// interrupt registers the test sets.
#pragma once

#include <string>

#include "cdrom/cdrom.h"
#include "core/memory.h"
#include "core/timers.h"
#include "devices/dma.h"
#include "devices/sio.h"
#include "tests/debug-memory/memory_world.h"

namespace devices_world {

using memory_world::dispatch;
using memory_world::parse;

// The whole reply, every piece, as one JSON value.
inline JsonValue ask_all(const std::string &line) { return parse(dispatch(line)); }

// Devices idle, no disc, no interrupt raised or enabled.
inline void reset_all() {
    memory_world::reset_all();
    timers_init();
    dma_init();
    sio_init();
    cdrom_init(nullptr);
    i_stat = 0;
    i_mask = 0;
}

}  // namespace devices_world
