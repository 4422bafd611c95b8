// Stand-in for the code-generation host and the launcher's boot timing
// until they exist: the self-check switch is not looked at (the start-up
// goes on), and marks print nothing.
#include "host/host_neighbours.h"

extern "C" {

void psx_game_codegen_forward_if_built(int, char **) {}
void launcher_boot_timing_mark(const char *) {}

}
