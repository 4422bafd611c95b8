// The outside texts the generator runs read: every line of the input as a
// progress line of the generator (its string fields and "pct"), and the
// whole input as a game configuration whose disc roster is scanned.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "launcher/codegen_host_runs.h"
#include "launcher/codegen_host_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(size ? reinterpret_cast<const char *>(data) : "", size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        char small[CODEGEN_RUN_FIELD_BYTES] = "";
        char big[CODEGEN_BIN_BYTES] = "";
        for (const char *key : {"event", "phase", "message", "toolchain_bin"}) {
            json_get_string(line.c_str(), key, small);
            json_get_string_sized(line.c_str(), key, big, sizeof big);
        }
        (void)json_get_pct(line.c_str());
        start = end + 1;
    }

    // One scratch file for the process, removed when it ends.
    static struct ScratchFile {
        std::string path;
        ScratchFile() {
            char tmpl[] = "/tmp/fuzz_codegen_runs_XXXXXX";
            const int fd = mkstemp(tmpl);
            if (fd >= 0) close(fd);
            path = tmpl;
        }
        ~ScratchFile() { unlink(path.c_str()); }
    } scratch;
    const std::string &path = scratch.path;
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    codegen_copy(g_game_toml, sizeof g_game_toml, path.c_str());
    codegen_copy(g_project_root, sizeof g_project_root, "/project/root");
    load_game_toml_disc_roster();
    for (int i = 0; i < g_num_discs; ++i)
        if (g_disc_roster[i].path != g_disc_paths[i]) __builtin_trap();
    return 0;
}
