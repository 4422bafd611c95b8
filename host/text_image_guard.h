// The text-image guard: the game's boot executable as the dirty-RAM
// tracker's reference copy of the game's text, so translated code runs
// only while RAM still holds the bytes it was translated from.
//
// The executable comes from the local file game.toml names, else from the
// disc: the file of that name, else the boot file that SYSTEM.CNF names
// after "cdrom:" (the marker in any case, the name's own case kept). Its
// 2,048-byte PS-X EXE header is dropped and the rest registered at the load
// address (physical), with one line on stdout:
//   "tolvane: text image guard armed (0x%08X..0x%08X, local EXE)" or
//   "tolvane: text image guard armed (0x%08X..0x%08X, disc NAME)"
// with the load address as given and the end of the registered bytes, or
//   "tolvane: WARNING: text image guard NOT armed (no local EXE, no disc
//    boot EXE) — native text dispatch will be conservative".
// At most 2,048 bytes plus the guest RAM size are read, whatever size a
// damaged or crafted file or directory entry claims: the tracker keeps no
// more than RAM holds. The reference stays allocated for the rest of the
// process. Nothing here fails the start-up. Main thread, after the RAM
// exists.
#ifndef PSX_HOST_TEXT_IMAGE_GUARD_H
#define PSX_HOST_TEXT_IMAGE_GUARD_H

#include <cstdint>
#include <string>

// exe_path: game.toml's [game] exe (may be empty); load_address its
// [game] load_address; disc_path the disc image booted (may be empty).
void arm_text_image_guard(const std::string &exe_path, uint32_t load_address, const std::string &disc_path);

#endif
