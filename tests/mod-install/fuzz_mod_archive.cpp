// Package archive installation under fuzzing: the input is installed into a
// fresh mods root in a scratch folder. Nothing may appear beside the mods
// root; a refusal leaves no staging folder and no new version, an
// acceptance exactly one new version, in the catalog and on disk.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modpkg/mod_package_manager.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void broken(const std::string &what) {
    std::fprintf(stderr, "fuzz_mod_archive: %s\n", what.c_str());
    std::abort();
}

// Made at the first input and removed at exit; never destroyed itself, so
// that the exit handler still finds it.
const fs::path &scratch() {
    static const fs::path *dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "fuzz_mod_archive_XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) broken("no scratch folder");
        const fs::path *made = new fs::path(tmpl);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(scratch(), ec);
        });
        return made;
    }();
    return *dir;
}

std::vector<std::string> names_in(const fs::path &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

// Version folders under installed/<id>/.
size_t installed_versions(const fs::path &installed) {
    size_t n = 0;
    for (const std::string &id : names_in(installed)) n += names_in(installed / id).size();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fs::path root = scratch() / "mods", archive = scratch() / "input.tolmod";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "installed/old/1.0.0", ec);
    std::ofstream(root / "installed/old/1.0.0/manifest.toml")
        << "format_version = 7\nid = \"old\"\nversion = \"1.0.0\"\nname = \"old\"\n[[target]]\ngame_id = \"*\"\n"
           "[[feature]]\nid = \"f\"\nname = \"f\"\n";
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));

    TolvaneV4::ModPackageManager manager(root);
    manager.scan();
    if (manager.packages.size() != 1) broken("the starting catalog is wrong");
    std::string id, version, error;
    const bool installed = manager.install_archive(archive, &id, &version, &error);

    const std::vector<std::string> beside = names_in(scratch());
    if (beside.size() != 2) broken("something appeared beside the mods root");
    if (!names_in(root / ".staging").empty()) broken("a staging folder was left");
    const size_t versions = installed_versions(root / "installed");
    if (!installed) {
        if (error.empty()) broken("a refusal without a message");
        if (versions != 1 || manager.packages.size() != 1) broken("a refusal left a new version");
        return 0;
    }
    if (versions != 2) broken("an acceptance without exactly one new version");
    if (!fs::is_regular_file(root / "installed" / id / version / "manifest.toml"))
        broken("the new version has no manifest");
    size_t listed = 0;
    for (const auto &entry : manager.packages) listed += entry.second.size();
    if (listed != 2 || manager.packages.count(id) == 0 || manager.packages.at(id).count(version) == 0)
        broken("the catalog does not hold the new version");
    return 0;
}
