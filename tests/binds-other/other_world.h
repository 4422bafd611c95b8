// What the other consoles' binding tests share: the binding model's
// scratch folder (tests/binds-model/model_world.h), SDL scancodes by name,
// and a file's lines.
#pragma once

#include <SDL3/SDL_scancode.h>

#include <sstream>
#include <string>
#include <vector>

#include "input/launcher_binds_state.h"
#include "tests/binds-model/model_world.h"

namespace botest {

namespace fs = std::filesystem;
using binds_test::kGuidA;
using binds_test::kGuidB;
using binds_test::read_file;
using binds_test::write_file;

inline std::vector<std::string> file_lines(const std::string &path) {
    std::vector<std::string> out;
    std::istringstream in(read_file(path));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

inline bool has_line(const std::string &path, const std::string &line) {
    for (const std::string &l : file_lines(path))
        if (l == line) return true;
    return false;
}

// A line equal to line once runs of spaces count as one.
inline bool has_spaced_line(const std::string &path, const std::string &line) {
    for (std::string l : file_lines(path)) {
        std::string one;
        for (char c : l)
            if (c != ' ' || one.empty() || one.back() != ' ') one += c;
        if (one == line) return true;
    }
    return false;
}

// The lines after "[section]" up to the next header or blank line.
inline std::vector<std::string> section_lines(const std::string &path, const std::string &section) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string &l : file_lines(path)) {
        if (!l.empty() && l[0] == '[') {
            in = l == "[" + section + "]";
            continue;
        }
        if (in && !l.empty() && l[0] != '#') out.push_back(l);
    }
    return out;
}

class OtherFolder : public bmtest::ModelFolder {};

}  // namespace botest
