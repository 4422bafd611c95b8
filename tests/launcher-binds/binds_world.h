// What the launcher binding store tests share: a scratch folder for the
// files, their bytes, the temporaries a failed write may leave, captured
// output, the seams withdrawn after every test, and the PSX pad's inputs in
// the store's order.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/file_write.h"
#include "input/binding_file.h"
#include "tests/support/scratch_dir.h"

namespace binds_test {

// The PSX pad's inputs in the order of the launcher's stores.
enum Input { UP, DOWN, LEFT, RIGHT, TRIANGLE, CIRCLE, CROSS, SQUARE, L1, L2, R1, R2, L3, R3, START, SELECT,
             LS_UP, LS_DOWN, LS_LEFT, LS_RIGHT, RS_UP, RS_DOWN, RS_LEFT, RS_RIGHT };

// A literal's bytes, NULs included.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
}

inline std::string lines(std::initializer_list<const char *> list) {
    std::string text;
    for (const char *l : list) text.append(l).append("\n");
    return text;
}

// Files in dir other than those named.
inline std::vector<std::string> other_files(const std::string &dir, std::vector<std::string> known) {
    std::vector<std::string> others;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        bool listed = false;
        for (const std::string &k : known) listed |= name == k;
        if (!listed) others.push_back(name);
    }
    return others;
}

class BindsFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }
    void TearDown() override {
        file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
        binding_file_inject_read_failure(0);
    }
    std::string path(const char *name) const { return dir_.file(name); }

    // Runs f with standard output and standard error captured.
    template <class F>
    void captured(F f, std::string *out, std::string *err = nullptr) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        f();
        std::string o = ::testing::internal::GetCapturedStdout();
        std::string e = ::testing::internal::GetCapturedStderr();
        if (out) *out = o;
        if (err) *err = e;
    }

    // Runs f in the scratch folder as the current folder.
    template <class F>
    void in_folder(F f) {
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        f();
        std::filesystem::current_path(before);
    }

    ScratchDir dir_{"launcher_binds_test"};
};

}  // namespace binds_test
