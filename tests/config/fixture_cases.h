// Fixture folders of refused configuration files: <dir>/<case>/ holds the
// file (game.toml, or profile.toml for a BIOS profile) and expected.txt, one
// line "<kind>: <text>" with $CONFIG standing for the file's absolute path:
//   exact    the message, verbatim
//   prefix   the message begins with the text (the library's text follows)
//   library  the TOML library's own error, naming the file and the key <text>
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace config_test {

struct Fixture {
    std::string name;
    std::string file;  // "game.toml" or "profile.toml"
    std::string kind;
    std::string text;  // with $CONFIG
};

inline void PrintTo(const Fixture &f, std::ostream *os) { *os << f.name; }

inline std::string slurp(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every case of the folder, sorted by name.
inline std::vector<Fixture> fixtures(const std::filesystem::path &dir) {
    std::vector<Fixture> out;
    for (const std::filesystem::directory_entry &e : std::filesystem::directory_iterator(dir)) {
        std::string line = slurp(e.path() / "expected.txt");
        if (!line.empty() && line.back() == '\n') line.pop_back();
        const size_t colon = line.find(": ");
        const std::string file = std::filesystem::exists(e.path() / "profile.toml") ? "profile.toml" : "game.toml";
        out.push_back({e.path().filename().string(), file, line.substr(0, colon), line.substr(colon + 2)});
    }
    std::sort(out.begin(), out.end(), [](const Fixture &a, const Fixture &b) { return a.name < b.name; });
    return out;
}

inline std::string with_path(std::string text, const std::string &path) {
    for (size_t at; (at = text.find("$CONFIG")) != std::string::npos;) text.replace(at, 7, path);
    return text;
}

// A reader's refusal of the file against the fixture's expectation.
inline void expect_refusal(const Fixture &f, const std::filesystem::path &file, const std::exception &e) {
    const std::string expected = with_path(f.text, file.string());
    const std::string message = e.what();
    const bool own = dynamic_cast<const std::runtime_error *>(&e) != nullptr;
    if (f.kind == "exact") {
        EXPECT_TRUE(own);
        EXPECT_EQ(message, expected);
    } else if (f.kind == "prefix") {
        EXPECT_TRUE(own);
        EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
        EXPECT_GT(message.size(), expected.size());  // the library's text follows
    } else {
        ASSERT_EQ(f.kind, "library");
        EXPECT_FALSE(own) << message;
        EXPECT_NE(message.find(file.string()), std::string::npos) << message;
        EXPECT_NE(message.find(f.text), std::string::npos) << message;
    }
}

// psx-config-check's verdict: its output without the reader's warning lines
// (the deprecated warm-route table warns on standard error before any
// verdict).
struct Verdict {
    int lines;
    std::string line;  // the last one, without its line feed
};
inline Verdict verdict(const std::string &output) {
    Verdict v{0, ""};
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("tolvane: warning: ", 0) == 0) continue;
        v.lines++;
        v.line = line;
    }
    return v;
}

// The tool's one line for the refused file against the fixture: the message
// led by the file's path.
inline void expect_tool_line(const Fixture &f, const std::filesystem::path &file, const std::string &line) {
    const std::string expected = with_path(f.text, file.string());
    const std::string named = file.string() + ": ";
    if (f.kind == "exact") {
        EXPECT_EQ(line, expected.rfind(named, 0) == 0 ? expected : named + expected);
    } else {
        EXPECT_EQ(line.substr(0, named.size()), named) << line;
        if (f.kind == "library") EXPECT_NE(line.find(f.text), std::string::npos) << line;
        else EXPECT_NE(line.find(expected), std::string::npos) << line;
    }
}

} // namespace config_test
