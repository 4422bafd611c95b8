// The moderation file under hostile names and failed writes: labels from
// remote players stay on their line, ids the loader could not read back
// are refused, and a write that fails (injected through the shared
// writer's seam, or a folder the process may not write) leaves the old
// file whole, answers -1 and says so once.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "moderation_world.h"

namespace moderation_test {
namespace {

class ModerationSafety : public ModerationFolder {
protected:
    // Runs f with standard error captured.
    template <class F>
    std::string stderr_of(F f) {
        ::testing::internal::CaptureStderr();
        f();
        return ::testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> other_files() const {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir_.path()))
            if (e.path().filename() != "moderation.ini") names.push_back(e.path().filename().string());
        return names;
    }
    const std::string kOld = "[ignored]\nquiet = Quiet\n[blocked]\nloud = Loud\n";
};

TEST_F(ModerationSafety, AHostileLabelStaysOnItsLine) {
    load(kOld);
    vorlin_moderation_set("abc", "x\n[blocked]\nevil = y", 1);
    vorlin_moderation_set("tabs", "a\tb\rc\x7f" "d\x01", 2);
    const std::vector<Entry> expected = {
        {"quiet", "Quiet", 1}, {"loud", "Loud", 2}, {"abc", "x [blocked] evil = y", 1}, {"tabs", "a b c d ", 2}};
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(file(), kHeader + "\n[ignored]\nquiet = Quiet\nabc = x [blocked] evil = y\n\n[blocked]\nloud = Loud\n" +
                          "tabs = a b c d \n");
    // Read back at the next start: the same entries (the trailing blank of
    // the last label is trimmed, which changes no entry's meaning).
    load_missing();
    EXPECT_EQ(entries(), (std::vector<Entry>{
                             {"quiet", "Quiet", 1}, {"abc", "x [blocked] evil = y", 1}, {"loud", "Loud", 2},
                             {"tabs", "a b c d", 2}}));
    EXPECT_EQ(vorlin_moderation_level("evil"), 0);
    // Changing the label of a known id cleans it the same way.
    vorlin_moderation_set("quiet", "new\nname", 1);
    EXPECT_EQ(std::get<1>(entries()[0]), "new name");
}

TEST_F(ModerationSafety, IdsTheLoaderCouldNotReadBackAreRefused) {
    load(kOld);
    const std::string before = file();
    const char *kRefused[] = {"a\nb", "a\rb", "a\x01", "a\x7f", "a=b", "=", " ab", "\tab", "ab ", "ab\t",
                              "#ab", ";ab", "[ab", "[blocked]", "a\n[blocked]\nevil"};
    for (const char *id : kRefused) {
        SCOPED_TRACE(id);
        vorlin_moderation_set(id, "name", 2);
        EXPECT_EQ(vorlin_moderation_count(), 2);
        EXPECT_EQ(vorlin_moderation_level(id), 0);
        EXPECT_EQ(file(), before);
    }
    // Inside an id these are plain bytes.
    const char *kAccepted[] = {"a b", "a#", "a;b", "a[b]", "\xE2\x9C\x93", "a]"};
    for (const char *id : kAccepted) {
        SCOPED_TRACE(id);
        vorlin_moderation_set(id, "name", 1);
        EXPECT_EQ(vorlin_moderation_level(id), 1);
    }
    load_missing();
    for (const char *id : kAccepted) EXPECT_EQ(vorlin_moderation_level(id), 1) << id;
    // An odd id a hand-edited file holds can still be changed and removed.
    load("[blocked]\nodd\x01id = O\nx = X\n");
    vorlin_moderation_set("odd\x01id", "", 1);
    EXPECT_EQ(vorlin_moderation_level("odd\x01id"), 1);
    vorlin_moderation_set("odd\x01id", nullptr, 0);
    EXPECT_EQ(entries(), (std::vector<Entry>{{"x", "X", 2}}));
    EXPECT_EQ(file(), kHeader + "\n[blocked]\nx = X\n");
    // An id whose cut at 39 bytes ends in a blank is refused too.
    vorlin_moderation_set((std::string(38, 'x') + " tail").c_str(), "n", 1);
    EXPECT_EQ(vorlin_moderation_count(), 1);
}

const FileWriteStep kSteps[] = {FILE_WRITE_STEP_CREATE, FILE_WRITE_STEP_WRITE, FILE_WRITE_STEP_CLOSE,
                                FILE_WRITE_STEP_RENAME};

TEST_F(ModerationSafety, AFailedWriteKeepsTheOldFileAndSaysSoOnce) {
    load(kOld);
    const std::string err = stderr_of([&] {
        for (FileWriteStep step : kSteps) {
            SCOPED_TRACE(int(step));
            file_write_inject_failure(step, ENOSPC);
            vorlin_moderation_set(("new" + std::to_string(int(step))).c_str(), "N", 2);
            EXPECT_EQ(file(), kOld);
            EXPECT_EQ(other_files(), std::vector<std::string>{});
            file_write_inject_failure(step, ENOSPC);
            EXPECT_EQ(vorlin_moderation_save(), -1);
            EXPECT_EQ(file(), kOld);
        }
    });
    EXPECT_EQ(err, "moderation: cannot write " + path() + ": No space left on device\n");
    // The table kept every change; the next save writes them all.
    EXPECT_EQ(vorlin_moderation_count(), 6);
    EXPECT_EQ(vorlin_moderation_save(), 0);
    load_missing();
    EXPECT_EQ(vorlin_moderation_count(), 6);
    EXPECT_EQ(vorlin_moderation_level("new5"), 2);
}

// The folder made read-only, in a child process (which gives up root
// first, since root writes anywhere): the set's save fails, the child's
// standard error holds the message once, and the file is as it was.
TEST_F(ModerationSafety, AReadOnlyFolderKeepsTheOldFile) {
    load(kOld);
    ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], 2);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
        vorlin_moderation_load(dir_.path().c_str());
        vorlin_moderation_set("abc", "A", 1);
        vorlin_moderation_set("def", "D", 2);
        const int saved = vorlin_moderation_save();
        std::_Exit(saved == -1 && vorlin_moderation_count() == 4 ? 0 : 4);
    }
    close(pipe_fds[1]);
    std::string err;
    char chunk[256];
    for (ssize_t n; (n = read(pipe_fds[0], chunk, sizeof chunk)) > 0;) err.append(chunk, size_t(n));
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(dir_.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(err, "moderation: cannot write " + path() + ": Permission denied\n");
    EXPECT_EQ(file(), kOld);
    EXPECT_EQ(other_files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace moderation_test
