// psx-config-check: loads a configuration file with the runtime's own reader
// and says whether the runtime would accept it.
//
//   psx-config-check --game FILE
//
// Prints "ok: <absolute path>" and exits 0, or prints one line naming the file
// and what is wrong with it and exits 2 (also for a bad command line). The
// line is the reader's message when it already begins with the file's
// absolute path, else the path, ": " and the message; a message of several
// lines (the TOML library's, with its source excerpt) is joined into one.
#include "config/config_loader.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

namespace {

const char *s_prog = "psx-config-check";

[[noreturn]] void usage(const char *what) {
    std::fprintf(stderr, "%s: %s\nusage: %s --game FILE\n", s_prog, what, s_prog);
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

} // namespace

int main(int argc, char **argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    setvbuf(stderr, nullptr, _IOLBF, 0);
    const char *game = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--game") != 0) usage((std::string("unknown argument '") + argv[i] + "'").c_str());
        if (i + 1 >= argc) usage("--game needs a FILE");
        game = argv[++i];
    }
    if (!game) usage("nothing to check");

    std::filesystem::path file(game);
    std::string path_text;
    try {
        path_text = (file.has_root_directory() ? file : std::filesystem::absolute(file)).string();
        TolvaneV4::GameConfig cfg = TolvaneV4::load_game_config(file);
        std::printf("ok: %s\n", cfg.config_path.c_str());
        return 0;
    } catch (const std::exception &e) {
        std::string message = one_line(e.what());
        if (message.compare(0, path_text.size(), path_text) != 0)
            message = path_text + ": " + message;
        std::fprintf(stderr, "%s\n", message.c_str());
        return 2;
    }
}
