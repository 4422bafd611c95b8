// A scratch tree for the start-up's tests: files and folders made on
// demand, and the working directory moved into it for a test's lifetime.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"

class StartupTree {
public:
    StartupTree() : dir_("host_startup") {
        std::error_code ec;
        old_cwd_ = std::filesystem::current_path(ec);
    }
    ~StartupTree() {
        std::error_code ec;
        if (!old_cwd_.empty()) std::filesystem::current_path(old_cwd_, ec);
    }

    bool ok() const { return dir_.ok(); }
    std::filesystem::path root() const { return dir_.path(); }
    std::filesystem::path at(const std::string &rel) const { return root() / rel; }

    // A file with the given contents; its folders are made first.
    std::filesystem::path file(const std::string &rel, const std::string &text = "") const {
        std::filesystem::path p = at(rel);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::filesystem::path folder(const std::string &rel) const {
        std::filesystem::path p = at(rel);
        std::filesystem::create_directories(p);
        return p;
    }
    // Makes rel (a folder, made when missing) the working directory.
    void enter(const std::string &rel = "") const { std::filesystem::current_path(folder(rel)); }

private:
    ScratchDir dir_;
    std::filesystem::path old_cwd_;
};
