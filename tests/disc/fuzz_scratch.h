// The fuzz targets' working folder: made once under the temporary folder,
// removed with everything in it when the process ends.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace discfuzz {

class Scratch {
public:
    explicit Scratch(const char *stem) {
        const char *tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "_XXXXXX";
        if (!mkdtemp(tmpl.data())) {
            std::perror(tmpl.c_str());
            std::abort();
        }
        dir_ = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    const std::filesystem::path &dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// An invariant of the reader that an input broke: a crash the fuzzer keeps.
[[noreturn]] inline void broken(const char *what) {
    std::fprintf(stderr, "fuzz: invariant broken: %s\n", what);
    std::abort();
}

} // namespace discfuzz
