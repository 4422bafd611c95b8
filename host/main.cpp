// Program entry point: the start-up runs every phase of the program's life.
#include "host/startup.h"

int main(int argc, char **argv) { return host_startup_run(argc, argv); }
