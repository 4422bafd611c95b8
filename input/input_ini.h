// input.ini, beside the executable: whether gamepads map at all, the axis
// dead zone, and the controller maps (input/controller_map.h).
//
//   [controller]       enabled = boolean; device = number (not used);
//                      deadzone = number, clamped to 0..32767
//   [mapping]          <entry> = source list: the default map
//   [mapping.<guid>]   <entry> = source list: that gamepad's map, a copy of
//                      the default map as it stands where the header is met
//
// Everything from the first ";" or "#" of a line is a comment; section
// names and keys are compared lower-cased; lines of any other shape,
// unknown sections and unknown keys are skipped. With enabled off every
// map is left without sources (the keyboard still reaches the pad).
#ifndef PSX_INPUT_INPUT_INI_H
#define PSX_INPUT_INPUT_INI_H

// Start-up, once SDL's gamepad subsystem is up: the maps are reset to the
// built-in ones and read from input.ini in the executable's folder (a
// missing file is created with the commented template; one that cannot be
// read leaves the built-in maps and is left as it is), then the keyboard
// bindings are read (psx_keybinds_init with the same argv0).
void load_input_config(const char *argv0);

#endif
