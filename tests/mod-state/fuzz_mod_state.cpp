// Fuzz target: the input written as state.toml into a scratch mods root
// whose catalog holds the legacy package alpha and the feature-style
// package beta (on /dev/shm when there is one, so the writer's syncs cost
// nothing), then load_state. A refusal must name the file and leave it as
// it was; an accepted file must save, load again and save the same bytes
// (a save is a fixed point after one round), or the target aborts.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "modpkg/mod_package_manager.h"
#include "tests/mod-catalog/catalog_tree.h"
#include "tests/mod-state/state_catalog.h"

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "state fuzz: %s\n", what);
    std::abort();
}

struct Root {
    std::string path;
    TolvaneV4::ModPackageManager manager{""};
    Root() {
        std::string tmpl = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/mod_state_fuzz_XXXXXX";
        require(mkdtemp(tmpl.data()) != nullptr, "no scratch folder");
        path = tmpl;
        mod_state_world::write_catalog(path);
        manager.set_root(path);
        require(manager.scan() && manager.packages.size() == 2 && manager.problems.empty(), "the catalog scans");
    }
    ~Root() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Root root;
    const std::string file = root.path + "/state.toml";
    const std::string input(reinterpret_cast<const char *>(data), size);
    {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        std::ofstream out(file, std::ios::binary);
        out.write(input.data(), std::streamsize(input.size()));
    }
    TolvaneV4::ModPackageManager &m = root.manager;
    std::string error;
    if (!m.load_state(&error)) {
        require(error.rfind(file + ": ", 0) == 0, "a refusal begins with the path");
        require(mod_catalog_tree::read_text(file) == input, "a refused file stays as it was");
        return 0;
    }
    for (const auto &[id, s] : m.selections)
        for (const auto &[feature_id, f] : s.features) require(f.is_explicit, "every feature read is explicit");
    require(m.save_state(&error), "an accepted file saves");
    const std::string first = mod_catalog_tree::read_text(file);
    require(m.load_state(&error), "a saved file loads");
    const auto selections = m.selections;
    require(m.save_state(&error), "a loaded file saves again");
    require(mod_catalog_tree::read_text(file) == first, "a second save writes the same bytes");
    require(m.load_state(&error) && m.selections == selections, "a saved file loads the same selections");
    require(!std::filesystem::exists(file + ".tmp"), "no temporary file stays");
    return 0;
}
