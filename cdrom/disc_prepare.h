// The launcher's disc conversion job: a raw dump of 2,448-byte sectors
// (2,352 bytes of sector, then 96 of subchannel) made into a mountable
// MODE2/2352 track file and cue sheet by our conversion script
// "tools/prepare_disc.py", run with Python as a child process with an
// argument vector (never through a shell).
//
// The script is looked for only from the executable's folder up to the
// project root (the folder that game.toml's relative paths resolve
// against: the first of the executable's folder and its seven nearest
// ancestors holding ".git", ".gitignore" or "CMakeLists.txt"), or only in
// the executable's folder when none of them does, so a script left in a
// shared folder above (the temporary folder, a parent of home folders) is
// never run. The outputs go to "quib" beside the script's "tools" folder.
// Runs on the launcher's job thread; reads g_lnch_argv0.
#ifndef PSX_CDROM_DISC_PREPARE_H
#define PSX_CDROM_DISC_PREPARE_H

#include <cstddef>
#include <filesystem>

// The base name of the two files the script writes (".bin" and ".cue"),
// the same in tools/prepare_disc.py.
inline constexpr const char *kPreparedDiscBaseName = "Brimwald - Gate of Ostermere";

// The folder holding "tools/prepare_disc.py" (a regular file) within the
// bounds above, for the executable named by argv0; empty when none does.
// The start-up offers the conversion only when this finds one.
std::filesystem::path prepare_disc_script_root(const char *argv0);

// Converts the dump at source; 1 with the mount path of the converted
// image (its cue sheet, normalised for launch) in out_path, else 0 with the
// reason in error (which may be null). Only files written by this run
// count as its output. Fails at once, writing nothing, for an empty source
// or no out_path.
int ae_prepare_disc(const char *source, char *out_path, size_t out_size, char *error, size_t error_size);

#endif
