// psx-config-check: loads configuration files with the runtime's own readers
// and says whether the runtime would accept them.
//
//   psx-config-check [--game FILE] [--settings FILE] [--options FILE]
//                    [--bios-profile FILE] [--overlay-hash FILE] ...
//
// For each file, in the order given, prints one line and goes on:
//   --game      game.toml: "ok: <absolute path>", or the line naming the
//               file and what is wrong with it;
//   --settings  settings.toml: "ok: <path>", or "<path>: not valid TOML"
//               (the runtime then moves the file aside and starts afresh);
//   --options   game_options.toml: "ok: <path>: N options", or the line
//               naming the file and what is wrong with it;
//   --bios-profile  a BIOS profile of the code generator: "ok: <absolute
//               path>", or the line naming the file and what is wrong with it;
//   --overlay-hash  game.toml: its overlay configuration hash (the overlay
//               cache's folder name carries it) as eight lower-case hex
//               digits, or the line naming the file and what is wrong with it.
// Exits 0 when every file is accepted, else 2 (also for a bad command line).
// An error line is the reader's message when it already begins with the
// file's absolute path, else the path, ": " and the message; a message of
// several lines (the TOML library's, with its source excerpt) is joined into
// one.
#include "config/config_loader.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char *s_prog = "psx-config-check";

[[noreturn]] void usage(const char *what) {
    std::fprintf(stderr,
                 "%s: %s\nusage: %s [--game FILE] [--settings FILE] [--options FILE] [--bios-profile FILE] "
                 "[--overlay-hash FILE] ...\n",
                 s_prog, what, s_prog);
    std::exit(2);
}

// The lines of a message trimmed and joined with single spaces; blank lines
// and the excerpt's bare "|" gutters dropped, other control bytes shown as '?'.
std::string one_line(const std::string &message) {
    std::string out, line;
    auto flush = [&] {
        size_t a = line.find_first_not_of(" \t");
        size_t b = line.find_last_not_of(" \t");
        if (a != std::string::npos) {
            std::string text = line.substr(a, b - a + 1);
            if (text != "|") {
                if (!out.empty()) out += ' ';
                out += text;
            }
        }
        line.clear();
    };
    for (char c : message) {
        if (c == '\n' || c == '\r') flush();
        else line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    }
    flush();
    return out;
}

std::string absolute_text(const std::filesystem::path &file) {
    return (file.has_root_directory() ? file : std::filesystem::absolute(file)).string();
}

// The error line: the message, led by the file's path unless it has it.
int refuse(const std::string &path_text, const std::string &what) {
    std::string message = one_line(what);
    if (message.compare(0, path_text.size(), path_text) != 0) message = path_text + ": " + message;
    std::fprintf(stderr, "%s\n", message.c_str());
    return 2;
}

int check_game(const std::filesystem::path &file) {
    std::string path_text;
    try {
        path_text = absolute_text(file);
        TolvaneV4::GameConfig cfg = TolvaneV4::load_game_config(file);
        std::printf("ok: %s\n", cfg.config_path.c_str());
        return 0;
    } catch (const std::exception &e) {
        return refuse(path_text, e.what());
    }
}

int check_settings(const std::filesystem::path &file) {
    std::string path_text;
    try {
        path_text = absolute_text(file);
    } catch (const std::exception &e) {
        return refuse(file.string(), e.what());
    }
    if (TolvaneV4::load_user_settings(file).parse_failed) return refuse(path_text, "not valid TOML");
    std::printf("ok: %s\n", path_text.c_str());
    return 0;
}

int check_options(const std::filesystem::path &file) {
    std::string path_text;
    try {
        path_text = absolute_text(file);
        const size_t count = TolvaneV4::load_game_options(file).size();
        std::printf("ok: %s: %zu options\n", path_text.c_str(), count);
        return 0;
    } catch (const std::exception &e) {
        return refuse(path_text, e.what());
    }
}

int print_overlay_hash(const std::filesystem::path &file) {
    std::string path_text;
    try {
        path_text = absolute_text(file);
        const TolvaneV4::GameConfig cfg = TolvaneV4::load_game_config(file);
        std::printf("%08x\n", TolvaneV4::overlay_codegen_config_hash(cfg));
        return 0;
    } catch (const std::exception &e) {
        return refuse(path_text, e.what());
    }
}

int check_bios_profile(const std::filesystem::path &file) {
    std::string path_text;
    try {
        path_text = absolute_text(file);
        TolvaneV4::BiosConfig cfg = TolvaneV4::load_bios_config(file);
        std::printf("ok: %s\n", cfg.config_path.c_str());
        return 0;
    } catch (const std::exception &e) {
        return refuse(path_text, e.what());
    }
}

} // namespace

int main(int argc, char **argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    setvbuf(stderr, nullptr, _IOLBF, 0);
    struct Check {
        int (*run)(const std::filesystem::path &);
        const char *file;
    };
    std::vector<Check> checks;
    for (int i = 1; i < argc; i++) {
        const std::string flag = argv[i];
        int (*run)(const std::filesystem::path &) = nullptr;
        if (flag == "--game") run = check_game;
        else if (flag == "--settings") run = check_settings;
        else if (flag == "--options") run = check_options;
        else if (flag == "--bios-profile") run = check_bios_profile;
        else if (flag == "--overlay-hash") run = print_overlay_hash;
        else usage(("unknown argument '" + flag + "'").c_str());
        if (i + 1 >= argc) usage((flag + " needs a FILE").c_str());
        checks.push_back({run, argv[++i]});
    }
    if (checks.empty()) usage("nothing to check");
    int status = 0;
    for (const Check &c : checks)
        if (c.run(c.file) != 0) status = 2;
    return status;
}
