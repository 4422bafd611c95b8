// The start-up's BIOS choice: which BIOS image this run boots, with the
// matching backend made the active one before the memory map loads the
// image and the dispatcher runs its translated code.
//
// The image is the one the player named, else the one remembered in
// "bios.cfg" beside the executable, else the OpenBIOS image kept beside the
// program when the game allows it (s_openbios_allowed). An image is
// accepted only when a registered backend was made from exactly that image,
// or, for a known retail image that is not compiled in, when a backend
// module can be built for it here; the backend is activated only once it is
// found or built, so a refusal leaves the active backend as it was.
//
// Problems the player must act on are logged as "title: text" on standard
// error and, unless the run is headless, shown in a modal box
// (launcher_warning, launcher_information). Main thread, after the
// launcher and before the memory map.
#ifndef PSX_CDROM_BIOS_CHOICE_H
#define PSX_CDROM_BIOS_CHOICE_H

#include <filesystem>
#include <string>

// The BIOS image to boot, its backend active; empty when there is none
// (the player has been told why). bios is the path given for this run
// (command line, settings or the launcher), ignored unless bios_given.
// Records the executable's folder in s_bios_exe_dir first.
std::filesystem::path resolve_bios_for_runtime(const std::string &bios, const char *argv0, bool bios_given);

// True when the image is accepted and its backend was activated; false
// after telling the player why ("BIOS Mismatch", "BIOS Not Prepared").
bool validate_bios_for_launch(const std::filesystem::path &path);

#endif
