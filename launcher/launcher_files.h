/* The launcher's small file utilities: a bounded text copy, a file copy
 * in 8 KiB blocks, a whole-file reader, a first-line reader for the
 * one-line sidecar files, the sidecar writer, the lower-case file-name
 * stem that matches discs, and the running executable's directory.
 * Results are 1 for success and 0 for failure. */
#ifndef PSX_LAUNCHER_LAUNCHER_FILES_H
#define PSX_LAUNCHER_LAUNCHER_FILES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* src (null: empty) into dst, cut to capacity - 1 bytes and always
 * terminated; nothing for a null dst or capacity 0. */
void launcher_files_copy_text(char *dst, size_t capacity, const char *src);

/* The file at src copied to dst in 8 KiB blocks, through dst.tmp renamed
 * into place (dst keeps what it held when the copy fails). */
int launcher_files_copy(const char *src, const char *dst);

/* The whole file in a block the caller frees with free() (a NUL byte
 * follows the data); 0 for an unreadable file. An empty file gives a
 * block of size 0. */
int launcher_files_read_all(const char *path, unsigned char **data, size_t *size);

/* The file's first line without its trailing CR and LF, cut to the
 * buffer; 0 when the file does not open. */
int launcher_files_read_first_line(const char *path, char *out, size_t capacity);

/* The text and a newline written as dir/name (dir null or empty: name as
 * given) through the shared writer; an empty or null text removes the
 * file instead (a file already absent counts as done). */
int launcher_files_write_sidecar(const char *dir, const char *name, const char *text);

/* The file-name part of path without folders ("/" or "\\") and extension,
 * in ASCII lower case, at most 127 characters (and capacity - 1). */
void launcher_files_stem_lower(const char *path, char *out, size_t capacity);

/* The part of path after its last "/" or "\\", or the whole path. */
const char *launcher_files_name_part(const char *path);

/* Whether path names a file that opens for reading. */
int launcher_files_opens(const char *path);

/* The running executable's directory; 0 (and an empty text) when it
 * cannot be told. */
int launcher_files_exe_dir(char *out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
