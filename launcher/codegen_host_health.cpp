// A pack's health (its programs run, and clang compiles and links a
// one-line program with lld), its version against the minimum, and the
// readiness the launcher asks about.
#include <ctype.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/codegen_host_env.h"
#include "launcher/codegen_host_state.h"

namespace {

// Decides whether the active toolchain pack can be used, going from cheap checks to costly ones.
// Readiness needs a cmake that runs, then a pack version at or above the minimum, then a healthy
// bin folder; the first step that fails ends the chain with 0. The health check finishes with a
// real compile and link, because programs that merely start may still fail to build. Versions come
// as text from the pack's json file and are compared number by number.
constexpr const char *kDefaultMinVersion = "1.0.14";

// Compiles and links the probe program with the bin's clang in a fresh
// owner-only folder, removed afterwards whatever happened.
bool probe_compiles(const char *bin, const char *clang) {
    std::string tmp = codegen_env_value("TMPDIR");
    if (tmp.empty() || !codegen_is_dir(tmp.c_str())) tmp = "/tmp";
    std::string folder = tmp + "/tolvane-tc-probe-XXXXXX";
    // mkdtemp writes the random letters into the string's own buffer, so folder names the real
    // folder from here on.
    if (!mkdtemp(folder.data())) return false;  // mode 0700
    std::string exe = folder + "/tolvane-tc-probe-main";
    std::string source = exe + ".c";
    bool ok = false;
    if (FILE *f = std::fopen(source.c_str(), "wx")) {
        bool written = std::fputs("int main(void){return 0;}\n", f) >= 0;
        // fclose stands first so the file is closed even after a failed write; it also reports
        // errors from flushing the buffer.
        written = std::fclose(f) == 0 && written;
        if (written) {
            // The pack's bin goes in front, so tools looked up by name are found there before the
            // system's.
            std::string path = std::string(bin);
            if (codegen_env_has("PATH")) {
                path += ':';
                path += codegen_env_value("PATH");
            }
            std::vector<std::string> env = codegen_env_snapshot_with("PATH", path);
            ok = codegen_spawn_quiet({clang, "-fuse-ld=lld", source, "-o", exe}, &env);
        }
    }
    // rmdir takes only an empty folder, so both files go first; unlink simply fails for an exe
    // that was never linked.
    unlink(source.c_str());
    unlink(exe.c_str());
    rmdir(folder.c_str());
    return ok;
}

// Skips a "v" or "V" that a digit follows.
const char *skip_v(const char *p) { return (p[0] == 'v' || p[0] == 'V') && isdigit((unsigned char)p[1]) ? p + 1 : p; }

unsigned long long read_number(const char *&p) {
    unsigned long long n = 0;
    while (isdigit((unsigned char)*p)) {
        unsigned d = unsigned(*p++ - '0');
        // Sticks at the largest value instead of wrapping, so a very long number cannot compare as
        // a small one.
        n = n > (~0ull - d) / 10 ? ~0ull : n * 10 + d;
    }
    return n;
}

}  // namespace

int toolchain_bin_is_healthy(const char *bin) {
    if (!bin || !bin[0]) return 0;
    char cmake[CODEGEN_BIN_BYTES], clang[CODEGEN_BIN_BYTES], lld[CODEGEN_BIN_BYTES];
    if (!join_path(cmake, sizeof cmake, bin, "cmake") || !join_path(clang, sizeof clang, bin, "clang") ||
        !join_path(lld, sizeof lld, bin, "ld.lld"))
        return 0;
    if (!cmake_path_runs(cmake)) return 0;
    if (!codegen_is_file(clang) || !codegen_is_file(lld)) return 0;
    if (!codegen_spawn_quiet({clang, "--version"})) return 0;
    return probe_compiles(bin, clang);
}

// Compares runs of digits as numbers: "v1.0.14" against "1.0.9" is equal at 1 and 0, then 14 beats
// 9 and gives 1. When one side has no digits left the other is greater, so "1.0" is below "1.0.0".
// Text after the last number is ignored.
int version_cmp(const char *a, const char *b) {
    a = skip_v(a);
    b = skip_v(b);
    for (;;) {
        bool da = isdigit((unsigned char)*a), db = isdigit((unsigned char)*b);
        if (!da && !db) return 0;
        if (da != db) return da ? 1 : -1;
        unsigned long long na = read_number(a), nb = read_number(b);
        if (na != nb) return na < nb ? -1 : 1;
        if (*a == '.') ++a;
        if (*b == '.') ++b;
    }
}

int toolchain_pack_version(const char *pack_root, char *out, size_t size) {
    if (size) out[0] = '\0';
    char path[CODEGEN_BIN_BYTES];
    if (!join_path(path, sizeof path, pack_root, "quensel-toolchain.json")) return 0;
    FILE *f = std::fopen(path, "rb");
    if (!f) return 0;
    char text[4096];
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    const char *key = std::strstr(text, "\"version\"");
    if (!key) return 0;
    // The key with its quotes is 9 characters, so the search for the value's opening quote starts
    // behind it.
    const char *open = std::strchr(key + 9, '"');
    if (!open) return 0;
    const char *close = std::strchr(open + 1, '"');
    if (!close) return 0;  // no closing quote: no value
    size_t len = size_t(close - open - 1);
    if (len == 0) return 0;
    if (len > 63) len = 63;
    if (len + 1 > size) return 0;
    std::memcpy(out, open + 1, len);
    out[len] = '\0';
    return 1;
}

int active_toolchain_meets_min(void) {
    if (!codegen_active_bin()) return 0;
    char root[CODEGEN_BIN_BYTES];
    if (!dirname_copy(root, sizeof root, g_toolchain_bin) || !codegen_is_dir(root)) return 0;
    std::string min = codegen_env_value("QUENSEL_TOOLCHAIN_MIN_VERSION");
    if (min.empty()) min = kDefaultMinVersion;
    // These values switch the minimum off, but an active bin with an existing pack folder was
    // still required above.
    if (min == "0" || strcasecmp(min.c_str(), "off") == 0 || strcasecmp(min.c_str(), "none") == 0) return 1;
    char version[64];
    if (!toolchain_pack_version(root, version, sizeof version)) return 0;
    return version_cmp(version, min.c_str()) >= 0;
}

int host_portable_cmake_ready(void) {
    if (!find_cmake() || !codegen_is_file(g_cmake) || !cmake_path_runs(g_cmake)) return 0;
    if (!active_toolchain_meets_min()) return 0;
    if (!codegen_active_bin()) return 0;
    return toolchain_bin_is_healthy(g_toolchain_bin);
}
