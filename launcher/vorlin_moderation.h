/* The moderation list: per lobby-server account id, whether the player
 * ignores (level 1: chat hidden) or blocks (level 2: hidden everywhere,
 * and the matchmaker is asked not to pair them) that player. A table of at
 * most 512 entries in insertion order, kept in "moderation.ini" in the
 * folder given to the load and rewritten whole after every change.
 *
 * Ids are opaque and compared byte-wise (at most 39 bytes); the label (at
 * most 63 bytes) is the name the player had when last set, never compared.
 * Blocked includes ignored. The file's lines are "id = label" under the
 * sections [ignored] and [blocked]; an id the loader could not read back
 * as it is (empty, holding a control character or "=", beginning or
 * ending with a blank, beginning with "#", ";" or "[") is refused, and
 * control characters in labels (remote players' names) become spaces, so
 * every entry stays one line of its own section. UI thread only. */
#ifndef PSX_LAUNCHER_VORLIN_MODERATION_H
#define PSX_LAUNCHER_VORLIN_MODERATION_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VORLIN_MODERATION_MAX = 512,
    VORLIN_MODERATION_ID_MAX = 39,    /* bytes of an account id */
    VORLIN_MODERATION_LABEL_MAX = 63, /* bytes of a label */
    VORLIN_MODERATION_IGNORED = 1,
    VORLIN_MODERATION_BLOCKED = 2
};

/* Clears the table and reads "<folder>/moderation.ini" (null or empty
 * folder: "."); a missing or unreadable file leaves it empty. From then on
 * saves are allowed (a later one creates the file). A second load re-reads. */
void vorlin_moderation_load(const char *folder);

/* Rewrites the whole file through the shared writer (a failed write keeps
 * the old file): 0, or -1 when nothing was loaded yet or the write failed
 * ("moderation: cannot write <path>: <reason>" on stderr, once per load). */
int vorlin_moderation_save(void);

/* 0 none, 1 ignored, 2 blocked (the first entry of the id); 0 for a null
 * or empty id. */
int vorlin_moderation_level(const char *id);
int vorlin_moderation_is_ignored(const char *id); /* 1 for levels 1 and 2 */
int vorlin_moderation_is_blocked(const char *id); /* 1 for level 2 */

/* Sets, changes (a non-empty label replaces the old one) or, with level 0,
 * removes the entry of the id cut to 39 bytes (the last entry moves into
 * its place), then saves; a new id is appended while the table has room
 * and the id is one the loader reads back (see above; an id already in the
 * table can always be changed or removed). Null or empty id: nothing. */
void vorlin_moderation_set(const char *id, const char *label, int level);

int vorlin_moderation_count(void);

/* Entry index (0 to count-1) into whichever outputs are non-null and
 * non-zero-sized, texts cut to their buffers: 1, or 0 for another index. */
int vorlin_moderation_get(int index, char *id, size_t id_size, char *label, size_t label_size, int *level);

/* The blocked ids in table order joined with ";": writes as many whole ids
 * as fit with the NUL (the buffer may be null or 0 bytes: measure only)
 * and answers the length the whole text needs without its NUL. */
int vorlin_moderation_blocked_list(char *buffer, size_t size);

#ifdef __cplusplus
}
#endif

#endif
