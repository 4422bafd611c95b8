// The derived disc of a plan: the stock image with the package's VCDIFF
// delta applied by the trusted xdelta3 decoder, a separate program started
// with an argument vector (never through a shell). Its output is written
// under a temporary name carrying the process id, checked for the plan's
// size and digest, and only then renamed to "<fingerprint>.bin" in the mods
// root's "cache" folder, where later runs find it by its size alone.
//
// The decoder takes its source, patch and output as bare arguments, so a
// path beginning with "-" would be read as an option: every path is handed
// over absolute and lexically normal, so each begins with "/".
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "modrt/mod_disc_images.h"

namespace TolvaneV4 {

namespace {

namespace fs = std::filesystem;

fs::path s_absolute(const fs::path &path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return (ec ? path : full).lexically_normal();
}

// TOLVANE_XDELTA3 when set and not empty, else "xdelta3" beside the mods
// root's folder.
fs::path s_decoder(const fs::path &mods_root) {
    const char *chosen = std::getenv("TOLVANE_XDELTA3");
    if (chosen && *chosen) return s_absolute(chosen);
    return s_absolute(s_absolute(mods_root).parent_path() / "xdelta3");
}

void s_remove(const fs::path &path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// The decoder's run: 0 when it exited normally with status 0; 1 when it
// could not be started; 2 when it failed or waiting failed.
int s_run_decoder(const fs::path &decoder, const fs::path &source, const fs::path &patch, const fs::path &output) {
    const std::string args[] = {decoder.string(), "-f", "-n", "-d", "-s", source.string(), patch.string(),
                                output.string()};
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    pid_t waited;
    do waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 2;
    return 0;
}

}  // namespace

bool materialize_derived_disc(const fs::path &mods_root, const fs::path &disc_path, const ModResolution &plan,
                              fs::path &out, std::string &error) {
    out.clear();
    if (plan.derived_discs.empty()) return true;
    const ModResolution::DerivedDisc &disc = plan.derived_discs.front();

    // The patch must be the one the manifest names, also for a cache hit.
    std::string patch_digest, ignored;
    if (!sha256_file(disc.patch, patch_digest, ignored) || patch_digest != disc.patch_sha256) {
        error = disc.package_id + ": derived-disc patch checksum failed";
        return false;
    }

    const fs::path cache_dir = s_absolute(mods_root / "cache");
    const fs::path cache = cache_dir / (plan.fingerprint + ".bin");
    std::error_code ec;
    if (fs::is_regular_file(cache, ec) && fs::file_size(cache, ec) == disc.output_size && !ec) {
        out = cache;
        return true;
    }
    ec.clear();
    fs::create_directories(cache_dir, ec);
    if (ec) {
        error = "cannot create derived-disc cache: " + ec.message();
        return false;
    }

    const fs::path decoder = s_decoder(mods_root);
    if (!fs::is_regular_file(decoder, ec)) {
        error = "this mod needs the trusted xdelta3 decoder, but it is missing: " + decoder.string();
        return false;
    }
    const fs::path source = raw_image_path(disc_path, error);
    if (source.empty()) return false;

    const fs::path temporary = cache_dir / (plan.fingerprint + ".tmp." + std::to_string(getpid()));
    s_remove(temporary);
    std::printf("tolvane: building derived disc for %s...\n", disc.package_id.c_str());
    std::fflush(stdout);
    const int run = s_run_decoder(decoder, s_absolute(source), s_absolute(disc.patch), temporary);
    if (run != 0) {
        s_remove(temporary);
        error = run == 1 ? "cannot start trusted xdelta3 decoder" : "trusted xdelta3 decoder failed";
        return false;
    }

    if (!fs::is_regular_file(temporary, ec) || fs::file_size(temporary, ec) != disc.output_size || ec) {
        s_remove(temporary);
        error = disc.package_id + ": derived disc has the wrong output size";
        return false;
    }
    std::string output_digest;
    if (!sha256_file(temporary, output_digest, ignored) || output_digest != disc.output_sha256) {
        s_remove(temporary);
        error = disc.package_id + ": derived disc checksum failed";
        return false;
    }

    fs::rename(temporary, cache, ec);
    if (ec) {
        s_remove(cache);
        ec.clear();
        fs::rename(temporary, cache, ec);
        if (ec) {
            s_remove(temporary);
            error = "cannot publish derived-disc cache: " + ec.message();
            return false;
        }
    }
    std::printf("tolvane: cached derived disc %s\n", cache.c_str());
    std::fflush(stdout);
    out = cache;
    return true;
}

}  // namespace TolvaneV4
