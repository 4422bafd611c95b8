// The launcher's gamepad mapping store: for one console's pad (a layout
// naming its inputs and their default sources), the default mapping and up
// to 16 remembered gamepads, each with a display name, a dead zone and a
// mapping of its own, kept in input.ini beside the runtime's own sections.
//
// A mapping holds one source per input in the runtime's source grammar
// (input/controller_map.h), lower case, at most 47 characters; empty is
// unbound and is written as "none". In input.ini:
//
//   [gamepads]         <guid> = <display name>       (pads seen before)
//   [mapping]          <input> = <source>            (the default mapping)
//   [mapping.<guid>]   deadzone = percent 0..100; name_custom = 0 or 1;
//                      name = <display name> (read only); <input> = <source>
//
// The store reads only the first source of a list. A line is read as a
// 256-byte line buffer holds it (cut at a NUL and after 255 characters),
// without the blanks around it; a header is a line opening with "[", its
// section the text up to the first "]" (or the line's end). A section met
// again adds to what it held; a [gamepads] line without a name keeps the
// name read before it. Writing keeps every other line of the file as it
// stands (comments, [controller], unknown sections; blank lines drop out),
// told apart exactly as reading tells them, then puts [gamepads], [mapping]
// and one [mapping.<guid>] per pad after them, so that a file the store
// wrote reads back with the same pads, names, dead zones and mappings.
// Names and values that reach a line have their control characters (line
// breaks among them) turned into spaces and the blanks around them
// dropped, so a pad's name can never add lines or sections to the file.
// GUIDs are kept lower-cased; one with "=" or "]" inside, or opening with
// ";", "#" or "[", names no pad (it could not stand as a key and in a
// header alike).
//
// Every operation takes the layout and the file's path first (null means
// "input.ini" in the current folder, read again at every call), loads the
// store on first use and answers from memory; each edit rewrites the file at
// once through the whole-file writer, so a failed write leaves the file as
// it was while the memory keeps the edit. A missing file is created at the
// first load; one that exists but cannot be read is left alone, the store
// answers from its defaults and writes nothing until a later call reads it.
// A GUID argument must be non-empty; editing operations create the pad's
// profile when there is none (and do nothing when all 16 are taken). Inputs
// are numbered from 0 in the layout's order. Launcher main thread only.
#ifndef PSX_INPUT_PAD_BINDS_H
#define PSX_INPUT_PAD_BINDS_H

#include <cstddef>
#include <cstdint>

inline constexpr int VUI_PAD_MAX_STORES = 4;     // one per layout, for the life of the process
inline constexpr int VUI_PAD_MAX_PROFILES = 16;  // remembered pads per store
inline constexpr int VUI_PAD_MAX_INPUTS = 24;    // inputs of a layout that are used

// One console's pad, fixed for the life of the process.
struct PadBindsSpec {
    const char *const *key_names;        // count entries: the inputs' keys in the file
    const char *const *default_sources;  // count entries: their default sources
    int32_t count;                       // inputs (at most VUI_PAD_MAX_INPUTS are used)
    int32_t cardinal_count;              // d-pad directions, healed at load (below)
    int32_t default_deadzone;            // percent
    int32_t key_column_width;            // of the written key column; 0 or less: longest key, at least 11
    const char *seed_text;               // the head of a new file
    const char *const *legacy_probe;     // key prefixes, null-terminated; a file with no line
                                         // starting with one is rewritten whole at load; null: none
    int32_t cardinal_start;              // index of the first d-pad direction
};

struct PadBindsStore;

// Reloads the layout's store from the file. The store, or null when four other
// layouts hold every store ("[pad_binds] no free store for layout <address> —
// raise VUI_PAD_MAX_STORES" on standard error, at every call for that layout).
//
// Loading heals the d-pad directions of every mapping: a direction bound to
// another direction's default while that one holds its default gets its own
// default back (down = dpup while up is dpup becomes down = dpdown). The
// file is written at load when it is missing (the seed, then the sections),
// when healing changed a mapping, or when it has no line of the legacy
// probe (a file from before the stick directions gets all the keys).
PadBindsStore *vui_pad_binds_init(const PadBindsSpec *layout, const char *path);

// The input's source for display: the pad's own (guid may be empty), else
// the default mapping's, else the layout's default, else "(unbound)"; cut to
// cap bytes with its terminator.
void vui_pad_binds_label(const PadBindsSpec *layout, const char *path, const char *guid, int input, char *out,
                         size_t cap);

// Source kinds of vui_pad_binds_set.
enum PadBindsSourceKind : int { PAD_BINDS_BUTTON = 1, PAD_BINDS_AXIS = 2 };

// Binds the input of the pad's mapping: kind 1 an SDL gamepad button (SDL's
// name for it, "a" .. "dpright"), kind 2 an SDL gamepad axis in the
// direction's sign (SDL's name, or "axis", then "-" for a negative
// direction and "+" otherwise), any other kind unbinds it.
void vui_pad_binds_set(const PadBindsSpec *layout, const char *path, const char *guid, int input, int kind, int number,
                       int direction);
// The pad's mapping becomes the layout's defaults.
void vui_pad_binds_reset(const PadBindsSpec *layout, const char *path, const char *guid);
// Records a pad seen: a name that is neither blank nor "Gamepad" is stored,
// unless the player named the pad already; a dead zone of 0 or more
// (percent, capped at 100) is stored, a negative one keeps the pad's.
void vui_pad_binds_remember(const PadBindsSpec *layout, const char *path, const char *guid, const char *name,
                            int deadzone);
// Stores a name that is not blank, the name's custom flag and the dead zone
// (capped at 100; negative: the layout's default).
void vui_pad_binds_save_profile(const PadBindsSpec *layout, const char *path, const char *guid, const char *name,
                                int name_custom, int deadzone);
// A name that is not blank becomes the pad's, chosen by the player.
void vui_pad_binds_rename(const PadBindsSpec *layout, const char *path, const char *guid, const char *name);
// Forgets the pad (nothing is written when it is not known).
void vui_pad_binds_delete(const PadBindsSpec *layout, const char *path, const char *guid);

// The remembered pads, in the order of their slots.
int vui_pad_binds_known_count(const PadBindsSpec *layout, const char *path);
// Pad index's GUID and label: its name, or when that is empty or "Gamepad"
// "Controller …" with the GUID's last 8 characters ("Controller" for a GUID
// shorter than that). 1 when index names a pad, else 0. Cut to the capacities.
int vui_pad_binds_known_at(const PadBindsSpec *layout, const char *path, int index, char *guid_out, size_t guid_cap,
                           char *label_out, size_t label_cap);
// The pad's name; empty when it has none or is not known.
void vui_pad_binds_name(const PadBindsSpec *layout, const char *path, const char *guid, char *out, size_t cap);
// 1 when the player chose the pad's name; 0 also for a pad not known.
int vui_pad_binds_name_is_custom(const PadBindsSpec *layout, const char *path, const char *guid);
// The pad's dead zone (percent 0..100), or the layout's default for a pad not known.
int vui_pad_binds_deadzone(const PadBindsSpec *layout, const char *path, const char *guid);

// file_name in base_path's folder (up to its last "/"; file_name alone when
// it has none), cut to cap (the folder alone, cut, when it does not fit with
// the name); empty for an empty file_name.
void vui_pad_binds_sibling_path(const char *base_path, const char *file_name, char *out, size_t cap);

#endif
