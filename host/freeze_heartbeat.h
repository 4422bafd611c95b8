/* Freeze dumps: a large diagnostic JSON file, "psx_freeze_dump_<backend>_
 * <epoch seconds>_<sequence>.json" in the current directory, written when
 * the run ends fatally (a crash signal or psx_fatal_halt). It holds the
 * cycle core's, the serial port's and the debug rings' state at that moment,
 * the CPU registers, the scratchpad and the same memory peeks as the
 * last-run report, so a hang or crash can be studied afterwards.
 *
 * The fatal dump is written once per process. It can be reached from a
 * signal handler on any thread: an atomically exchanged in-progress flag
 * keeps two dumps from ever writing at once (the second is dropped). It
 * allocates nothing of its own: the stream's 64 KiB buffer, the line buffer
 * and the path are static, every value is formatted on the stack.
 *
 * The file is created exclusively and never through a symbolic link: a name
 * that already exists counts as a file that cannot be opened, which skips
 * the dump. A stream error or a failed close removes the partial file. */
#ifndef PSX_HOST_FREEZE_HEARTBEAT_H
#define PSX_HOST_FREEZE_HEARTBEAT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Wedge kinds, as the dumps and the dump policy name them. */
enum {
    FREEZE_WEDGE_HEALTHY = 0,
    FREEZE_WEDGE_HARD_FREEZE = 1,
    FREEZE_WEDGE_REENTRY_STORM = 2,
    FREEZE_WEDGE_SLOW_FRAMES = 3,
    FREEZE_WEDGE_FATAL = 4,
    FREEZE_WEDGE_SPIN_FREEZE = 5
};

/* The backend name written into the dump and its file name ("psx-runtime"
 * until set): null and empty names are ignored, longer ones are cut to 31
 * characters. */
void freeze_heartbeat_start(const char *backend);

/* Pauses (non-zero) or resumes wedge classification around modal views;
 * answers paused != 0. */
int freeze_heartbeat_set_paused(int paused);

/* Writes the fatal dump, once per process; the reason is not part of it. */
void freeze_heartbeat_fatal_dump(const char *reason);

/* "psx_freeze_dump_%s_%lld_%u.json" into buffer: 1 when the text fit, 0
 * when it did not or the buffer, its size or the backend is missing. */
int freeze_dump_format_path(char *buffer, size_t size, const char *backend, int64_t epoch, uint32_t sequence);

#ifdef __cplusplus
}
#endif

#endif
