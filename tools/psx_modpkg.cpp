// psx-modpkg: the mod package manager from the command line (test
// equipment).
//
//   psx-modpkg manifest FILE
//   psx-modpkg scan ROOT
//   psx-modpkg resolve ROOT --game ID [--exe HEX] [--disc HEX] [--load] [--save] [edits...]
//
// manifest: reads FILE as a package's manifest.toml and prints
// "ok: <absolute path>" (exit 0), or the reader's error line, which begins
// with the path, on standard error (exit 2).
// scan: scans the mods root ROOT (moving its older "packages" tree into
// "installed") and prints one line per catalog version,
// "<id> <version> <bundled|installed>" in catalog order, then one
// "ignored: <problem>" line per refused version (exit 0); when the scan
// fails, its error on standard error (exit 2).
// resolve: scans ROOT (refused versions as "ignored: " lines on standard
// error); with --load reads the player's state file ROOT/state.toml (a
// refusal prints its line on standard error, exit 2); then applies the
// edits in order, each through one setter:
//   --version P=V   --enable P   --disable P   --on P/F   --off P/F
//   --set P/O=V (a package option)   --set P/F/O=V (a feature option)
//   --resource P/F/R=PATH
// printing "refused: <message>" for each refusal (exit 2 after the edits,
// without resolving); --plugin ID registers an activation plugin that does
// nothing under ID. Then it resolves for the game and hashes given: an ok
// plan prints its canonical text and "fingerprint: <hex>" (exit 0), any
// other one "error: <text>" per error (exit 2). With --save an ok plan's
// selections are then written to the state file, printing "saved: <path>",
// or the refusal as "error: <text>" (exit 2). A bad command line exits 2
// too.
//
//   psx-modpkg install ROOT FILE
//   psx-modpkg remove ROOT ID VERSION [--load]
//
// install: scans ROOT, installs the package archive FILE and prints
// "installed: <id> <version>" (exit 0), or FILE, ": " and the refusal on
// standard error (exit 2). remove: scans ROOT (with --load the selections
// of ROOT/state.toml decide what is in use), removes the installed version
// and prints "removed: <id> <version>" (exit 0), or the refusal on standard
// error (exit 2).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "modpkg/mod_package_manager.h"
#include "modpkg/mod_plugin_registry.h"
#include "modpkg/mod_resolve_internal.h"

namespace {

const char *s_prog = "psx-modpkg";

[[noreturn]] void usage(const std::string &what) {
    std::fprintf(stderr,
                 "%s: %s\nusage: %s manifest FILE | scan ROOT | resolve ROOT --game ID [--exe HEX] [--disc HEX] "
                 "[--load] [--save] [edits] | install ROOT FILE | remove ROOT ID VERSION [--load]\n",
                 s_prog, what.c_str(), s_prog);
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

void s_plugin_does_nothing() {}

// "a/b=c" into {"a", "b"} and "c": the value is everything after the first
// "=", the left side splits at every "/".
bool split_edit(const std::string &text, std::vector<std::string> &ids, std::string &value, bool has_value) {
    std::string left = text;
    if (has_value) {
        const size_t eq = text.find('=');
        if (eq == std::string::npos) return false;
        left = text.substr(0, eq);
        value = text.substr(eq + 1);
    }
    ids.clear();
    size_t start = 0;
    for (;;) {
        const size_t slash = left.find('/', start);
        ids.push_back(left.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

// One edit through its setter; false for a word this command does not know
// or a malformed argument (usage), with refused set on a refusal.
bool apply_edit(TolvaneV4::ModPackageManager &m, const std::string &flag, const std::string &arg, bool &refused) {
    std::vector<std::string> ids;
    std::string value, error;
    bool ok = true;
    if (flag == "--version") {
        if (!split_edit(arg, ids, value, true) || ids.size() != 1) return false;
        ok = m.select_version(ids[0], value, &error);
    } else if (flag == "--enable" || flag == "--disable") {
        ok = m.set_enabled(arg, flag == "--enable", &error);
    } else if (flag == "--on" || flag == "--off") {
        if (!split_edit(arg, ids, value, false) || ids.size() != 2) return false;
        ok = m.set_feature_enabled(ids[0], ids[1], flag == "--on", &error);
    } else if (flag == "--set") {
        if (!split_edit(arg, ids, value, true)) return false;
        if (ids.size() == 2) ok = m.set_option(ids[0], ids[1], value, &error);
        else if (ids.size() == 3) ok = m.set_feature_option(ids[0], ids[1], ids[2], value, &error);
        else return false;
    } else if (flag == "--resource") {
        if (!split_edit(arg, ids, value, true) || ids.size() != 3) return false;
        ok = m.set_feature_resource_path(ids[0], ids[1], ids[2], value, &error);
    } else if (flag == "--plugin") {
        TolvaneV4::mod_register_activation_plugin(arg, s_plugin_does_nothing);
    } else {
        return false;
    }
    if (!ok) {
        std::printf("refused: %s\n", one_line(error).c_str());
        refused = true;
    }
    return true;
}

int resolve_root(int argc, char **argv) {
    TolvaneV4::ModPackageManager manager(argv[2]);
    std::string error, game, exe, disc;
    bool have_game = false, load = false, save = false;
    // The hashes, the game and the state switches first, so that a bad
    // command line stops before anything is scanned. Every other word takes
    // a value.
    for (int i = 3; i < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--load" || flag == "--save") {
            (flag == "--load" ? load : save) = true;
            i--;
            continue;
        }
        if (i + 1 >= argc) usage(flag + " needs a value");
        if (flag == "--game") game = argv[i + 1], have_game = true;
        else if (flag == "--exe") exe = argv[i + 1];
        else if (flag == "--disc") disc = argv[i + 1];
    }
    if (!have_game) usage("resolve needs --game ID");
    if (!manager.scan(&error)) {
        std::fprintf(stderr, "%s\n", one_line(error).c_str());
        return 2;
    }
    for (const std::string &problem : manager.problems) std::fprintf(stderr, "ignored: %s\n", one_line(problem).c_str());
    if (load && !manager.load_state(&error)) {
        std::fprintf(stderr, "%s\n", one_line(error).c_str());
        return 2;
    }
    bool refused = false;
    for (int i = 3; i < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--load" || flag == "--save") {
            i--;
            continue;
        }
        if (flag == "--game" || flag == "--exe" || flag == "--disc") continue;
        if (!apply_edit(manager, flag, argv[i + 1], refused)) usage("bad edit " + flag + " " + argv[i + 1]);
    }
    if (refused) return 2;
    const TolvaneV4::ModResolution r = manager.resolve(game, exe, disc);
    if (!r.ok) {
        for (const std::string &e : r.errors) std::printf("error: %s\n", one_line(e).c_str());
        return 2;
    }
    const std::string text = TolvaneV4::canonical_resolution(r.packages, r.selections, r.writes, r.overlays,
                                                             r.derived_discs, r.plugins, r.resources, disc);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::printf("fingerprint: %s\n", r.fingerprint.c_str());
    if (save) {
        if (!manager.save_state(&error)) {
            std::printf("error: %s\n", one_line(error).c_str());
            return 2;
        }
        std::printf("saved: %s\n", (manager.root / "state.toml").c_str());
    }
    return 0;
}

int install_archive(const std::filesystem::path &root, const std::filesystem::path &file) {
    TolvaneV4::ModPackageManager manager(root);
    std::string error, id, version;
    if (!manager.scan(&error)) {
        std::fprintf(stderr, "%s\n", one_line(error).c_str());
        return 2;
    }
    // The manager's text as it is, beside the file the player chose.
    if (!manager.install_archive(file, &id, &version, &error)) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), one_line(error).c_str());
        return 2;
    }
    std::printf("installed: %s %s\n", one_line(id).c_str(), one_line(version).c_str());
    return 0;
}

int remove_version(int argc, char **argv) {
    if (argc != 5 && !(argc == 6 && std::string(argv[5]) == "--load")) usage("remove needs ROOT ID VERSION [--load]");
    TolvaneV4::ModPackageManager manager(argv[2]);
    std::string error;
    if (!manager.scan(&error) || (argc == 6 && !manager.load_state(&error))) {
        std::fprintf(stderr, "%s\n", one_line(error).c_str());
        return 2;
    }
    if (!manager.remove_version(argv[3], argv[4], &error)) {
        std::fprintf(stderr, "%s\n", one_line(error).c_str());
        return 2;
    }
    std::printf("removed: %s %s\n", one_line(argv[3]).c_str(), one_line(argv[4]).c_str());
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
    if (command == "resolve") {
        if (argc < 3) usage("resolve needs a ROOT");
        return resolve_root(argc, argv);
    }
    if (command == "install") {
        if (argc != 4) usage("install needs ROOT FILE");
        return install_archive(argv[2], argv[3]);
    }
    if (command == "remove") return remove_version(argc, argv);
    usage("unknown command '" + command + "'");
}
