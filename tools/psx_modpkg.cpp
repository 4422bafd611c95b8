// psx-modpkg: the mod package manager from the command line (test
// equipment).
//
//   psx-modpkg manifest FILE
//   psx-modpkg scan ROOT
//
// manifest: reads FILE as a package's manifest.toml and prints
// "ok: <absolute path>" (exit 0), or the reader's error line, which begins
// with the path, on standard error (exit 2).
// scan: scans the mods root ROOT (moving its older "packages" tree into
// "installed") and prints one line per catalog version,
// "<id> <version> <bundled|installed>" in catalog order, then one
// "ignored: <problem>" line per refused version (exit 0); when the scan
// fails, its error on standard error (exit 2). A bad command line exits 2
// too.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "modpkg/mod_package_manager.h"

namespace {

const char *s_prog = "psx-modpkg";

[[noreturn]] void usage(const std::string &what) {
    std::fprintf(stderr, "%s: %s\nusage: %s manifest FILE | scan ROOT\n", s_prog, what.c_str(), s_prog);
    std::exit(2);
}

// The error line as one line: a line break inside a key the message quotes
// is shown as '?', as is any other control byte.
std::string one_line(const std::string &text) {
    std::string out;
    for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out;
}

int check_manifest(const std::filesystem::path &file) {
    std::filesystem::path absolute;
    try {
        absolute = file.has_root_directory() ? file : std::filesystem::absolute(file);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), one_line(e.what()).c_str());
        return 2;
    }
    TolvaneV4::ModPackage package;
    std::string error;
    if (!TolvaneV4::ModPackageManager::read_manifest(absolute, package, &error)) {
        std::fprintf(stderr, "%s\n", one_line(error).c_str());
        return 2;
    }
    std::printf("ok: %s\n", absolute.c_str());
    return 0;
}

int scan_root(const std::filesystem::path &root) {
    TolvaneV4::ModPackageManager manager(root);
    std::string error;
    if (!manager.scan(&error)) {
        std::fprintf(stderr, "%s\n", one_line(error).c_str());
        return 2;
    }
    for (const auto &[id, versions] : manager.packages)
        for (const auto &[version, package] : versions)
            std::printf("%s %s %s\n", one_line(id).c_str(), one_line(version).c_str(),
                        package.origin == TolvaneV4::ModPackageOrigin::bundled ? "bundled" : "installed");
    for (const std::string &problem : manager.problems) std::printf("ignored: %s\n", one_line(problem).c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    setvbuf(stderr, nullptr, _IOLBF, 0);
    if (argc < 2) usage("nothing to do");
    const std::string command = argv[1];
    if (command == "manifest") {
        if (argc != 3) usage("manifest needs one FILE");
        return check_manifest(argv[2]);
    }
    if (command == "scan") {
        if (argc != 3) usage("scan needs one ROOT");
        return scan_root(argv[2]);
    }
    usage("unknown command '" + command + "'");
}
