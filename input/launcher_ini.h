// One key of one section of a small INI file set in place, for config.ini
// and the launcher's other INI stores. Lines end in LF (a CR before it is
// dropped); a line opening, after spaces and tabs, with "[" is a section
// header named by the text up to the first "]"; section and key names
// compare without regard to case. Launcher main thread only; C linkage.
#ifndef PSX_INPUT_LAUNCHER_INI_H
#define PSX_INPUT_LAUNCHER_INI_H

#include <cstddef>

extern "C" {

// Writes "<key> = <value>" (null value: empty; at most 767 characters)
// into the first section called section (header "[<section>]", at most 95
// characters): over the section's first active line of that key, else
// over its first commented-out one ("# key = ..."), else after its last
// line holding more than blanks (else after the header). Without such a
// section, an empty line (when the file's last line is not empty), the
// header and the line go at the end. Section, key and value have their
// control characters made spaces, so none adds lines. Every other line
// comes back as it was read, without its CR. The file is rewritten whole
// through the whole-file writer (a failed write leaves it as it was); a
// file that exists but cannot be read is not written. Null path, section
// or key: nothing. No error is reported.
void launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value);

// The whole file as a NUL-terminated text the caller frees with free(),
// its length in *length (may be null); null, length 0, when the file cannot
// be read.
char *launcher_ini_read_whole(const char *path, size_t *length);

}  // extern "C"

#endif
