// The host's seams for tests: the rename that sets a broken pack aside.
#pragma once

// Renames from to to (rename(2) by default); 0 on success.
extern int (*g_codegen_host_rename)(const char *from, const char *to);
