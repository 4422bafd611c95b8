// The desktop's file pickers through fake zenity and kdialog scripts
// (tests/support/fake_tools/picker) that record their arguments and
// environment and give a chosen answer: which program runs on which
// desktop, the exact argument vectors, the answers and their failure
// lines, the cleaned environment, the file-type check with its warning box
// and the self-test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launcher/launcher_file_picker.h"
#include "tests/codegen-host/codegen_fixture.h"

namespace {

namespace fs = std::filesystem;
using codegen_test::read_file;
using codegen_test::write_file;

// Drives the launcher's file picker calls against fake zenity and kdialog programs placed first on
// PATH. A test installs programs, writes the answer they are to give, makes a call, then compares
// the result, the path, the recorded arguments or environment and the lines on standard error. The
// answers and records are files in one folder, which the fakes find through FAKE_PICKER_DIR. The
// environment and the warning hook belong to the whole process, so the fixture saves them before
// each test and puts them back after; a test that changes another variable must add it to this
// list.
const char *const kSavedVars[] = {"PATH", "XDG_SESSION_DESKTOP", "XDG_CURRENT_DESKTOP", "FAKE_PICKER_DIR",
                                  "VORLIN_HOST_LD_LIBRARY_PATH", "VORLIN_UI_PICKER_SELFTEST", "LD_PRELOAD",
                                  "PYTHONPATH", "APPIMAGE", "GTK_PATH", "LD_LIBRARY_PATH", "QT_PLUGIN_PATH"};

// Global because the warning hook is a plain function pointer and cannot carry a fixture with it.
// SetUp empties it for each test.
std::vector<std::pair<std::string, std::string>> g_warnings;
void record_warning(const char *title, const char *text) { g_warnings.emplace_back(title, text); }

// Gives each test its own program and answer folders, a neutral desktop and a recording warning
// hook. The helpers write the files the fakes read and read back the files they leave.
class Picker : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.ok());
        for (const char *var : kSavedVars) {
            const char *v = std::getenv(var);
            // A variable that was unset gets no entry, so TearDown can tell it from one that was
            // set but empty.
            if (v) saved_[var] = v;
        }
        dir_ = fs::path(scratch_.path()) / "answers";
        bin_ = fs::path(scratch_.path()) / "bin";
        fs::create_directories(dir_);
        fs::create_directories(bin_);
        setenv("FAKE_PICKER_DIR", dir_.c_str(), 1);
        // The fakes' folder comes first, so a fake is found before a system program of the same
        // name.
        setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
        // Removes the traces of the desktop the tests are run from, which would otherwise decide
        // which picker is tried first.
        for (const char *var : {"XDG_SESSION_DESKTOP", "XDG_CURRENT_DESKTOP", "VORLIN_HOST_LD_LIBRARY_PATH",
                                "VORLIN_UI_PICKER_SELFTEST"})
            unsetenv(var);
        g_warnings.clear();
        old_warning_ = g_launcher_picker_warning;
        // Stands in for the real warning box, so a refused file leaves an entry to check.
        g_launcher_picker_warning = record_warning;
    }
    void TearDown() override {
        g_launcher_picker_warning = old_warning_;
        for (const char *var : kSavedVars) {
            auto it = saved_.find(var);
            // Variables that had no value before the test are unset again, not set to an empty
            // string.
            if (it != saved_.end()) setenv(var, it->second.c_str(), 1);
            else unsetenv(var);
        }
    }
    // name is zenity or kdialog; broken: installed but cannot be started.
    void install(const char *name, bool broken = false) {
        if (broken) {
            // The file exists and is executable, but its interpreter does not exist, so the system
            // refuses to start it. That is a different failure from a missing program and from one
            // that runs and exits with an error.
            write_file(bin_ / name, "#!/nonexistent/interpreter\n");
            fs::permissions(bin_ / name, fs::perms::owner_all);
        } else {
            // Both names link to the same script, while its answers and records are kept in files
            // named after the program.
            fs::create_symlink(PSX_FAKE_TOOLS "/picker", bin_ / name);
        }
    }
    void answer(const char *name, const std::string &out, int status = 0, const std::string &err = "") {
        write_file(dir_ / (std::string(name) + ".out"), out);
        write_file(dir_ / (std::string(name) + ".status"), std::to_string(status));
        // The error file is written just for a non-empty text, and an older one is not removed.
        // Cases that differ in it must clear the folder between them.
        if (!err.empty()) write_file(dir_ / (std::string(name) + ".err"), err);
    }
    std::vector<std::string> args_of(const char *name) {
        std::vector<std::string> lines;
        // The record holds one argument a line without the program's name, so index 0 is the first
        // real argument.
        std::istringstream in(read_file(dir_ / (std::string(name) + ".args")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool ran(const char *name) { return fs::exists(dir_ / (std::string(name) + ".args")); }

    // The call with standard error captured.
    template <class F>
    std::string with_stderr(F call) {
        // The capture takes in everything written to standard error during the call, so a failed
        // comparison should be made after it returns.
        testing::internal::CaptureStderr();
        call();
        return testing::internal::GetCapturedStderr();
    }

    ScratchDir scratch_{"file_picker"};
    fs::path dir_, bin_;
    std::map<std::string, std::string> saved_;
    void (*old_warning_)(const char *, const char *) = nullptr;
};

// Checks which program is asked first and which one steps in. Each program answers with its own
// path, so the returned path tells which one ran.
TEST_F(Picker, OrderOfAttempts) {
    struct Case {
        const char *session, *current;
        bool zenity, kdialog, kdialog_broken;
        int result;
        const char *runs;  // the program whose answer came back, or null
    };
    // With both installed, plasma picks kdialog and an unknown desktop picks zenity. On KDE a
    // kdialog that cannot start gives way to zenity, and on gnome without zenity kdialog is used.
    // With neither installed the result is -1, which differs from the 0 of a cancelled dialog.
    const Case cases[] = {
        {"plasma", nullptr, true, true, false, 1, "kdialog"},
        {nullptr, "KDE", true, true, true, 1, "zenity"},
        {"", "lxqt", false, true, false, 1, "kdialog"},
        {"gnome", nullptr, false, true, false, 1, "kdialog"},
        {nullptr, nullptr, true, true, false, 1, "zenity"},
        {nullptr, nullptr, false, false, false, -1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.session ? c.session : "-") + "/" + (c.current ? c.current : "-"));
        // Both folders are emptied so that no program or answer of the previous case remains.
        fs::remove_all(bin_);
        fs::remove_all(dir_);
        fs::create_directories(bin_);
        fs::create_directories(dir_);
        c.session ? setenv("XDG_SESSION_DESKTOP", c.session, 1) : unsetenv("XDG_SESSION_DESKTOP");
        c.current ? setenv("XDG_CURRENT_DESKTOP", c.current, 1) : unsetenv("XDG_CURRENT_DESKTOP");
        if (c.zenity) install("zenity");
        if (c.kdialog) install("kdialog", c.kdialog_broken);
        answer("zenity", "/games/from-zenity.cue\n");
        answer("kdialog", "/games/from-kdialog.cue\n");
        // Either program is enough for a native picker to count as available.
        EXPECT_EQ(launcher_native_file_picker_available(), c.zenity || c.kdialog ? 1 : 0);
        // The old content shows that the call empties the buffer even when no program gives an
        // answer.
        char out[256] = "stale";
        int result = 0;
        // The captured text is dropped here; the capture keeps the failure lines of the failing
        // cases out of the test's output.
        with_stderr([&] { result = launcher_try_pick_file(nullptr, nullptr, 0, nullptr, out, sizeof out); });
        EXPECT_EQ(result, c.result);
        // For "kdialog" this builds "/games/from-kdialog.cue": the newline the program printed
        // after the path must be gone.
        EXPECT_EQ(std::string(out), c.runs ? std::string("/games/from-") + c.runs + ".cue" : "");
    }
}

TEST_F(Picker, ArgumentVectors) {
    install("zenity");
    install("kdialog");
    answer("zenity", "/x\n");
    answer("kdialog", "/x\n");
    std::vector<std::string> long_patterns;
    for (int i = 0; i < 30; ++i) long_patterns.push_back("*.ext" + std::to_string(1000 + i));  // 9 characters each
    // These pointers lead into the strings of long_patterns, which must not change from here on.
    std::vector<const char *> long_ptrs;
    for (const std::string &p : long_patterns) long_ptrs.push_back(p.c_str());
    // 25 patterns of 9 characters with spaces take 249 characters; the
    // 26th would pass 255.
    std::string cut;
    for (int i = 0; i < 25; ++i) cut += (i ? " " : "") + long_patterns[size_t(i)];
    // The empty entry in the middle is counted in the 3 passed below but must leave no trace, not
    // even a second space: the filter is "*.cue *.bin".
    const char *cue[] = {"*.cue", "", "*.bin"};

    struct Case {
        const char *desktop;
        int op;  // 0 open, 1 folder, 2 save
        const char *title;
        const char *const *patterns;
        int count;
        const char *label;
        std::vector<std::string> expected;
    };
    // The two programs take the label on opposite sides: "Discs | *.cue *.bin" for zenity, "*.cue
    // *.bin | Discs" for kdialog. Without patterns both get "*", and zenity also gets an "All
    // files" filter. A null title becomes "Select file", "Select folder" or "Save file", depending
    // on the call.
    const Case cases[] = {
        {"gnome", 0, "Pick disc", cue, 3, "Discs",
         {"zenity", "--file-selection", "--title=Pick disc", "--file-filter=Discs | *.cue *.bin"}},
        {"gnome", 0, nullptr, cue, 3, nullptr,
         {"zenity", "--file-selection", "--title=Select file", "--file-filter=*.cue *.bin"}},
        {"gnome", 0, "T", nullptr, 0, nullptr,
         {"zenity", "--file-selection", "--title=T", "--file-filter=*", "--file-filter=All files | *"}},
        {"gnome", 0, "T", long_ptrs.data(), 30, nullptr,
         {"zenity", "--file-selection", "--title=T", "--file-filter=" + cut}},
        {"gnome", 1, nullptr, nullptr, 0, nullptr,
         {"zenity", "--file-selection", "--directory", "--title=Select folder"}},
        {"gnome", 2, "Save as", cue, 1, "Sheet",
         {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Save as",
          "--file-filter=Sheet | *.cue"}},
        {"gnome", 2, nullptr, nullptr, 0, "Any",
         {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Save file",
          "--file-filter=Any | *", "--file-filter=All files | *"}},
        {"KDE", 0, "Pick disc", cue, 3, "Discs",
         {"kdialog", "--getopenfilename", ".", "*.cue *.bin | Discs", "--title", "Pick disc"}},
        {"KDE", 0, nullptr, nullptr, 0, nullptr, {"kdialog", "--getopenfilename", ".", "*", "--title", "Select file"}},
        {"KDE", 0, "T", long_ptrs.data(), 30, nullptr, {"kdialog", "--getopenfilename", ".", cut, "--title", "T"}},
        {"KDE", 1, "Where", nullptr, 0, nullptr, {"kdialog", "--getexistingdirectory", ".", "--title", "Where"}},
        {"KDE", 2, nullptr, cue, 3, "Discs",
         {"kdialog", "--getsavefilename", ".", "*.cue *.bin | Discs", "--title", "Save file"}},
    };
    for (const Case &c : cases) {
        // The index at the end tells apart cases that share a program and first argument.
        SCOPED_TRACE(c.expected[0] + " " + c.expected[1] + " " + std::to_string(&c - cases));
        setenv("XDG_SESSION_DESKTOP", c.desktop, 1);
        char out[64];
        // The result is left unchecked: the answer "/x" matches none of the *.cue filters, and
        // this test is about the arguments, which are recorded once the program has run.
        int result = c.op == 0   ? launcher_try_pick_file(c.title, c.patterns, c.count, c.label, out, sizeof out)
                     : c.op == 1 ? launcher_try_pick_folder(c.title, out, sizeof out)
                                 : launcher_try_pick_save_file(c.title, c.patterns, c.count, c.label, out, sizeof out);
        (void)result;
        std::vector<std::string> got = args_of(c.expected[0].c_str());
        // The record leaves out the program's name, so it is put in front to match the expected
        // lists.
        got.insert(got.begin(), c.expected[0]);
        EXPECT_EQ(got, c.expected);
    }
}

// Separates a cancelled dialog from a picker that failed: exit 1 without output gives 0 and no
// line, while the failures give -1 and one line naming the cause.
TEST_F(Picker, AnswersAndFailureLines) {
    install("zenity");
    const char *kTail = "; falling back to the built-in browser";
    struct Case {
        std::string out;
        int status;
        std::string err;
        bool signal;
        int result;
        std::string path, line;
    };
    // Just the first printed line is the path, and it may hold spaces. Exit 0 with a blank line
    // counts as a failure. For exit 7 the program's own error text follows the dash with its
    // trailing space, tab and newline trimmed.
    const Case cases[] = {
        {"/games/Disc One.cue\nextra\n", 0, "", false, 1, "/games/Disc One.cue", ""},
        {"\n", 0, "", false, -1, "", std::string("[launcher] file picker: zenity exited 0 without printing a path") + kTail + "\n"},
        {"", 1, "", false, 0, "", ""},
        {"", 7, "Gtk-WARNING: cannot open display \t\n", false, -1, "",
         std::string("[launcher] file picker: zenity exited 7") + kTail + " \xE2\x80\x94 Gtk-WARNING: cannot open display\n"},
        {"", 0, "", true, -1, "", std::string("[launcher] file picker: zenity was killed by signal 9") + kTail + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out + " status " + std::to_string(c.status));
        // Also removes the error and signal files of the case before, which answer() would leave
        // in place.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        answer("zenity", c.out, c.status, c.err);
        if (c.signal) write_file(dir_ / "zenity.signal", "9");
        char out[256] = "stale";
        // No call here is expected to give 7, so a result that was not assigned would show.
        int result = 7;
        std::string err = with_stderr([&] { result = launcher_try_pick_folder("T", out, sizeof out); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(out), c.path);
        EXPECT_EQ(err, c.line);
    }
    char out[4];
    // A null buffer or a size of 0 gives -1 from the call that reports failures, while the plain
    // call turns the same case into 0, its answer for no path.
    EXPECT_EQ(launcher_try_pick_folder("T", nullptr, 8), -1);
    EXPECT_EQ(launcher_try_pick_folder("T", out, 0), -1);
    EXPECT_EQ(launcher_pick_folder("T", nullptr, 8), 0);
}

// The one installed program cannot be started and there is no kdialog to turn to, so the call
// gives -1 with a line of its own wording.
TEST_F(Picker, StartFailureLineAndNoProgram) {
    install("zenity", true);
    char out[64];
    int result = 0;
    std::string err = with_stderr([&] { result = launcher_try_pick_file("T", nullptr, 0, nullptr, out, sizeof out); });
    EXPECT_EQ(result, -1);
    // Compares the beginning of the line alone; the reason after the dash is left open.
    EXPECT_EQ(err.rfind("[launcher] file picker: zenity could not be started; falling back to the built-in browser "
                        "\xE2\x80\x94 ",
                        0),
              0u)
        << err;
}

// Variables meant for the launcher's own process must not reach the picker, which is a program of
// the host system.
TEST_F(Picker, ChildEnvironmentIsCleaned) {
    install("zenity");
    answer("zenity", "/x\n");
    const char *dropped[] = {"LD_PRELOAD", "PYTHONPATH", "APPIMAGE", "GTK_PATH", "QT_PLUGIN_PATH", "LD_LIBRARY_PATH"};
    for (const char *var : dropped) setenv(var, "/somewhere/else", 1);
    // This value is to reach the picker under the plain name LD_LIBRARY_PATH, in place of the
    // launcher's own.
    setenv("VORLIN_HOST_LD_LIBRARY_PATH", "/host/lib", 1);
    char out[64];
    ASSERT_EQ(launcher_try_pick_folder(nullptr, out, sizeof out), 1);
    // The added newline lets a search for a newline, a name and "=" match the first line too, and
    // keeps a name from matching as the tail of a longer one, as LD_LIBRARY_PATH would in
    // VORLIN_HOST_LD_LIBRARY_PATH.
    const std::string env = "\n" + read_file(dir_ / "zenity.env");
    for (const char *var : dropped) {
        // LD_LIBRARY_PATH is left out here because it is replaced, not removed; its new value is
        // checked below.
        if (std::strcmp(var, "LD_LIBRARY_PATH") != 0) {
            EXPECT_EQ(env.find(std::string("\n") + var + "="), std::string::npos) << var;
        }
    }
    EXPECT_EQ(env.find("VORLIN_HOST_LD_LIBRARY_PATH="), std::string::npos);
    EXPECT_NE(env.find("\nLD_LIBRARY_PATH=/host/lib\n"), std::string::npos) << env;
    EXPECT_EQ(env.find("/somewhere/else"), std::string::npos);
    // Variables outside the cleaned set pass through; the fakes themselves need this one to find
    // their folder.
    EXPECT_NE(env.find("FAKE_PICKER_DIR="), std::string::npos);
    for (const char *var : dropped) unsetenv(var);
}

TEST_F(Picker, FileTypeCheck) {
    install("zenity");
    const char *patterns[] = {"*.cue", "*.bin"};
    // The comparison ignores case, so GAME.CUE passes *.cue. Just the end of the path counts:
    // a.cue.txt is refused, and so is a file inside a folder named games.cue.
    const std::pair<std::string, int> cases[] = {
        {"/games/GAME.CUE", 1}, {"/games/track.bin", 1}, {"/notes/notes.txt", 0}, {"/games/a.cue.txt", 0},
        {"/games.cue/readme", 0}};
    for (const auto &[path, result] : cases) {
        SCOPED_TRACE(path);
        g_warnings.clear();
        answer("zenity", path + "\n");
        char out[256];
        EXPECT_EQ(launcher_try_pick_file("Choose disc", patterns, 2, "Discs", out, sizeof out), result);
        // A refused file looks like a cancelled dialog to the caller, with result 0 and an empty
        // path; the warning box is what tells the user why.
        EXPECT_EQ(std::string(out), result ? path : "");
        if (result) {
            EXPECT_TRUE(g_warnings.empty());
        } else {
            // The count is asserted first because the next lines read entry 0.
            ASSERT_EQ(g_warnings.size(), 1u);
            EXPECT_EQ(g_warnings[0].first, "Choose disc");
            EXPECT_EQ(g_warnings[0].second,
                      "That file type is not allowed for this picker.\nPlease choose a file matching the filter (for "
                      "PlayStation discs, select the .cue sheet).");
        }
    }
    // No patterns, or "*.*": every file.
    const char *any[] = {"*.*"};
    answer("zenity", "/notes/notes.txt\n");
    char out[256];
    EXPECT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, out, sizeof out), 1);
    EXPECT_EQ(launcher_try_pick_file(nullptr, any, 1, nullptr, out, sizeof out), 1);
    answer("zenity", "/notes/notes.txt\n");
    g_warnings.clear();
    const char *cue[] = {"*.cue"};
    // The null title becomes "Select file" for the warning box as well as for the dialog.
    EXPECT_EQ(launcher_pick_file(nullptr, cue, 1, nullptr, out, sizeof out), 0);
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_EQ(g_warnings[0].first, "Select file");
    answer("zenity", "/games/any.iso\n");
    // The call for a game file takes no patterns from its caller, and an .iso comes through.
    EXPECT_EQ(launcher_pick_rom(out, sizeof out), 1);
    EXPECT_STREQ(out, "/games/any.iso");
    // Index 0 is "--file-selection", so the title stands at index 1.
    EXPECT_EQ(args_of("zenity")[1], "--title=Select game file");
}

// The return value says whether the self-test was asked for, not whether a file was picked.
TEST_F(Picker, SelfTest) {
    struct Case {
        const char *value;
        bool installed;
        int answer;
        std::string out;
    };
    // "1" and "yes" turn it on; "0", "false", an empty value and an unset variable leave it off
    // with nothing printed. Without a program it still returns 1, but reports result -1 and the
    // fallback to the built-in browser.
    const Case cases[] = {
        {"1", true, 1,
         "[picker-selftest] native_available=1\n[picker-selftest] result=1 path=[/games/chosen.cue]\n"
         "[picker-selftest] builtin_fallback=no\n"},
        {"yes", false, 1,
         "[picker-selftest] native_available=0\n[picker-selftest] result=-1 path=[]\n"
         "[picker-selftest] builtin_fallback=yes\n"},
        {"false", true, 0, ""},
        {"0", true, 0, ""},
        {"", true, 0, ""},
        {nullptr, true, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        fs::remove_all(bin_);
        fs::create_directories(bin_);
        if (c.installed) install("zenity");
        // Must stay above the local variable named answer, which hides this helper for the rest of
        // the loop body.
        answer("zenity", "/games/chosen.cue\n");
        c.value ? setenv("VORLIN_UI_PICKER_SELFTEST", c.value, 1) : unsetenv("VORLIN_UI_PICKER_SELFTEST");
        testing::internal::CaptureStdout();
        int answer = launcher_file_picker_selftest();
        // The whole output is compared, so a self-test that is off must print nothing at all.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(answer, c.answer);
    }
}

}  // namespace
