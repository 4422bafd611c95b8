// The debug server's seam hooks defined for the tests.
#include "server_seam.h"

#include <chrono>
#include <string>
#include <thread>

#include "debug/debug_json.h"
#include "debug/debug_server_seam.h"

namespace seam {

// Supplies five commands and four time limits through which tests steer and observe a running
// server. Handlers bump the counters and wait on the flag while test threads read and set them,
// hence the atomics. The state outlives a server, so reset() must run between tests.
std::atomic<int> count_runs{0};
std::atomic<int> block_runs{0};
std::atomic<bool> block_held{false};
std::atomic<int> limits[4];

void reset() {
    count_runs = 0;
    block_runs = 0;
    block_held = false;
    for (auto &l : limits) l = 0;
}

namespace {

void handle_seam_count(int id, const char *) {
    const int n = ++count_runs;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d}", id, n);
}

// A reply of exactly "len" characters with its line feed: {"id":N,"pad":"xxx"}.
void handle_seam_len(int id, const char *request) {
    const int len = json_get_int(request, "len", 64);
    std::string head = "{\"id\":" + std::to_string(id) + ",\"pad\":\"";
    // With id 1 the head is 15 characters, so len 64 gives 46 of padding: 15 + 46 + 3 = 64. Below
    // 18 nothing is sent.
    const int pad = len - int(head.size()) - 3;  // "} and the line feed
    if (pad < 0) return;
    debug_server_send_fmt("%s%s\"}", head.c_str(), std::string(size_t(pad), 'x').c_str());
}

void handle_seam_block(int id, const char *) {
    // Counted before the wait, so a test can tell that the handler is being held.
    ++block_runs;
    while (block_held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"blocked\":true}", id);
}

void handle_seam_silent(int, const char *) {}

// Lines of 1 MiB until the reply passes 64 MiB.
void handle_seam_huge(int id, const char *) {
    const std::string line(1048575, 'y');
    for (int i = 0; i < 65; ++i) debug_server_send_line(line.c_str());
    debug_server_send_fmt("{\"id\":%d}", id);
}

const DebugCommand kRows[] = {
    {"seam_count", handle_seam_count}, {"seam_len", handle_seam_len},   {"seam_block", handle_seam_block},
    {"seam_silent", handle_seam_silent}, {"seam_huge", handle_seam_huge}, {nullptr, nullptr},
};

}  // namespace

}  // namespace seam

extern "C" const DebugCommand *debug_server_seam_rows(void) { return seam::kRows; }
extern "C" int debug_server_seam_limit_ms(int which, int def) {
    // An index outside the four or a limit of 0 or less falls back to the default.
    if (which < 0 || which > 3) return def;
    const int v = seam::limits[which].load();
    return v > 0 ? v : def;
}
