// The compile backend's resolution with PSX_OVERLAY_BACKEND, its names,
// the code provider, and the toolchain probe over PATH.
#include "tests/overlay-autocompile/autocompile_world.h"

#include <filesystem>
#include <fstream>

namespace autocompile_test {
namespace {

// An environment variable set (or unset, for null) for one scope.
class EnvSetting {
public:
    // The old value is copied before the variable changes, since the text getenv points to may not
    // outlive setenv.
    EnvSetting(const char *name, const char *value) : name_(name) {
        if (const char *old = getenv(name)) old_ = old, had_ = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // had_ keeps an unset variable apart from one set to an empty text, so an unset one is removed
    // again instead of coming back empty.
    ~EnvSetting() {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

TEST(Backend, Resolution) {
    // A known name in the variable beats the configured one; "bogus" and an empty text are passed
    // over. "auto", null, empty and unknown names go by the toolchain flag, so "clang" with 1
    // gives gcc and an empty name with 0 gives tcc. A plain "gcc" holds even with the flag at 0.
    const struct {
        const char *configured, *env;
        int gcc_toolchain, want;
    } kCases[] = {
        {"tcc", "bogus", 1, OVERLAY_BACKEND_TCC},
        {"auto", nullptr, 0, OVERLAY_BACKEND_TCC},
        {"auto-no-gcc", nullptr, 1, OVERLAY_BACKEND_TCC},
        {"auto", nullptr, 1, OVERLAY_BACKEND_GCC},
        {nullptr, nullptr, 1, OVERLAY_BACKEND_GCC},
        {"", nullptr, 0, OVERLAY_BACKEND_TCC},
        {"clang", nullptr, 1, OVERLAY_BACKEND_GCC},
        {"gcc", nullptr, 0, OVERLAY_BACKEND_GCC},
        {"gcc", "tcc", 1, OVERLAY_BACKEND_TCC},
        {"gcc", "auto-no-gcc", 1, OVERLAY_BACKEND_TCC},
        {"tcc", "auto", 1, OVERLAY_BACKEND_GCC},
        {"tcc", "gcc", 0, OVERLAY_BACKEND_GCC},
        {"tcc", "", 1, OVERLAY_BACKEND_TCC},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::string(c.configured ? c.configured : "(null)") + " / " + (c.env ? c.env : "(unset)"));
        EnvSetting env("PSX_OVERLAY_BACKEND", c.env);
        EXPECT_EQ(overlay_backend_resolve(c.configured, c.gcc_toolchain), c.want);
        // No arguments here: the resolve just above must have stored its result.
        EXPECT_EQ(overlay_backend_active(), c.want);
    }
    EXPECT_STREQ(overlay_backend_name(0), "auto");
    EXPECT_STREQ(overlay_backend_name(1), "gcc");
    EXPECT_STREQ(overlay_backend_name(2), "auto");
    EXPECT_STREQ(overlay_backend_name(3), "tcc");
    EXPECT_STREQ(overlay_backend_name(4), "auto-no-gcc");
    EXPECT_STREQ(overlay_backend_name(-1), "auto");
}

TEST(Backend, CodeProvider) {
    const CodeProvider *p = code_provider_active();
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "gcc");
    EXPECT_EQ(p->configured, &autocompile_configured);
    EXPECT_EQ(p->request, &autocompile_request);
    EXPECT_EQ(p->busy, &autocompile_busy);
    EXPECT_EQ(p->poll, &autocompile_poll_main);
    // Unset for the scope, because a value from the caller's environment would override the "tcc"
    // below.
    EnvSetting env("PSX_OVERLAY_BACKEND", nullptr);
    code_provider_init("tcc", 1);
    EXPECT_EQ(overlay_backend_active(), OVERLAY_BACKEND_TCC);
    // The same table stays active, name "gcc" included, although the backend is now tcc.
    EXPECT_EQ(code_provider_active(), p);
}

// A folder path of exactly the length given, under the scratch folder.
std::string folder_of_length(const ScratchDir &dir, size_t length) {
    std::string path = dir.path() + "/len";
    while (path.size() + 101 < length) path += "/" + std::string(100, 'd');
    // The loop stops with 1 to 101 characters to go, and the slash takes one. From a path of 10
    // towards 480 it reaches 414, the slash makes 415 and 65 letters fill the rest. The starting
    // path must be shorter than the length asked for, or the subtraction wraps.
    path += "/";
    path.append(length - path.size(), 'e');
    std::filesystem::create_directories(path);
    return path;
}

TEST(Toolchain, PathElements) {
    ScratchDir dir("autocompile_path");
    ASSERT_TRUE(dir.ok());
    auto folder_with = [&](const std::string &name, const char *tool) {
        std::filesystem::create_directories(dir.file(name));
        // The tool is an empty file without execute permission, so the cases that want 1 rest on
        // its presence alone.
        if (tool) std::ofstream(dir.file(name + "/" + tool)) << "";
        return dir.file(name);
    };
    const std::string empty = folder_with("empty", nullptr);
    const std::string with_cc = folder_with("cc", "cc");
    const std::string with_clang = folder_with("clang", "clang");
    std::string long480 = folder_of_length(dir, 480), long479 = folder_of_length(dir, 479);
    ASSERT_EQ(long480.size(), 480u);
    std::ofstream(long480 + "/gcc") << "";
    std::ofstream(long479 + "/gcc") << "";

    // Empty elements must neither end the scan nor count as a find. An element of 480 characters
    // is skipped although it holds a gcc; one of 479 is still looked at.
    const struct {
        const char *name;
        bool set;  // false: PATH unset
        std::string path;
        int want;
    } kCases[] = {
        {"empty_elements", true, "::" + empty + "::" + with_cc + ":", 1},
        {"leading_colon", true, ":" + with_clang, 1},
        {"none_present", true, empty + ":" + dir.file("absent"), 0},
        {"only_empty", true, "::", 0},
        {"long_element_skipped", true, long480 + ":" + empty, 0},
        {"just_under_the_limit", true, long479 + ":" + empty, 1},
        {"unset", false, "", 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EnvSetting env("PATH", c.set ? c.path.c_str() : nullptr);
        // Forgetting comes after PATH is set and before the question, or the previous case's
        // answer would be returned.
        autocompile_toolchain_forget_for_tests();
        EXPECT_EQ(autocompile_toolchain_available(), c.want);
    }
    // Answered once: a changed PATH is not looked at again.
    {
        EnvSetting env("PATH", with_cc.c_str());
        autocompile_toolchain_forget_for_tests();
        EXPECT_EQ(autocompile_toolchain_available(), 1);
        // Set past the guard on purpose; its destructor still puts back the PATH it saved first.
        setenv("PATH", empty.c_str(), 1);
        EXPECT_EQ(autocompile_toolchain_available(), 1);
    }
    // Drops the answer found under the test's PATH so that later tests in this process do not
    // inherit it.
    autocompile_toolchain_forget_for_tests();
}

}  // namespace
}  // namespace autocompile_test
