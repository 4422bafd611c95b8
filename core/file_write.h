/* Whole-file writes: the player's files (memory cards, settings, bindings,
 * remembered paths, launcher stores) and the tools' outputs either get all
 * their new bytes or keep what they held before.
 *
 * The bytes go to a temporary file in the same directory (the path with
 * ".tmp" appended), which is closed and then renamed over the file; every
 * step is checked, and on failure the temporary file is removed and the old
 * file is left as it was. A symbolic link is followed (the file it names is
 * replaced, the link stays); the replacement keeps the old file's mode. A
 * path naming something other than a regular file (a device, a pipe) is
 * written in place. Safe from any thread (one writer per path). All C
 * linkage. */
#ifndef PSX_CORE_FILE_WRITE_H
#define PSX_CORE_FILE_WRITE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of file_write_all. */
#define FILE_WRITE_SYNC 0x1u /* the data reaches the disk before the rename */

/* 1 when the file holds the bytes; 0 with the system's reason ("No space
 * left on device") in reason (cut to reason_size, which may be 0); the
 * caller names the file. */
int file_write_all(const char *path, const void *data, size_t size, unsigned flags, char *reason,
                   size_t reason_size);

/* The steps of a write, for the test seam. */
typedef enum FileWriteStep {
    FILE_WRITE_STEP_NONE = 0,
    FILE_WRITE_STEP_CREATE, /* the temporary file is created (opened, for a device) */
    FILE_WRITE_STEP_WRITE,  /* the bytes are written */
    FILE_WRITE_STEP_SYNC,   /* they are flushed to the disk (FILE_WRITE_SYNC only) */
    FILE_WRITE_STEP_CLOSE,  /* the file is closed */
    FILE_WRITE_STEP_RENAME  /* the temporary file replaces the file */
} FileWriteStep;

/* file_write_all that also names the step that failed (may be null):
 * FILE_WRITE_STEP_NONE on success and for a path or data refused before
 * any step, else the step where the write stopped. For callers whose
 * messages tell a write that never happened from one that could not be
 * put in place. */
int file_write_all_report(const char *path, const void *data, size_t size, unsigned flags, char *reason,
                          size_t reason_size, FileWriteStep *failed_step);

/* Test seam: the next write that reaches the step fails there with the
 * error number (as the system would report it), once; FILE_WRITE_STEP_NONE
 * withdraws a failure not yet taken. For tests of the writers' failure
 * handling: a full disk or a lost rename cannot be had on demand. */
void file_write_inject_failure(FileWriteStep step, int error);

#ifdef __cplusplus
}
#endif

#endif
