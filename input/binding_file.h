// Reading and writing the binding files beside the executable (input.ini,
// keybinds.ini). A file is read whole, telling a missing file (which its
// reader replaces with its defaults) from one that exists but cannot be
// read at this moment (which is left alone: it still holds the player's
// bindings). Writes go through the whole-file writer (core/file_write.h):
// a failed write leaves no file, or the old one as it was. Main thread only.
#ifndef PSX_INPUT_BINDING_FILE_H
#define PSX_INPUT_BINDING_FILE_H

#include <string>

enum class BindingFileRead {
    Read,       // text holds the file
    Missing,    // there is no such file
    Unreadable  // it exists (or may), but opening or reading it failed; reason says why
};

BindingFileRead binding_file_read(const std::string &path, std::string &text, std::string &reason);

// 1 when the file holds text; 0 with the system's reason.
int binding_file_write(const std::string &path, const std::string &text, std::string &reason);

// Test seam: the next binding file that opens fails to read with the error
// number, once (0 withdraws it); a read error of a file that exists cannot
// be had on demand, and permissions do not stop root.
void binding_file_inject_read_failure(int error);

#endif
