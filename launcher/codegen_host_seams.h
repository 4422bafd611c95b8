// The host's seams for tests: the rename that sets a broken pack aside,
// and the clock the loop breaker reads.
#pragma once

#include <ctime>

// Renames from to to (rename(2) by default); 0 on success.
extern int (*g_codegen_host_rename)(const char *from, const char *to);

// The seconds since the epoch (time(2) by default).
extern time_t (*g_codegen_host_now)(void);
