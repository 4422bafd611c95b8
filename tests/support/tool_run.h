// Runs a program of the build through the shell with its standard output and
// error captured together, for tests of the command-line tools.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct ToolRun {
    int status;          // the exit status, -1 when the program did not exit
    std::string output;  // standard output and standard error
};

// A path as one shell word, with a space after it.
inline std::string shell_word(const std::filesystem::path &p) {
    std::string word = "'";
    for (char c : p.string()) {
        if (c == '\'') word += "'\\''";
        else word += c;
    }
    return word + "' ";
}

// program args...; prefix is put before the program (environment settings).
inline ToolRun run_tool(const std::string &program, const std::string &args, const std::string &prefix = "") {
    std::string cmd = prefix + shell_word(program) + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    ToolRun r{-1, ""};
    if (!p) return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) r.output += buf;
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline std::vector<uint8_t> read_bytes(const std::filesystem::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void write_bytes(const std::filesystem::path &p, const std::vector<uint8_t> &bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}
