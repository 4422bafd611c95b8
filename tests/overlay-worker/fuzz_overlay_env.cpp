// The environment-file reader on the input written as a file, and the
// compile runs' result-line parser on each of its lines: an accepted
// result line formats back to the same three numbers, and only the two
// capture keys ever give the reader a value.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "overlays/autocompile.h"
#include "overlays/overlay_worker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = "/tmp/fuzz_overlay_env_" + std::to_string(getpid()) + ".env";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return 0;
    const bool written = write(fd, data, size) == ssize_t(size);
    close(fd);
    if (!written) return 0;

    std::string captures, root;
    if (!overlay_env_file_read(path, &captures, &root)) std::abort(); // our own regular file is always read
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (text.find("PSX_OVERLAY_CAPTURES") == std::string::npos && !captures.empty()) std::abort();
    if (text.find("PSX_OVERLAY_CAPTURE_ROOT") == std::string::npos && !root.empty()) std::abort();
    if (captures.size() > size || root.size() > size) std::abort();

    for (size_t at = 0; at <= size;) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = size;
        uint32_t ok = 0, failed = 0, skipped = 0;
        if (autocompile_parse_result_line(text.data() + at, end - at, &ok, &failed, &skipped)) {
            char again[96];
            const int n = std::snprintf(again, sizeof again, "PSX_SHARD_RESULT ok=%u failed=%u skipped=%u", ok, failed,
                                        skipped);
            uint32_t ok2 = 0, failed2 = 0, skipped2 = 0;
            if (!autocompile_parse_result_line(again, size_t(n), &ok2, &failed2, &skipped2) || ok2 != ok ||
                failed2 != failed || skipped2 != skipped)
                std::abort();
        }
        at = end + 1;
    }
    return 0;
}
