// Controller maps and their source lists.
#include "input/controller_map.h"

#include <SDL3/SDL_gamepad.h>

#include <cstring>

#include "host/startup_strings.h"

namespace {

// Turns the text of source lists into gamepad buttons and axes, and holds the resulting maps: a
// default one and one per gamepad GUID. A table in the order of the map gives each input its name,
// bits and built-in list; the default map starts with the names and bits alone, and
// apply_sources_to_map replaces one entry's sources at a time. parse_source_list splits a list and
// passes each item to append_source, which tries its own names before SDL's. controller_map_for
// then picks the map to sample with.
struct EntrySpec {
    const char *name;
    uint16_t pad_bit;
    uint16_t digital_bit;
    const char *default_sources;
};

// The left stick's directions press the d-pad of a digital pad; the
// right stick's press nothing but their stick bytes.
constexpr EntrySpec kEntries[PSX_PAD_INPUTS] = {
    {"up", PSX_PAD_UP, 0, "dpup"},
    {"down", PSX_PAD_DOWN, 0, "dpdown"},
    {"left", PSX_PAD_LEFT, 0, "dpleft"},
    {"right", PSX_PAD_RIGHT, 0, "dpright"},
    {"cross", PSX_PAD_CROSS, 0, "a"},
    {"circle", PSX_PAD_CIRCLE, 0, "b"},
    {"square", PSX_PAD_SQUARE, 0, "x"},
    {"triangle", PSX_PAD_TRIANGLE, 0, "y"},
    {"l1", PSX_PAD_L1, 0, "leftshoulder"},
    {"r1", PSX_PAD_R1, 0, "rightshoulder"},
    {"l2", PSX_PAD_L2, 0, "lefttrigger"},
    {"r2", PSX_PAD_R2, 0, "righttrigger"},
    {"l3", PSX_PAD_L3, 0, "leftstick"},
    {"r3", PSX_PAD_R3, 0, "rightstick"},
    {"start", PSX_PAD_START, 0, "start"},
    {"select", PSX_PAD_SELECT, 0, "back"},
    {"ls_up", 0, PSX_PAD_UP, "lefty-"},
    {"ls_down", 0, PSX_PAD_DOWN, "lefty+"},
    {"ls_left", 0, PSX_PAD_LEFT, "leftx-"},
    {"ls_right", 0, PSX_PAD_RIGHT, "leftx+"},
    {"rs_up", 0, 0, "righty-"},
    {"rs_down", 0, 0, "righty+"},
    {"rs_left", 0, 0, "rightx-"},
    {"rs_right", 0, 0, "rightx+"},
};

// Reads nothing but a constexpr table, so it can run during static initialisation to fill
// controller_map. The name pointers refer to string literals and stay valid in copies of a map.
ControllerMap empty_map() {
    ControllerMap map;
    for (size_t i = 0; i < map.size(); i++)
        map[i] = PsxButtonMap{kEntries[i].pad_bit, kEntries[i].name, {}, kEntries[i].digital_bit};
    return map;
}

// How a name becomes a source.
enum class Rule {
    Button,    // that button; a direction is ignored
    Trigger,   // that axis, negative with "-", otherwise positive
    StickAxis, // that axis in the given direction; no direction drops the item
    Fixed      // that axis in a fixed direction; a given one is ignored
};

struct SourceName {
    const char *name;
    Rule rule;
    int32_t index;
    int32_t kind;  // Fixed only
};

constexpr int32_t kPos = CONTROLLER_SOURCE_AXIS_POSITIVE;
constexpr int32_t kNeg = CONTROLLER_SOURCE_AXIS_NEGATIVE;

// Searched from the top with exact comparison, after the item was lower-cased: a new name must be
// written in lower case to be found. These names take precedence over SDL's.
constexpr SourceName kNames[] = {
    {"a", Rule::Button, SDL_GAMEPAD_BUTTON_SOUTH, 0},
    {"b", Rule::Button, SDL_GAMEPAD_BUTTON_EAST, 0},
    {"x", Rule::Button, SDL_GAMEPAD_BUTTON_WEST, 0},
    {"y", Rule::Button, SDL_GAMEPAD_BUTTON_NORTH, 0},
    {"back", Rule::Button, SDL_GAMEPAD_BUTTON_BACK, 0},
    {"view", Rule::Button, SDL_GAMEPAD_BUTTON_BACK, 0},
    {"select", Rule::Button, SDL_GAMEPAD_BUTTON_BACK, 0},
    {"guide", Rule::Button, SDL_GAMEPAD_BUTTON_GUIDE, 0},
    {"start", Rule::Button, SDL_GAMEPAD_BUTTON_START, 0},
    {"menu", Rule::Button, SDL_GAMEPAD_BUTTON_START, 0},
    {"leftstick", Rule::Button, SDL_GAMEPAD_BUTTON_LEFT_STICK, 0},
    {"rightstick", Rule::Button, SDL_GAMEPAD_BUTTON_RIGHT_STICK, 0},
    {"leftshoulder", Rule::Button, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, 0},
    {"lb", Rule::Button, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, 0},
    {"l1", Rule::Button, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, 0},
    {"rightshoulder", Rule::Button, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, 0},
    {"rb", Rule::Button, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, 0},
    {"r1", Rule::Button, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, 0},
    {"dpup", Rule::Button, SDL_GAMEPAD_BUTTON_DPAD_UP, 0},
    {"dpadup", Rule::Button, SDL_GAMEPAD_BUTTON_DPAD_UP, 0},
    {"dpdown", Rule::Button, SDL_GAMEPAD_BUTTON_DPAD_DOWN, 0},
    {"dpaddown", Rule::Button, SDL_GAMEPAD_BUTTON_DPAD_DOWN, 0},
    {"dpleft", Rule::Button, SDL_GAMEPAD_BUTTON_DPAD_LEFT, 0},
    {"dpadleft", Rule::Button, SDL_GAMEPAD_BUTTON_DPAD_LEFT, 0},
    {"dpright", Rule::Button, SDL_GAMEPAD_BUTTON_DPAD_RIGHT, 0},
    {"dpadright", Rule::Button, SDL_GAMEPAD_BUTTON_DPAD_RIGHT, 0},
    {"lefttrigger", Rule::Trigger, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0},
    {"lt", Rule::Trigger, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0},
    {"l2", Rule::Trigger, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0},
    {"righttrigger", Rule::Trigger, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0},
    {"rt", Rule::Trigger, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0},
    {"r2", Rule::Trigger, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0},
    {"leftx", Rule::StickAxis, SDL_GAMEPAD_AXIS_LEFTX, 0},
    {"lefty", Rule::StickAxis, SDL_GAMEPAD_AXIS_LEFTY, 0},
    {"rightx", Rule::StickAxis, SDL_GAMEPAD_AXIS_RIGHTX, 0},
    {"righty", Rule::StickAxis, SDL_GAMEPAD_AXIS_RIGHTY, 0},
    {"lsright", Rule::Fixed, SDL_GAMEPAD_AXIS_LEFTX, kPos},
    {"lsleft", Rule::Fixed, SDL_GAMEPAD_AXIS_LEFTX, kNeg},
    {"lsdown", Rule::Fixed, SDL_GAMEPAD_AXIS_LEFTY, kPos},
    {"lsup", Rule::Fixed, SDL_GAMEPAD_AXIS_LEFTY, kNeg},
    {"rsright", Rule::Fixed, SDL_GAMEPAD_AXIS_RIGHTX, kPos},
    {"rsleft", Rule::Fixed, SDL_GAMEPAD_AXIS_RIGHTX, kNeg},
    {"rsdown", Rule::Fixed, SDL_GAMEPAD_AXIS_RIGHTY, kPos},
    {"rsup", Rule::Fixed, SDL_GAMEPAD_AXIS_RIGHTY, kNeg},
};

// Compares ASCII ranges directly, so the answer does not depend on the locale.
bool word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Appends the source that one trimmed, lower-cased item names, if any.
void append_source(std::string item, std::vector<ControllerSource> &out) {
    int direction = 0;  // +1, -1, or none given
    // The size test keeps the look at the character before the sign inside the string. "lefty-"
    // becomes "lefty" with direction -1; in "a++" the character before the last sign is no word
    // character, so the item stays whole.
    if (item.size() >= 2 && (item.back() == '+' || item.back() == '-') && word_char(item[item.size() - 2])) {
        direction = item.back() == '+' ? 1 : -1;
        item.pop_back();
    }
    // No direction counts as positive, which suits triggers: "lt" gives the positive side of axis
    // 4, "lt-" the negative side. Stick axes have to test direction themselves.
    const int32_t axis_kind = direction < 0 ? kNeg : kPos;
    for (const SourceName &n : kNames) {
        if (item != n.name) continue;
        switch (n.rule) {
        case Rule::Button: out.push_back({CONTROLLER_SOURCE_BUTTON, n.index}); break;
        case Rule::Trigger: out.push_back({axis_kind, n.index}); break;
        case Rule::StickAxis:
            if (direction) out.push_back({axis_kind, n.index});
            break;
        case Rule::Fixed: out.push_back({n.kind, n.index}); break;
        }
        // Returns even when a stick axis without a direction was dropped. SDL knows "lefty" as
        // well, and the lookup below would add it as positive.
        return;
    }
    // SDL reads C strings: a name with a NUL in it is none of SDL's.
    if (item.find('\0') != std::string::npos) return;
    // Buttons are tried before axes, and a direction stripped from the item is lost if a button
    // matches.
    const SDL_GamepadButton button = SDL_GetGamepadButtonFromString(item.c_str());
    if (button != SDL_GAMEPAD_BUTTON_INVALID) {
        out.push_back({CONTROLLER_SOURCE_BUTTON, int32_t(button)});
        return;
    }
    const SDL_GamepadAxis axis = SDL_GetGamepadAxisFromString(item.c_str());
    if (axis != SDL_GAMEPAD_AXIS_INVALID) out.push_back({axis_kind, int32_t(axis)});
}

}  // namespace

ControllerMap controller_map = empty_map();
ControllerMapsByGuid controller_maps_by_guid;

const char *controller_map_default_sources(size_t i) {
    // An index out of range gives an empty list, which parses to no sources. That covers -1 from
    // controller_map_entry_index too, since it turns into a huge size_t.
    return i < PSX_PAD_INPUTS ? kEntries[i].default_sources : "";
}

int controller_map_entry_index(std::string_view name) {
    for (int i = 0; i < PSX_PAD_INPUTS; i++)
        if (name == kEntries[i].name) return i;
    return -1;
}

// "a, LT-,none" gives two sources: button 0, then the negative side of axis 4. Repeated items are
// kept as they come.
std::vector<ControllerSource> parse_source_list(std::string_view text) {
    std::vector<ControllerSource> sources;
    for (;;) {
        const size_t comma = text.find(',');
        // Without a comma the length is npos, and substr then takes the rest of the text.
        std::string item = lower_copy(trim_copy(text.substr(0, comma)));
        if (!item.empty() && item != "none" && item != "disabled") append_source(std::move(item), sources);
        // Tested after the item is handled, because the last item has no comma behind it. An empty
        // text goes round once and adds nothing.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return sources;
}

void apply_sources_to_map(std::string_view name, std::string_view sources) {
    const int i = controller_map_entry_index(name);
    // Replaces rather than adds: a list that names no source, such as "none", leaves the input
    // unbound.
    if (i >= 0) controller_map[size_t(i)].sources = parse_source_list(sources);
}

// The reference points into the global maps. Adding other gamepads leaves it valid, but erasing
// its entry or replacing the whole table does not.
const ControllerMap &controller_map_for(const PlayerInput &player) {
    if (player.guid[0]) {
        // The length is bounded by the array, so a GUID that fills it without a NUL is not read
        // past its end.
        const std::string_view guid(player.guid, strnlen(player.guid, sizeof player.guid));
        const auto it = controller_maps_by_guid.find(guid);
        if (it != controller_maps_by_guid.end()) return it->second;
    }
    return controller_map;
}
