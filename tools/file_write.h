// Whole-file writes for the host tools: a file either gets all its bytes or
// keeps what it held before.
#pragma once

#include <cstddef>
#include <string>

// Writes size bytes to path under the temporary name path + ".tmp", then
// renames that into place; every write, the close and the rename are
// checked, and on failure the temporary file is removed. A symbolic link is
// followed (the file it names is replaced, the link stays). A path naming
// something other than a regular file (a device, a pipe) is written in place.
// On failure answers false with error set to the system's reason ("No space
// left on device"); the caller names the file.
bool file_write_all(const std::string &path, const void *data, size_t size, std::string &error);
