// Stand-in for the start-up overlay preparation until it exists: nothing
// is prepared (no capture, loader or background compiler), and nothing
// fails.
#include "host/host_neighbours.h"

void overlay_worker_main(char **const &, const std::filesystem::path &, const std::string &, const bool &,
                         const std::string &, const uint32_t &, const std::vector<uint32_t> &, const std::string &,
                         const std::string &, const std::string &, const bool &, const std::string &,
                         const bool &) {}
