// The launcher's gamepad mapping store over input.ini.
#include "input/pad_binds.h"

#include <SDL3/SDL_gamepad.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/startup_strings.h"
#include "input/bind_lines.h"
#include "input/binding_file.h"

namespace {

constexpr size_t kGuidMax = 39;     // characters of a GUID text
constexpr size_t kNameMax = 63;     // of a display name
constexpr size_t kSourceMax = 47;   // of a mapping text
constexpr size_t kKeyMax = 31;      // of a mapping key
constexpr size_t kSectionMax = 95;  // of a section name

// One source per input; empty is unbound.
using Mapping = std::array<std::string, VUI_PAD_MAX_INPUTS>;

struct PadProfile {
    std::string guid;
    std::string name;
    bool name_custom = false;  // the player chose the name
    int32_t deadzone = 0;      // percent 0..100
    Mapping mapping;
    bool used = false;
};

}  // namespace

struct PadBindsStore {
    const PadBindsSpec *layout = nullptr;
    Mapping defaults;  // the file's [mapping]
    std::array<PadProfile, VUI_PAD_MAX_PROFILES> profiles;
    bool loaded = false;           // memory holds the file (or its defaults, for a missing one)
    bool unreadable_told = false;  // the file's read failure is on standard error already
    std::string path;              // whole: a shortened path would name another file
};

namespace {

PadBindsStore s_stores[VUI_PAD_MAX_STORES];

int input_count(const PadBindsSpec &layout) { return std::clamp(layout.count, 0, VUI_PAD_MAX_INPUTS); }

int clamp_percent(int64_t v) { return int(std::clamp<int64_t>(v, 0, 100)); }

bool has_text(const char *s) { return s && *s; }

// text on one line, without the blanks around it, cut to cap characters:
// as a line of the file gives it back (the reader trims every line).
std::string line_text(std::string_view text, size_t cap) {
    return trim_copy(trim_copy(bind_line_text(text, text.size())).substr(0, cap));
}

// A GUID as the store keeps it: lower case, at most 39 characters, on one
// line. Empty (no pad) for one that cannot stand both as a [gamepads] key and
// in a section header: with "=" or "]" inside, or opening with ";", "#" or
// "[", where a line would start a comment or a section. SDL's GUIDs are hex
// digits.
std::string guid_key(std::string_view guid) {
    const std::string key = lower_copy(line_text(guid, kGuidMax));
    if (key.find_first_of("=]") != std::string::npos || key.find_first_of(";#[") == 0) return {};
    return key;
}

// A display name as the store keeps it.
std::string name_text(std::string_view name) { return line_text(name, kNameMax); }

// The leading decimal number of text (an optional sign, then digits),
// saturating far outside any range asked of it; 0 when there is none.
int64_t leading_number(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
        if (n < INT64_C(1) << 40) n = n * 10 + (text[i] - '0');
    return negative ? -n : n;
}

void copy_out(char *out, size_t cap, std::string_view text) {
    if (!out || cap == 0) return;
    const size_t n = std::min(text.size(), cap - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void seed_defaults_into(const PadBindsSpec &layout, Mapping &m) {
    m = {};
    for (int i = 0; i < input_count(layout); i++)
        if (layout.default_sources && layout.default_sources[i])
            m[size_t(i)] = bind_line_text(lower_copy(layout.default_sources[i]), kSourceMax);
}

std::string layout_default(const PadBindsSpec &layout, int i) {
    return layout.default_sources && layout.default_sources[i] ? lower_copy(layout.default_sources[i]) : std::string();
}

int key_index(const PadBindsSpec &layout, std::string_view key) {
    for (int i = 0; i < input_count(layout); i++)
        if (layout.key_names && layout.key_names[i] && key == layout.key_names[i]) return i;
    return -1;
}

// "<input> = <source list>": only the first source of the list is kept;
// "none" and "disabled" unbind.
void parse_mapping_line(const PadBindsSpec &layout, std::string_view key, std::string_view value, Mapping &m) {
    const int i = key_index(layout, lower_copy(std::string(key.substr(0, kKeyMax))));
    if (i < 0) return;
    const std::string v = bind_line_text(value, kSourceMax);
    std::string source = lower_copy(trim_copy(std::string_view(v).substr(0, v.find(','))));
    if (source == "none" || source == "disabled") source.clear();
    m[size_t(i)] = source;
}

PadProfile *find_profile(PadBindsStore &store, std::string_view guid) {
    for (PadProfile &p : store.profiles)
        if (p.used && p.guid == guid) return &p;
    return nullptr;
}

// A d-pad direction holding another direction's default, while that one
// holds its own, gets its own default back: two directions on one button
// come from an old capture, never from the player. Passes repeat until
// nothing changes, since a direction healed late in a pass can make an
// earlier one a duplicate (each change sets a default, which then stays).
bool heal_cardinals(const PadBindsSpec &layout, Mapping &m) {
    const int first = std::max(layout.cardinal_start, 0);
    const int last = int(std::min<int64_t>(int64_t(first) + layout.cardinal_count, input_count(layout)));
    bool changed = false;
    for (bool pass_changed = true; pass_changed;) {
        pass_changed = false;
        for (int i = first; i < last; i++) {
            const std::string own = layout_default(layout, i);
            if (m[size_t(i)].empty() || m[size_t(i)] == own) continue;
            for (int j = first; j < last; j++) {
                const std::string other = layout_default(layout, j);
                if (j != i && m[size_t(i)] == other && m[size_t(j)] == other) {
                    m[size_t(i)] = own;
                    pass_changed = changed = true;
                    break;
                }
            }
        }
    }
    return changed;
}

// A new pad: the layout's defaults with the file's default mapping over them,
// healed as a load heals it (a direction the default mapping leaves unbound
// takes the layout's default, which another direction may hold).
PadProfile *alloc_map(PadBindsStore &store, const std::string &guid) {
    for (PadProfile &p : store.profiles) {
        if (p.used) continue;
        p = PadProfile{};
        p.used = true;
        p.guid = guid;
        p.deadzone = store.layout->default_deadzone;
        seed_defaults_into(*store.layout, p.mapping);
        for (size_t i = 0; i < p.mapping.size(); i++)
            if (!store.defaults[i].empty()) p.mapping[i] = store.defaults[i];
        heal_cardinals(*store.layout, p.mapping);
        return &p;
    }
    return nullptr;
}

PadProfile *find_or_alloc(PadBindsStore &store, std::string_view guid) {
    const std::string key = guid_key(guid);
    if (key.empty()) return nullptr;
    PadProfile *p = find_profile(store, key);
    return p ? p : alloc_map(store, key);
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string_view skip_blanks(std::string_view s) {
    const size_t i = s.find_first_not_of(" \t");
    return i == std::string_view::npos ? std::string_view() : s.substr(i);
}

// A line as the reader takes it: cut at its first NUL and to BIND_LINE_MAX
// characters, as a 256-byte line buffer reads it (the tail of a longer line
// is dropped: the runtime reads the line as one, never as two), without
// the blanks around it.
std::string line_seen(std::string_view raw) {
    return trim_copy(raw.substr(0, raw.find('\0')).substr(0, BIND_LINE_MAX));
}

// The section a header line (one that starts with "[") opens: the text up to
// its first "]" or its end, at most 95 characters, lower-cased.
std::string header_section(std::string_view line) {
    return lower_copy(std::string(line.substr(1, std::min(line.find(']', 1) - 1, kSectionMax))));
}

// [mapping], [mapping.<anything>] or [gamepads]: the store's own sections,
// which it writes from memory.
bool own_section(std::string_view section) {
    return section == "mapping" || starts_with(section, "mapping.") || section == "gamepads";
}

// Reads the file's sections into the store, which holds the layout's defaults
// and no pads. Whether a line starts with one of the legacy probe's prefixes.
bool load_ini(PadBindsStore &store, std::string_view text) {
    const PadBindsSpec &layout = *store.layout;
    bool probe_seen = false;
    std::string section;
    PadProfile *pad = nullptr;  // of the current [mapping.<guid>]
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        if (layout.legacy_probe)
            for (const char *const *p = layout.legacy_probe; *p; p++) probe_seen |= starts_with(skip_blanks(raw), *p);

        const std::string line = line_seen(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;

        if (line[0] == '[') {
            section = header_section(line);
            pad = nullptr;
            constexpr std::string_view kPadSection = "mapping.";
            if (section.size() > kPadSection.size() && starts_with(section, kPadSection))
                pad = find_or_alloc(store, std::string_view(section).substr(kPadSection.size()));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string_view key = std::string_view(line).substr(0, eq);
        key = key.substr(0, key.find_last_not_of(" \t") + 1);
        const std::string_view value = skip_blanks(std::string_view(line).substr(eq + 1));

        if (section == "mapping") {
            parse_mapping_line(layout, key, value, store.defaults);
        } else if (starts_with(section, "mapping.")) {
            if (!pad) continue;  // all 16 taken
            const std::string k = lower_copy(std::string(key));
            if (k == "deadzone") pad->deadzone = clamp_percent(leading_number(value));
            else if (k == "name_custom") pad->name_custom = leading_number(value) != 0;
            else if (k == "name") {
                if (pad->name.empty()) pad->name = name_text(value);
            } else {
                parse_mapping_line(layout, key, value, pad->mapping);
            }
        } else if (section == "gamepads") {
            // A repeated GUID with no name keeps the name read before it.
            PadProfile *p = find_or_alloc(store, key);
            const std::string name = name_text(value);
            if (p && !name.empty()) p->name = name;
        }
    }
    return probe_seen;
}

void key_line(std::string &text, int width, std::string_view key, std::string_view value) {
    text.append(key);
    if (int(key.size()) < width) text.append(size_t(width) - key.size(), ' ');
    text.append(" = ").append(value).append("\n");
}

void mapping_lines(std::string &text, const PadBindsSpec &layout, int width, const Mapping &m) {
    for (int i = 0; i < input_count(layout); i++)
        key_line(text, width, layout.key_names[i], m[size_t(i)].empty() ? "none" : m[size_t(i)]);
}

// Every line of the file that is not blank and not in a section of the
// store's own (the seed, for a file with none), then the store's sections.
// Lines are told apart as load_ini reads them, so that no line it read into
// the store stays beside the sections written from the store.
void write_ini(PadBindsStore &store) {
    if (!store.loaded) return;  // the file holds bindings this store has not read
    const PadBindsSpec &layout = *store.layout;
    int width = layout.key_column_width;
    if (width <= 0) {
        width = 11;
        for (int i = 0; i < input_count(layout); i++) width = std::max(width, int(std::strlen(layout.key_names[i])));
    }

    std::string old, reason;
    if (binding_file_read(store.path, old, reason) == BindingFileRead::Unreadable) return;
    std::string text;
    bool skipping = false;
    for (std::string_view rest = old; !rest.empty();) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (trim_copy(line).empty()) continue;
        const std::string seen = line_seen(line);
        if (!seen.empty() && seen[0] == '[') skipping = own_section(header_section(seen));
        if (!skipping) text.append(line).append("\n");
    }
    if (text.empty() && layout.seed_text) text = layout.seed_text;

    bool named = false;
    for (const PadProfile &p : store.profiles) named |= p.used && !p.name.empty();
    if (named) {
        text += "[gamepads]\n";
        for (const PadProfile &p : store.profiles)
            if (p.used && !p.name.empty()) text.append(p.guid).append(" = ").append(p.name).append("\n");
        text += "\n";
    }
    text += "[mapping]\n";
    mapping_lines(text, layout, width, store.defaults);
    text += "\n";
    for (const PadProfile &p : store.profiles) {
        if (!p.used) continue;
        text.append("[mapping.").append(p.guid).append("]\n");
        key_line(text, width, "deadzone", std::to_string(clamp_percent(p.deadzone)));
        key_line(text, width, "name_custom", p.name_custom ? "1" : "0");
        mapping_lines(text, layout, width, p.mapping);
        text += "\n";
    }
    binding_file_write(store.path, text, reason);  // on failure the file stays as it was
}

void load(PadBindsStore &store) {
    const PadBindsSpec &layout = *store.layout;
    seed_defaults_into(layout, store.defaults);
    for (PadProfile &p : store.profiles) p = PadProfile{};
    store.loaded = false;

    std::string text, reason;
    const BindingFileRead read = binding_file_read(store.path, text, reason);
    if (read == BindingFileRead::Unreadable) {
        // It may hold the player's pads: keep it, answer from the defaults,
        // and try again at the next call.
        if (!store.unreadable_told)
            std::fprintf(stderr, "[pad_binds] cannot read %s (%s); using the default mapping\n", store.path.c_str(),
                         reason.c_str());
        store.unreadable_told = true;
        return;
    }
    store.unreadable_told = false;
    const bool probe_seen = read == BindingFileRead::Read && load_ini(store, text);

    bool healed = heal_cardinals(layout, store.defaults);
    for (PadProfile &p : store.profiles)
        if (p.used) healed |= heal_cardinals(layout, p.mapping);
    store.loaded = true;
    if (read == BindingFileRead::Missing || healed || (layout.legacy_probe && !probe_seen)) write_ini(store);
}

PadBindsStore *ensure_init(const PadBindsSpec *layout, const char *path, bool force) {
    if (!layout) return nullptr;
    PadBindsStore *store = nullptr;
    for (PadBindsStore &s : s_stores)
        if (s.layout == layout) store = &s;
    if (!store) {
        for (PadBindsStore &s : s_stores)
            if (!s.layout) {
                store = &s;
                break;
            }
        if (!store) {
            std::fprintf(stderr, "[pad_binds] no free store for layout %p \xE2\x80\x94 raise VUI_PAD_MAX_STORES\n",
                         static_cast<const void *>(layout));
            return nullptr;
        }
        *store = PadBindsStore{};
        store->layout = layout;
    }
    const bool named = has_text(path);
    if (!force && named && store->loaded && store->path == path) return store;
    store->path = named ? path : "input.ini";
    load(*store);
    return store;
}

// The pad's profile for an edit, created when it is new; null without a
// GUID, a store or a free slot.
PadProfile *edit_profile(const PadBindsSpec *layout, const char *path, const char *guid, PadBindsStore *&store) {
    store = has_text(guid) ? ensure_init(layout, path, false) : nullptr;
    return store ? find_or_alloc(*store, guid) : nullptr;
}

const PadProfile *known_profile(const PadBindsSpec *layout, const char *path, const char *guid) {
    PadBindsStore *store = has_text(guid) ? ensure_init(layout, path, false) : nullptr;
    return store ? find_profile(*store, guid_key(guid)) : nullptr;
}

}  // namespace

PadBindsStore *vui_pad_binds_init(const PadBindsSpec *layout, const char *path) {
    return ensure_init(layout, path, true);
}

void vui_pad_binds_label(const PadBindsSpec *layout, const char *path, const char *guid, int input, char *out,
                         size_t cap) {
    PadBindsStore *store = ensure_init(layout, path, false);
    std::string label;
    if (store && input >= 0 && input < input_count(*layout)) {
        const PadProfile *p = has_text(guid) ? find_profile(*store, guid_key(guid)) : nullptr;
        if (p && !p->mapping[size_t(input)].empty()) label = p->mapping[size_t(input)];
        else if (!store->defaults[size_t(input)].empty()) label = store->defaults[size_t(input)];
        else label = layout_default(*layout, input);
    }
    copy_out(out, cap, label.empty() ? "(unbound)" : label);
}

void vui_pad_binds_set(const PadBindsSpec *layout, const char *path, const char *guid, int input, int kind, int number,
                       int direction) {
    PadBindsStore *store;
    if (!layout || input < 0 || input >= input_count(*layout)) return;
    PadProfile *p = edit_profile(layout, path, guid, store);
    if (!p) return;
    std::string source;
    // SDL names no button or axis outside its own numbering.
    if (kind == PAD_BINDS_BUTTON) {
        const char *name =
            number >= 0 && number < SDL_GAMEPAD_BUTTON_COUNT ? SDL_GetGamepadStringForButton(SDL_GamepadButton(number))
                                                             : nullptr;
        if (name) source = name;
    } else if (kind == PAD_BINDS_AXIS) {
        const char *name =
            number >= 0 && number < SDL_GAMEPAD_AXIS_COUNT ? SDL_GetGamepadStringForAxis(SDL_GamepadAxis(number))
                                                           : nullptr;
        source = name && *name ? name : "axis";
        source += direction < 0 ? "-" : "+";
    }
    p->mapping[size_t(input)] = bind_line_text(lower_copy(source), kSourceMax);
    write_ini(*store);
}

void vui_pad_binds_reset(const PadBindsSpec *layout, const char *path, const char *guid) {
    PadBindsStore *store;
    PadProfile *p = edit_profile(layout, path, guid, store);
    if (!p) return;
    seed_defaults_into(*layout, p->mapping);
    write_ini(*store);
}

void vui_pad_binds_remember(const PadBindsSpec *layout, const char *path, const char *guid, const char *name,
                            int deadzone) {
    PadBindsStore *store;
    PadProfile *p = edit_profile(layout, path, guid, store);
    if (!p) return;
    // "Gamepad" is what SDL calls a pad whose descriptor names none.
    const std::string seen = name_text(name ? name : "");
    if (!seen.empty() && seen != "Gamepad" && (!p->name_custom || p->name.empty())) p->name = seen;
    if (deadzone >= 0) p->deadzone = std::min(deadzone, 100);
    write_ini(*store);
}

void vui_pad_binds_save_profile(const PadBindsSpec *layout, const char *path, const char *guid, const char *name,
                                int name_custom, int deadzone) {
    PadBindsStore *store;
    PadProfile *p = edit_profile(layout, path, guid, store);
    if (!p) return;
    const std::string given = name_text(name ? name : "");
    if (!given.empty()) p->name = given;
    p->name_custom = name_custom != 0;
    p->deadzone = deadzone >= 0 ? std::min(deadzone, 100) : clamp_percent(layout->default_deadzone);
    write_ini(*store);
}

void vui_pad_binds_rename(const PadBindsSpec *layout, const char *path, const char *guid, const char *name) {
    const std::string given = name_text(name ? name : "");
    if (given.empty()) return;
    PadBindsStore *store;
    PadProfile *p = edit_profile(layout, path, guid, store);
    if (!p) return;
    p->name = given;
    p->name_custom = true;
    write_ini(*store);
}

void vui_pad_binds_delete(const PadBindsSpec *layout, const char *path, const char *guid) {
    PadBindsStore *store = has_text(guid) ? ensure_init(layout, path, false) : nullptr;
    PadProfile *p = store ? find_profile(*store, guid_key(guid)) : nullptr;
    if (!p) return;
    *p = PadProfile{};
    write_ini(*store);
}

int vui_pad_binds_known_count(const PadBindsSpec *layout, const char *path) {
    PadBindsStore *store = ensure_init(layout, path, false);
    if (!store) return 0;
    return int(std::count_if(store->profiles.begin(), store->profiles.end(), [](const PadProfile &p) { return p.used; }));
}

int vui_pad_binds_known_at(const PadBindsSpec *layout, const char *path, int index, char *guid_out, size_t guid_cap,
                           char *label_out, size_t label_cap) {
    PadBindsStore *store = ensure_init(layout, path, false);
    if (!store || index < 0) return 0;
    for (const PadProfile &p : store->profiles) {
        if (!p.used || index-- > 0) continue;
        copy_out(guid_out, guid_cap, p.guid);
        std::string label = p.name;
        if (label.empty() || label == "Gamepad")
            label = p.guid.size() >= 8 ? "Controller \xE2\x80\xA6" + p.guid.substr(p.guid.size() - 8) : "Controller";
        copy_out(label_out, label_cap, label);
        return 1;
    }
    return 0;
}

void vui_pad_binds_name(const PadBindsSpec *layout, const char *path, const char *guid, char *out, size_t cap) {
    const PadProfile *p = known_profile(layout, path, guid);
    copy_out(out, cap, p ? p->name : std::string());
}

int vui_pad_binds_name_is_custom(const PadBindsSpec *layout, const char *path, const char *guid) {
    const PadProfile *p = known_profile(layout, path, guid);
    return p && p->name_custom ? 1 : 0;
}

int vui_pad_binds_deadzone(const PadBindsSpec *layout, const char *path, const char *guid) {
    const PadProfile *p = known_profile(layout, path, guid);
    if (p) return clamp_percent(p->deadzone);
    return layout ? layout->default_deadzone : 0;
}

void vui_pad_binds_sibling_path(const char *base_path, const char *file_name, char *out, size_t cap) {
    if (!out || cap == 0) return;
    const std::string_view base = base_path ? base_path : "";
    const std::string_view name = file_name ? file_name : "";
    if (name.empty()) {
        out[0] = '\0';
        return;
    }
    const size_t slash = base.rfind('/');
    if (slash == std::string_view::npos) {
        copy_out(out, cap, name);
        return;
    }
    const std::string_view dir = base.substr(0, slash + 1);
    if (dir.size() >= cap) copy_out(out, cap, dir);
    else copy_out(out, cap, std::string(dir).append(name));
}
