/* The built-in file browser's parts below its drawing: the listing of the
 * shown folder and the main button's checks. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_PICK_BROWSER_H
#define PSX_LAUNCHER_LAUNCHER_PICK_BROWSER_H

#include <string>
#include <vector>

#include "launcher/launcher_pick.h"

/* One row of the listing: the folder joined with the entry's name, and
 * whether it is a folder (links followed). */
struct PickerEntry {
    std::string path;
    bool is_dir = false;
};

/* The shown folder's rows (folders first, then by name with A-Z folded;
 * files kept by the patterns, none in Folder mode; broken links left
 * out). A folder that cannot be opened lists nothing and sets "Unable to
 * open this folder." unless a message stands; one without read
 * permission lists nothing. */
std::vector<PickerEntry> builtin_picker_list(void);

/* The main button's checks: true with the path to finish with, else
 * false with the message set (a save onto an existing file arms the
 * overwrite first). */
bool builtin_picker_check(std::string *chosen);

/* The folder and file checks the browser makes (links followed). */
bool builtin_picker_is_dir(const char *path);
bool builtin_picker_is_file(const char *path);

#endif
