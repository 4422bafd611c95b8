// The toolchain tests' world: the code-generation host's scratch world
// (tests/codegen-host/codegen_fixture.h) with our fake curl first on PATH
// answering from a folder of its own, archives made by our pack tool, by
// Python's zipfile and tarfile, and the progress a call reports.
#pragma once

#include <dirent.h>

#include <cctype>
#include <cstring>

#include <string>
#include <utility>
#include <vector>

#include "launcher/codegen_host_install.h"
#include "launcher/codegen_host_service.h"
#include "tests/codegen-host/codegen_fixture.h"

namespace tools_test {

using codegen_test::read_file;
using codegen_test::tree_picture;
using codegen_test::write_file;
namespace fs = std::filesystem;

struct Progress {
    std::vector<std::pair<std::string, float>> steps;
    static void record(void *user, const char *text, float fraction) {
        static_cast<Progress *>(user)->steps.emplace_back(text, fraction);
    }
};

// The lines of a file.
inline std::vector<std::string> lines_of(const fs::path &path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The names in a folder that begin with prefix.
inline std::vector<std::string> names_with_prefix(const fs::path &dir, const std::string &prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    return names;
}

class ToolsTest : public codegen_test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        const char *path = std::getenv("PATH");
        had_path_ = path != nullptr;
        if (path) old_path_ = path;
        bin_ = base() / "fakebin";
        curl_dir_ = base() / "curl";
        fs::create_directories(bin_);
        fs::create_directories(curl_dir_);
        fs::create_symlink(PSX_FAKE_TOOLS "/curl", bin_ / "curl");
        set_var("FAKE_CURL_DIR", curl_dir_.string());
        set_var("PATH", bin_.string() + ":" + old_path_);
        for (const char *var : {"QUENSEL_TOOLCHAIN_WEB", "QUENSEL_TOOLCHAIN_API", "QUENSEL_TOOLCHAIN_REPO",
                                "QUENSEL_TOOLCHAIN_SHA256", "QUENSEL_TOOLCHAIN_SKIP_UPDATE"})
            set_var(var, nullptr);
        root_ = make_root(base() / "project");
        codegen_copy(g_project_root, sizeof g_project_root, root_.c_str());
    }

    void TearDown() override {
        if (had_path_) setenv("PATH", old_path_.c_str(), 1);
        for (const char *var : {"FAKE_CURL_DIR", "QUENSEL_TOOLCHAIN_WEB", "QUENSEL_TOOLCHAIN_API",
                                "QUENSEL_TOOLCHAIN_REPO", "QUENSEL_TOOLCHAIN_SHA256", "QUENSEL_TOOLCHAIN_SKIP_UPDATE"})
            unsetenv(var);
        HostTest::TearDown();
    }

    // Python with a program text and its arguments; 1 on exit status 0.
    static bool python(const std::string &code, const std::vector<std::string> &args = {}) {
        std::vector<std::string> all = {PSX_PYTHON3, "-c", code};
        all.insert(all.end(), args.begin(), args.end());
        return run_plain(all);
    }

    // A helper program with the process's PATH, not the host's: an
    // activated pack's bin must not stand in for the installed programs.
    static bool run_plain(const std::vector<std::string> &args) {
        const char *path = std::getenv("PATH");
        std::vector<std::string> env = codegen_env_snapshot_with("PATH", path ? path : "/usr/bin:/bin");
        return codegen_spawn_quiet(args, &env);
    }

    // Our pack tool's archive of a pack with that version, made once per
    // version for the process (the pack under one top-level folder).
    static fs::path pack_zip(const std::string &version) {
        static ScratchDir store("tools_packs");
        std::string key;
        for (char c : version) key += std::isalnum((unsigned char)c) ? c : '_';
        const fs::path dir = fs::path(store.path()) / ("v" + key + "_" + std::to_string(version.size()));
        const fs::path zip = dir / kToolchainAssetName;
        if (!fs::exists(zip)) {
            fs::create_directories(dir);
            // The tool refuses an empty version: that pack is made with
            // another one, its manifest and archive written again.
            EXPECT_TRUE(run_plain({PSX_PYTHON3, PSX_PACK_TOOL, (dir / "pack").string(), "--version",
                                             version.empty() ? "0" : version, "--zip"}))
                << "the pack tool failed for " << version;
            if (version.empty()) {
                EXPECT_TRUE(python(R"(
import json, os, sys, zipfile
pack, out = sys.argv[1:3]
path = os.path.join(pack, 'quensel-toolchain.json')
manifest = json.load(open(path))
manifest['version'] = ''
json.dump(manifest, open(path, 'w'))
with zipfile.ZipFile(out, 'w') as z:
    for folder, dirs, files in os.walk(pack):
        for name in files:
            full = os.path.join(folder, name)
            z.write(full, 'pack/' + os.path.relpath(full, pack))
)",
                                   {(dir / "pack").string(), zip.string()}));
            }
        }
        return zip;
    }
    static fs::path pack_dir(const std::string &version) { return pack_zip(version).parent_path() / "pack"; }

    // The fake curl's calls so far.
    int curl_calls() const {
        std::string count = read_file(curl_dir_ / "count");
        return count.empty() ? 0 : std::stoi(count);
    }
    std::vector<std::string> curl_args(int call) const { return lines_of(curl_dir_ / ("args." + std::to_string(call))); }

    // The SHA-256 of a file, from Python's hashlib.
    std::string sha256_of(const fs::path &file) {
        const fs::path out = base() / "digest.txt";
        EXPECT_TRUE(python("import hashlib,sys; open(sys.argv[2],'w').write(hashlib.sha256(open(sys.argv[1],'rb')"
                           ".read()).hexdigest())",
                           {file.string(), out.string()}));
        return read_file(out);
    }

    fs::path cache() const { return quensel_base(); }

    fs::path bin_, curl_dir_, root_;
    std::string old_path_;
    bool had_path_ = false;
};

}  // namespace tools_test
