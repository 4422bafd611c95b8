/* A blank memory card for the launcher's "new card" action: a freshly
 * formatted 131,072-byte image written at a path through the memory-card
 * module (devices/memcard.h), which replaces the file whole (a temporary
 * file renamed over it), so a failed write leaves an existing card as it
 * was. */
#ifndef PSX_LAUNCHER_MEMCARD_FORMAT_H
#define PSX_LAUNCHER_MEMCARD_FORMAT_H

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when the whole image was written, -1 otherwise (a null or empty path
 * touches nothing). Prints nothing. */
int vorlinui_memcard_format_file(const char *path);

#ifdef __cplusplus
}
#endif

#endif
