// Fuzz target: the input as a pack's quensel-toolchain.json, as the
// project's toolchain stamp and as the root's game.toml, read by the
// minimum-version test, the stamp reader and the overlay_cache scanner;
// every text kept must end inside its buffer.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/codegen_host_env.h"
#include "launcher/codegen_host_state.h"

namespace {

// The scratch folder, made at the first input and kept for the later ones; empty means not made
// yet. Each input overwrites the same three files, the host's globals are pointed at them, and a
// broken rule ends in abort(), which the fuzzer reports.
std::string s_dir;

// Runs at exit, where an exception would end the process, so errors go into ec and are dropped.
void remove_dir() {
    std::error_code ec;
    std::filesystem::remove_all(s_dir, ec);
}

void put(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    // An empty input still leaves an empty file, in place of the previous input's contents.
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void check_kept(const char *text, size_t size) {
    // Looks no further than the buffer, and must pass before strlen is used on the text.
    if (!std::memchr(text, '\0', size)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (s_dir.empty()) {
        char tmpl[] = "/tmp/fuzz_codegen_host_XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        s_dir = tmpl;
        std::atexit(remove_dir);
        std::filesystem::create_directories(s_dir + "/root/toolchain");
        std::filesystem::create_directories(s_dir + "/pack/bin");
        // The default minimum applies whatever the caller's environment holds; the capture has to
        // follow the change.
        unsetenv("QUENSEL_TOOLCHAIN_MIN_VERSION");
        codegen_env_capture();
    }
    const std::string root = s_dir + "/root", pack = s_dir + "/pack";
    put(pack + "/quensel-toolchain.json", data, size);
    put(root + "/toolchain/.tolvane-bin", data, size);
    put(root + "/game.toml", data, size);
    codegen_copy(g_project_root, sizeof g_project_root, root.c_str());
    // Names the pack's bin folder directly, so no bin/cmake is needed to resolve it.
    codegen_copy(g_toolchain_bin, sizeof g_toolchain_bin, (pack + "/bin").c_str());

    (void)active_toolchain_meets_min();
    char version[64];
    // Filled with a nonzero byte, so a missing terminator cannot be hidden by zeros already there.
    std::memset(version, 'x', sizeof version);
    if (toolchain_pack_version(pack.c_str(), version, sizeof version)) {
        check_kept(version, sizeof version);
        // A version reported as found has 1 to 63 characters, which with the terminator fits the
        // 64 bytes.
        if (std::strlen(version) == 0 || std::strlen(version) > 63) abort();
        (void)version_cmp(version, "1.0.14");
    }
    char stamp[CODEGEN_BIN_BYTES];
    std::memset(stamp, 'x', sizeof stamp);
    if (read_project_toolchain_stamp(stamp, sizeof stamp)) check_kept(stamp, sizeof stamp);
    (void)codegen_overlay_cache_configured((root + "/game.toml").c_str());

    // The input itself as two version texts.
    std::string text(reinterpret_cast<const char *>(data), size);
    // Cuts the text at its first zero byte, where a C string would end.
    text = text.c_str();
    // "1.0.14" is split into "1.0" and ".14", so odd shapes reach both sides of the comparison.
    const size_t half = text.size() / 2;
    (void)version_cmp(text.substr(0, half).c_str(), text.substr(half).c_str());
    return 0;
}
