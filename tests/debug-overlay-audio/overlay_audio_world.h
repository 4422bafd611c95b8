// The debug-overlay-audio tests' world: the frame-history world's RAM,
// dispatch and parser, the switches of the overlay family back to their
// start, and the reply checks the family shares (a reply ending a block
// carries an empty line after it).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data_shards.h"
#include "core/dirty_ram_interp.h"
#include "core/psx_runtime.h"
#include "debug/event_ring.h"
#include "overlays/overlay_diagnostics.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_shadow.h"
#include "tests/debug-frames/frames_world.h"

namespace overlay_audio_world {

using frames_world::ask;
using frames_world::dispatch;
using frames_world::parse;

inline std::string req(const std::string &cmd, const std::string &keys = "") {
    return "{\"cmd\":\"" + cmd + "\",\"id\":7" + (keys.empty() ? "" : "," + keys) + "}";
}

// The reply of a command that ends its text with a line feed of its own:
// one JSON line, then an empty line.
inline JsonValue ask_block(const std::string &line) {
    const std::string text = dispatch(line);
    EXPECT_GE(text.size(), 2u) << line;
    EXPECT_EQ(text.substr(text.size() >= 2 ? text.size() - 2 : 0), "\n\n") << line << " -> " << text.substr(0, 200);
    EXPECT_EQ(text.find('\n'), text.size() - 2) << line;
    return parse(text.substr(0, text.find('\n')));
}

inline void reset_all() {
    frames_world::reset_all();
    overlay_loader_set_native_exec(1);
    overlay_loader_native_block_clear();
    overlay_loader_set_irq_suppress(0, 0);
    overlay_loader_set_diff_mode(0);
    g_event_step_conservative = 0;
    ds_set_enabled(0);
    std::fill(std::begin(dirty_ram_bitmap), std::end(dirty_ram_bitmap), 0u);
    event_ring_clear();
}

}  // namespace overlay_audio_world
