// The gamepad mapping store's side of the tests: the PSX pad's lines as the
// store writes them (keys padded to a column of nine), the head of a new
// input.ini, and a fixture whose input.ini lives in the scratch folder.
#pragma once

#include <map>
#include <string>

#include "binds_world.h"
#include "input/psx_pad_binds.h"

namespace binds_test {

// SDL's names for the pad's default sources, with the key column.
struct PadLine {
    const char *prefix;
    const char *source;
};

inline const PadLine kPadLines[24] = {
    {"up        = ", "dpup"}, {"down      = ", "dpdown"}, {"left      = ", "dpleft"}, {"right     = ", "dpright"},
    {"triangle  = ", "y"}, {"circle    = ", "b"}, {"cross     = ", "a"}, {"square    = ", "x"},
    {"l1        = ", "leftshoulder"}, {"l2        = ", "lefttrigger"}, {"r1        = ", "rightshoulder"},
    {"r2        = ", "righttrigger"}, {"l3        = ", "leftstick"}, {"r3        = ", "rightstick"},
    {"start     = ", "start"}, {"select    = ", "back"},
    {"ls_up     = ", "lefty-"}, {"ls_down   = ", "lefty+"}, {"ls_left   = ", "leftx-"}, {"ls_right  = ", "leftx+"},
    {"rs_up     = ", "righty-"}, {"rs_down   = ", "righty+"}, {"rs_left   = ", "rightx-"}, {"rs_right  = ", "rightx+"},
};

inline const std::string kSeed = lines({
    "; Tolvane input mapping. PSX buttons are active when any listed",
    "; source is pressed. Per-device overrides live in [mapping.<guid>].",
    "; [gamepads] lists previously used pads (guid = display name).",
    "",
    "[controller]",
    "enabled = true",
    "device = 0",
    "deadzone = 3277",
    "",
});

// The seed as every later rewrite keeps it: its lines without the blank ones.
inline const std::string kSeedKept = lines({
    "; Tolvane input mapping. PSX buttons are active when any listed",
    "; source is pressed. Per-device overrides live in [mapping.<guid>].",
    "; [gamepads] lists previously used pads (guid = display name).",
    "[controller]",
    "enabled = true",
    "device = 0",
    "deadzone = 3277",
});

// Sources other than the defaults, by input.
using Changes = std::map<int, std::string>;

inline std::string mapping_lines(const Changes &changes = {}) {
    std::string text;
    for (int i = 0; i < 24; i++) {
        auto c = changes.find(i);
        text.append(kPadLines[i].prefix).append(c == changes.end() ? kPadLines[i].source : c->second).append("\n");
    }
    return text;
}

// "[mapping]" with its lines and the blank line after them.
inline std::string default_section(const Changes &changes = {}) {
    return "[mapping]\n" + mapping_lines(changes) + "\n";
}

inline std::string pad_section(const std::string &guid, int deadzone, int custom, const Changes &changes = {}) {
    std::string dz = std::to_string(deadzone);
    return "[mapping." + guid + "]\n" + "deadzone  = " + dz + "\n" + "name_custom = " + std::to_string(custom) +
           "\n" + mapping_lines(changes) + "\n";
}

inline const std::string kGuidA = "03000000de280000ff11000001000000";
inline const std::string kGuidB = "030000005e0400008e02000010010000";

class PadStore : public BindsFolder {
protected:
    std::string ini_ = path("input.ini");
    const char *ini() const { return ini_.c_str(); }

    void init(const std::string &text) {
        write_file(ini_, text);
        init();
    }
    void init() { captured([&] { vui_psx_pad_binds_init(ini()); }, nullptr, &err_); }

    std::string label(const std::string &guid, int input) {
        char buf[64];
        vui_psx_pad_binds_label(ini(), guid.c_str(), input, buf, sizeof buf);
        return buf;
    }
    std::string name(const std::string &guid) {
        char buf[64];
        vui_psx_pad_binds_name(ini(), guid.c_str(), buf, sizeof buf);
        return buf;
    }
    std::string file() const { return read_file(ini_); }

    std::string err_;
};

}  // namespace binds_test
