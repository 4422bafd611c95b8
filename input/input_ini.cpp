// input.ini: the template, and the runtime's reader.
#include "input/input_ini.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/runtime_files.h"
#include "host/startup_strings.h"
#include "input/binding_file.h"
#include "input/controller_map.h"
#include "input/host_pad.h"
#include "input/psx_keybinds.h"

namespace {

// Written when there is no input.ini. The dash of line 5 is U+2212 MINUS SIGN.
constexpr std::string_view kTemplateHead =
    "; Tolvane input mapping. PSX buttons are active when any listed source is pressed.\n"
    "; Sources use SDL/Xbox names: a,b,x,y,back,start,leftshoulder,rightshoulder,\n"
    "; lefttrigger[/+],righttrigger[/+],leftstick,rightstick (stick clicks -> L3/R3),\n"
    "; dpup,dpdown,dpleft,dpright,leftx-/leftx+/lefty-/lefty+.\n"
    "; Axis capture may append +/\xE2\x88\x92; both forms are accepted. PSX slots are digital.\n"
    "; Optional per-device overrides: [mapping.<sdl-guid>].\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n"
    "[mapping]\n";

// Adds one line per entry of controller_map to the fixed head, in the map's order, using the same
// default strings that reset_maps applies.
std::string template_text() {
    std::string text(kTemplateHead);
    for (size_t i = 0; i < controller_map.size(); i++)
        text.append(controller_map[i].name).append(" = ").append(controller_map_default_sources(i)).append("\n");
    return text;
}

// Must run before the file is read: a device section starts as a copy of controller_map, and
// device maps from an earlier load would otherwise live on.
void reset_maps() {
    for (size_t i = 0; i < controller_map.size(); i++) {
        controller_map[i].sources.clear();
        apply_sources_to_map(controller_map[i].name, controller_map_default_sources(i));
    }
    controller_maps_by_guid.clear();
}

// "1", "true", "yes", "on" / "0", "false", "no", "off"; anything else
// leaves the flag.
void read_bool(const std::string &value, bool &flag) {
    const std::string v = lower_copy(value);
    if (v == "1" || v == "true" || v == "yes" || v == "on") flag = true;
    else if (v == "0" || v == "false" || v == "no" || v == "off") flag = false;
}

// The value's leading decimal number (an optional sign, then digits),
// clamped to lo..hi; 0 when there is none. Any number of digits.
int32_t read_clamped(std::string_view v, int32_t lo, int32_t hi) {
    // "3277x" reads as 3277, and "-5" with a range of 0..32767 gives 0. Once n passes INT32_MAX
    // further digits are skipped, so it cannot overflow 64 bits.
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    int64_t n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; i++)
        if (n <= INT32_MAX) n = n * 10 + (v[i] - '0');  // past the range it only saturates
    if (negative) n = -n;
    return int32_t(n < lo ? lo : n > hi ? hi : n);
}

// One pass from top to bottom, so the order of sections counts: a device section copies the
// general map as it stands at that point, and a [mapping] section further down does not reach it.
void read_input_ini(std::string_view text) {
    // Only gathered during the pass and applied at the end, so the flag works wherever it stands
    // in the file.
    bool enabled = true;
    std::string section;
    ControllerMap *pad_map = nullptr;  // the map of the current [mapping.<guid>]
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        // Cuts at the first ";" or "#" anywhere in the line, so neither can be part of a value.
        raw = raw.substr(0, raw.find_first_of(";#"));
        const std::string line = trim_copy(raw);
        if (line.empty()) continue;

        // The length test keeps a lone "[" from passing as a header and making the length below
        // wrap.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = lower_copy(trim_copy(std::string_view(line).substr(1, line.size() - 2)));
            // Dropped at each header, and maps are added only at headers, so the pointer is not
            // used after a later insertion.
            pad_map = nullptr;
            constexpr std::string_view kPrefix = "mapping.";
            // The name was put in lower case above, to match SDL's GUID text. try_emplace leaves
            // an existing map alone, so a section opened twice goes on with its earlier changes.
            // "[mapping.]" without a GUID selects no map, and its lines are ignored.
            if (section.size() > kPrefix.size() && section.compare(0, kPrefix.size(), kPrefix) == 0)
                pad_map = &controller_maps_by_guid.try_emplace(section.substr(kPrefix.size()), controller_map)
                               .first->second;
            continue;
        }

        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = lower_copy(trim_copy(std::string_view(line).substr(0, eq)));
        const std::string value = trim_copy(std::string_view(line).substr(eq + 1));

        // Without a deadzone line controller_deadzone keeps its value, as reset_maps does not
        // touch it; a deadzone with no leading number gives 0.
        if (section == "controller") {
            if (key == "enabled") read_bool(value, enabled);
            else if (key == "deadzone") controller_deadzone = read_clamped(value, 0, 32767);
            // "device" names a pad the player once chose; the settings decide now.
            continue;
        }
        const int entry = controller_map_entry_index(key);
        if (entry < 0) continue;
        // The list replaces the sources the entry had, so defaults not named in it are gone.
        if (section == "mapping") controller_map[size_t(entry)].sources = parse_source_list(value);
        else if (pad_map) (*pad_map)[size_t(entry)].sources = parse_source_list(value);
    }

    // The entries stay and only their sources go. The device maps hold copies of their own, so
    // they must be emptied as well.
    if (!enabled) {
        for (PsxButtonMap &e : controller_map) e.sources.clear();
        for (auto &[guid, map] : controller_maps_by_guid)
            for (PsxButtonMap &e : map) e.sources.clear();
    }
}

}  // namespace

void load_input_config(const char *argv0) {
    // Comes first because all three outcomes below build on the defaults, and a missing or
    // unreadable file leaves them as the final maps.
    reset_maps();
    const std::string path = (exe_dir_from_argv(argv0) / "input.ini").string();
    std::string text, reason;
    switch (binding_file_read(path, text, reason)) {
    case BindingFileRead::Read: read_input_ini(text); break;
    // The new template is not read back, since the maps already hold the defaults it lists.
    case BindingFileRead::Missing:
        // When it cannot be created the built-in maps stand all the same.
        binding_file_write(path, template_text(), reason);
        break;
    case BindingFileRead::Unreadable:
        std::fprintf(stderr, "tolvane: %s: cannot read the controller mapping (%s); the built-in maps stand\n",
                     path.c_str(), reason.c_str());
        std::fflush(stderr);
        break;
    }
    // Runs whatever became of input.ini.
    psx_keybinds_init(argv0);
}
