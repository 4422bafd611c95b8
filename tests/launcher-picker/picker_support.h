// What the file-picking tests share: the environment they change saved
// and restored, our fake zenity and kdialog (tests/support/fake_tools/
// picker) first on PATH recording their calls, the browser's state
// emptied, and callbacks that count their calls and their destruction.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/launcher_file_picker.h"
#include "launcher/launcher_pick.h"
#include "tests/support/scratch_dir.h"

namespace pick_test {

namespace fs = std::filesystem;

inline void write_text(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string read_text(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What one callback saw: its calls with their paths ("(null)" for none)
// and whether every copy of it is gone.
struct Seen {
    std::vector<std::string> calls;
    int destroyed = 0;
};

// Destroyed with the last copy of the callback that holds it.
struct Token {
    explicit Token(std::shared_ptr<Seen> s) : seen(std::move(s)) {}
    Token(const Token &) = delete;
    ~Token() { ++seen->destroyed; }
    std::shared_ptr<Seen> seen;
};

// A callback recording into seen; then (when set) runs after its call.
inline PickCallback counting(const std::shared_ptr<Seen> &seen, std::function<void()> then = nullptr) {
    auto token = std::make_shared<Token>(seen);
    return [token, then](const char *path) {
        token->seen->calls.push_back(path ? path : "(null)");
        if (then) then();
    };
}

class PickWorld : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.ok());
        for (const char *var : kVars) {
            if (const char *v = getenv(var)) saved_[var] = v;
            if (std::string(var) != "PATH" && std::string(var) != "HOME") unsetenv(var);
        }
        answers_ = fs::path(scratch_.path()) / "answers";
        bin_ = fs::path(scratch_.path()) / "bin";
        fs::create_directories(answers_);
        fs::create_directories(bin_);
        setenv("FAKE_PICKER_DIR", answers_.c_str(), 1);
        setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
        old_warning_ = g_launcher_picker_warning;
        g_launcher_picker_warning = [](const char *, const char *) {};
        g_native_picker_failed = false;
        g_picker = BuiltinPickerState{};
        old_cwd_ = fs::current_path();
        fs::current_path(scratch_.path());
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        g_picker = BuiltinPickerState{};
        g_native_picker_failed = false;
        g_launcher_picker_warning = old_warning_;
        for (const char *var : kVars) {
            auto it = saved_.find(var);
            if (it != saved_.end()) setenv(var, it->second.c_str(), 1);
            else unsetenv(var);
        }
    }
    // zenity on PATH; broken: installed but its interpreter is missing.
    void install_zenity(bool broken = false) {
        if (broken) {
            write_text(bin_ / "zenity", "#!/nonexistent/interpreter\n");
            fs::permissions(bin_ / "zenity", fs::perms::owner_all);
        } else {
            fs::create_symlink(PSX_FAKE_TOOLS "/picker", bin_ / "zenity");
        }
    }
    void answer(const std::string &out, int status = 0) {
        write_text(answers_ / "zenity.out", out);
        write_text(answers_ / "zenity.status", std::to_string(status));
    }
    bool zenity_ran() const { return fs::exists(answers_ / "zenity.args"); }
    std::vector<std::string> zenity_args() const {
        std::vector<std::string> lines;
        std::istringstream in(read_text(answers_ / "zenity.args"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void forget_calls() { fs::remove(answers_ / "zenity.args"); }

    static constexpr const char *kVars[] = {"PATH", "FAKE_PICKER_DIR", "VORLIN_UI_BUILTIN_FILE_PICKER",
                                            "XDG_SESSION_DESKTOP", "XDG_CURRENT_DESKTOP", "HOME",
                                            "VORLIN_DISC_HINT", "VORLIN_APPIMAGE_PATH", "VORLIN_HOST_LD_LIBRARY_PATH"};
    ScratchDir scratch_{"launcher_picker"};
    fs::path answers_, bin_, old_cwd_;
    std::map<std::string, std::string> saved_;
    void (*old_warning_)(const char *, const char *) = nullptr;
};

}  // namespace pick_test
