// The routing of a pick: the switch that forces the built-in browser, the
// desktop dialog per mode with what it is handed, its three answers, and
// the fall-back into the browser within the same call.
#include "tests/launcher-picker/picker_support.h"

namespace pick_test {
namespace {

using Routing = PickWorld;

PickRequest request(int mode, const std::shared_ptr<Seen> &seen) {
    PickRequest r;
    r.mode = mode;
    r.title = "Choose a disc";
    r.patterns = {"*.cue", "*.bin"};
    r.filter_label = "Discs";
    r.on_pick = counting(seen);
    return r;
}

TEST_F(Routing, TheSwitchForcesTheBrowser) {
    install_zenity();
    answer("/games/a.cue\n");
    struct Case {
        const char *value;  // null: unset
        bool builtin;
    };
    const Case cases[] = {{"1", true},       {"yes", true},       {"True", true},    {nullptr, false},
                          {"", false},       {"0", false},        {"false", false},  {"FALSE", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : "unset");
        c.value ? setenv("VORLIN_UI_BUILTIN_FILE_PICKER", c.value, 1) : unsetenv("VORLIN_UI_BUILTIN_FILE_PICKER");
        g_picker = BuiltinPickerState{};
        forget_calls();
        auto seen = std::make_shared<Seen>();
        ui_pick(nullptr, request(PickOpen, seen));
        EXPECT_EQ(g_picker.open, c.builtin);
        EXPECT_EQ(zenity_ran(), !c.builtin);
        EXPECT_FALSE(g_native_picker_failed);
        EXPECT_EQ(seen->calls, c.builtin ? std::vector<std::string>{} : std::vector<std::string>{"/games/a.cue"});
    }
}

TEST_F(Routing, DesktopAnswers) {
    install_zenity();
    // A path: the callback once, before ui_pick returns; no browser.
    auto chosen = std::make_shared<Seen>();
    answer("/games/b.cue\n");
    ui_pick(nullptr, request(PickOpen, chosen));
    EXPECT_EQ(chosen->calls, std::vector<std::string>{"/games/b.cue"});
    EXPECT_EQ(chosen->destroyed, 1);
    EXPECT_FALSE(g_picker.open);
    // A cancel: once with null; no browser.
    auto cancelled = std::make_shared<Seen>();
    answer("", 1);
    ui_pick(nullptr, request(PickOpen, cancelled));
    EXPECT_EQ(cancelled->calls, std::vector<std::string>{"(null)"});
    EXPECT_FALSE(g_picker.open);
    EXPECT_FALSE(g_native_picker_failed);
}

TEST_F(Routing, AFailedDialogContinuesInTheBrowser) {
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "no such program" : "exit status 7");
        fs::remove_all(bin_);
        fs::create_directories(bin_);
        install_zenity(broken);
        answer("", 7);
        g_native_picker_failed = false;
        auto seen = std::make_shared<Seen>();
        testing::internal::CaptureStderr();
        ui_pick(nullptr, request(PickOpen, seen));
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(g_native_picker_failed);
        ASSERT_TRUE(g_picker.open);
        EXPECT_EQ(std::string(g_picker.title), "Choose a disc");
        EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.cue", "*.bin"}));
        EXPECT_EQ(g_picker.filter_label, "Discs");
        EXPECT_TRUE(seen->calls.empty());
        // The same callback waits in the browser.
        builtin_picker_finish("/games/c.cue");
        EXPECT_EQ(seen->calls, std::vector<std::string>{"/games/c.cue"});
        EXPECT_FALSE(g_picker.open);
    }
}

TEST_F(Routing, WhatTheDialogIsHandedPerMode) {
    install_zenity();
    answer("/somewhere\n");
    struct Case {
        int mode;
        const char *title;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {PickOpen, "Choose a disc", {"--file-selection", "--title=Choose a disc", "--file-filter=Discs | *.cue *.bin"}},
        {PickSave, "Choose a disc",
         {"--file-selection", "--save", "--confirm-overwrite", "--title=Choose a disc",
          "--file-filter=Discs | *.cue *.bin"}},
        {PickFolder, "Choose a disc", {"--file-selection", "--directory", "--title=Choose a disc"}},
        // An empty title goes as none: the dialog's own default.
        {PickFolder, "", {"--file-selection", "--directory", "--title=Select folder"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.title);
        forget_calls();
        auto seen = std::make_shared<Seen>();
        PickRequest r = request(c.mode, seen);
        r.title = c.title;
        ui_pick(nullptr, std::move(r));
        EXPECT_EQ(zenity_args(), c.args);
    }
    // The file builders: an Open request with the fields given, and a
    // Folder request with the title only.
    forget_calls();
    auto seen = std::make_shared<Seen>();
    ui_pick_file(nullptr, nullptr, {}, nullptr, counting(seen));
    EXPECT_EQ(zenity_args(), (std::vector<std::string>{"--file-selection", "--title=Select file", "--file-filter=*",
                                                       "--file-filter=All files | *"}));
    ui_pick_folder(nullptr, "Where", counting(seen));
    EXPECT_EQ(zenity_args(), (std::vector<std::string>{"--file-selection", "--directory", "--title=Where"}));
    EXPECT_EQ(seen->calls, (std::vector<std::string>{"/somewhere", "/somewhere"}));
}

TEST_F(Routing, NoDesktopDialogOpensTheBrowser) {
    setenv("PATH", bin_.c_str(), 1);
    ASSERT_EQ(launcher_native_file_picker_available(), 0);
    auto seen = std::make_shared<Seen>();
    ui_pick(nullptr, request(PickSave, seen));
    EXPECT_TRUE(g_picker.open);
    EXPECT_EQ(g_picker.mode, PickSave);
    EXPECT_FALSE(g_native_picker_failed);
    EXPECT_TRUE(seen->calls.empty());
}

// The request's release: the callback goes first, while the texts and
// the list it might refer to are still whole.
struct ReleaseWatch {
    const PickRequest *owner = nullptr;
    std::shared_ptr<std::string> report;
    void operator()(const char *) const {}
    ~ReleaseWatch() {
        if (!owner || !report) return;
        const bool whole = owner->title == "Title of the request" && owner->start_path == "/start/of/it" &&
                           owner->filter_label == "Label of the request" && owner->patterns.size() == 2 &&
                           owner->patterns[1] == "*.second";
        *report = whole ? "whole" : "released";
    }
};

TEST(PickRequestRelease, TheCallbackGoesFirst) {
    auto report = std::make_shared<std::string>();
    {
        auto r = std::make_unique<PickRequest>();
        r->title = "Title of the request";
        r->patterns = {"*.first", "*.second"};
        r->filter_label = "Label of the request";
        r->start_path = "/start/of/it";
        r->on_pick = ReleaseWatch{r.get(), report};
        *report = "";  // the watch's temporary went without an owner's check
    }
    EXPECT_EQ(*report, "whole");
}

}  // namespace
}  // namespace pick_test
