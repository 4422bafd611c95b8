/* Persisted game options: bytes and halfwords that the game keeps in guest
 * RAM (declared in game_options.toml) and that the system keeps from one run
 * to the next in a small text file.
 *
 * The saved values file, one entry per line ending in a line feed:
 *   a "#" comment line naming the writer
 *   format_version=1
 *   <name>=<value>          one per armed option, value in unsigned decimal
 * Read back, lines starting with a line feed, a carriage return or "#" and
 * lines without "=" are skipped; the key is everything before the first "="
 * (no trimming); the value is a signed number with automatic base (0x hex,
 * leading 0 octal). A value outside its option's range is refused, never
 * clamped. A file of a newer format_version is not loaded and not replaced.
 *
 * At most 32 options are armed. Main thread only. All C linkage. */
#ifndef PSX_CONFIG_GAME_OPTIONS_H
#define PSX_CONFIG_GAME_OPTIONS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GAME_OPTIONS_MAX 32
#define GAME_OPTIONS_FORMAT_VERSION 1

/* Arms the first GAME_OPTIONS_MAX of count options (addresses, sizes of 1
 * or 2 bytes, names of which at most 31 characters are kept) and reads the
 * saved values file at path. mins and maxs may be null (no bound); a null
 * name is "f". A null path or a count of 0 or less leaves every option
 * disarmed. A file that cannot be opened loads nothing. */
void game_options_configure(const char *path, const uint32_t *addrs, const uint8_t *sizes,
                            const char *const *names, const int32_t *mins, const int32_t *maxs, int count);

/* What a guest store of value to address is to write: the saved value of the
 * option armed there (any segment alias of its address) when the file gave
 * one, else value. */
uint32_t psx_game_option_store(uint32_t address, uint32_t value);

/* Writes every armed option's current value from guest RAM to the saved
 * values file, replacing it whole; nothing when every value is 0 and no file
 * was loaded, or when the file is of a newer format. A failure leaves the old
 * file and is reported on standard error. Registered to run at exit. */
void game_options_save_now(void);

/* The options' state and current values as one JSON object in buffer (at
 * most size bytes with its terminating NUL). Fields that do not fit are left
 * out, the text always closes as valid JSON; the result is its length
 * (never size or more; 0 when not even "{}" fits). */
int32_t game_options_debug_json(char *buffer, int32_t size);

#ifdef __cplusplus
}
#endif

#endif
