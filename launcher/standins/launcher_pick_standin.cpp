// Stand-in for file picking until it exists: a request is dropped (its
// callback never called) and the built-in browser stays closed.
#include "launcher/launcher_pick.h"

BuiltinPickerState g_picker;

void ui_pick_file(LauncherModel *, const char *, std::vector<std::string>, const char *, PickCallback) {}
void open_builtin_picker(LauncherModel *, PickRequest) {}
void draw_builtin_rom_picker_contents(LauncherModel *, const LauncherTheme *, bool) {}
