// A test whose working directory is a fresh scratch folder for its run,
// put back when it ends (for code that writes beside the working
// directory, such as the launcher's sidecar files).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.h"

class ScratchCwdTest : public testing::Test {
protected:
    explicit ScratchCwdTest(const char *stem) : scratch(stem) {}
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(scratch.path());
    }
    void TearDown() override { std::filesystem::current_path(old_cwd); }

    std::string at(const std::string &rel) const { return scratch.file(rel); }

    ScratchDir scratch;
    std::filesystem::path old_cwd;
};
