// Controller maps: for each of the pad's 24 inputs (16 buttons, eight
// stick directions), the host gamepad sources that press it. One default
// map and one map per known gamepad, keyed by SDL's GUID text, both read
// from input.ini at start-up (input/input_ini.h) and only read afterwards.
//
// Source lists are text: items separated by ",", each trimmed and
// lower-cased; "none", "disabled" and empty items are skipped. An item
// ending in "+" or "-" right after a letter, digit or "_" carries that
// direction. Names: a, b, x, y; back (view, select), guide, start (menu);
// leftstick, rightstick; leftshoulder (lb, l1), rightshoulder (rb, r1);
// dpup, dpdown, dpleft, dpright (also dpadup, ...); lefttrigger (lt, l2)
// and righttrigger (rt, r2), positive unless given "-"; leftx, lefty,
// rightx, righty, which need a direction; lsleft, lsright, lsup, lsdown and
// the rs names, whose direction is fixed; then any button or axis name
// SDL's gamepad lookups know. A direction on a button is ignored; unknown
// items are dropped. Main thread only.
#ifndef PSX_INPUT_CONTROLLER_MAP_H
#define PSX_INPUT_CONTROLLER_MAP_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "input/host_pad.h"
#include "input/pad_word.h"

enum ControllerSourceKind : int32_t {
    CONTROLLER_SOURCE_BUTTON = 1,         // an SDL gamepad button is held
    CONTROLLER_SOURCE_AXIS_POSITIVE = 2,  // an SDL gamepad axis is past the dead zone upwards
    CONTROLLER_SOURCE_AXIS_NEGATIVE = 3   // ... or below minus the dead zone
};

// One host source of a map entry; index is SDL's gamepad button or axis
// number (buttons 0 south, 1 east, 2 west, 3 north, 4 back, 5 guide,
// 6 start, 7/8 stick clicks, 9/10 shoulders, 11-14 d-pad up, down, left,
// right; axes 0/1 left stick X/Y, 2/3 right stick, 4/5 triggers).
struct ControllerSource {
    int32_t kind = 0;
    int32_t index = 0;
    friend bool operator==(const ControllerSource &, const ControllerSource &) = default;
};

// One map entry: pressed while any of its sources is active.
struct PsxButtonMap {
    uint16_t pad_bit;                       // of the button word; 0 for a stick direction
    const char *name;                       // its key in input.ini
    std::vector<ControllerSource> sources;  // in the order of the list
    uint16_t digital_bit;                   // pressed as well on a digital pad (left stick: d-pad)
};

// The 24 entries, in the order up, down, left, right, cross, circle,
// square, triangle, l1, r1, l2, r2, l3, r3, start, select, ls_up, ls_down,
// ls_left, ls_right, rs_up, rs_down, rs_left, rs_right.
using ControllerMap = std::array<PsxButtonMap, PSX_PAD_INPUTS>;

// The default map: fixed names and bits, no sources until input.ini is read.
extern ControllerMap controller_map;
// Hashes GUID texts so a lookup by a view of one copies nothing.
struct ControllerGuidHash {
    using is_transparent = void;
    size_t operator()(std::string_view guid) const { return std::hash<std::string_view>{}(guid); }
};
using ControllerMapsByGuid = std::unordered_map<std::string, ControllerMap, ControllerGuidHash, std::equal_to<>>;

// Lower-case GUID text -> that gamepad's map.
extern ControllerMapsByGuid controller_maps_by_guid;

// The built-in source list of entry i ("dpup", ... "rightx+").
const char *controller_map_default_sources(size_t i);

// The entry called name (exactly, as the file's keys are lower-cased
// first), or -1.
int controller_map_entry_index(std::string_view name);

// The sources a source list names, in its order.
std::vector<ControllerSource> parse_source_list(std::string_view text);

// The default map's entry called name gets the sources of the list in
// place of its own; nothing happens for a name that is no entry.
void apply_sources_to_map(std::string_view name, std::string_view sources);

// The map of the player's gamepad (GUID text, exactly), else the default
// map. The stored map itself, never a copy: it is read at every sample.
const ControllerMap &controller_map_for(const PlayerInput &player);

#endif
