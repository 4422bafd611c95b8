// Whole-file writes and the cards' use of them. The writer replaces a file
// only once all its new bytes are in place, and a failure at any step
// (injected through its test seam: a full disk or a failed rename cannot
// be had on demand, and permissions do not stop root) leaves the old file
// byte-identical and no temporary file. A card whose write failed keeps
// the data, answers "G", stays dirty with one warning, and the next write
// or the exit flush writes it.
#include "card_world.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace card_test;

namespace {

// ---- the writer ------------------------------------------------------------------------------

class Writer : public ::testing::Test {
protected:
    // The armed failure belongs to the writer, not to the fixture, so one that a test never used
    // up would hit a write of the next test.
    void TearDown() override { file_write_inject_failure(FILE_WRITE_STEP_NONE, 0); }
    std::string path(const char *name) const { return scratch_.file(name); }
    ScratchDir scratch_{"file_write_test"};
};

// Success leaves the reason buffer alone: "untouched" must survive both writes. The second content
// is far longer than the first, so the replacement is seen to take the new size as well as the new
// bytes.
TEST_F(Writer, CreatesAndReplacesFilesWhole) {
    char reason[64] = "untouched";
    const Bytes first = {1, 2, 3}, second(70000, 0x7E);
    ASSERT_EQ(file_write_all(path("f").c_str(), first.data(), first.size(), 0, reason, sizeof reason), 1);
    EXPECT_EQ(read_bytes(path("f")), first);
    ASSERT_EQ(file_write_all(path("f").c_str(), second.data(), second.size(), FILE_WRITE_SYNC, reason,
                             sizeof reason),
              1);
    EXPECT_EQ(read_bytes(path("f")), second);
    EXPECT_STREQ(reason, "untouched");
    EXPECT_TRUE(temporaries(scratch_.path()).empty());
    ASSERT_EQ(file_write_all(path("empty").c_str(), nullptr, 0, 0, nullptr, 0), 1);
    EXPECT_TRUE(read_bytes(path("empty")).empty());
}

// A rename onto the given path would turn the link into a plain file, so the write has to land on
// what the link points to. The mode must be carried over too, since the new bytes arrive in a new
// file.
TEST_F(Writer, TheReplacementKeepsTheModeAndALinkStaysALink) {
    const Bytes old = {9}, now = {4, 5};
    write_bytes(path("target"), old);
    ASSERT_EQ(::chmod(path("target").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("target", path("link").c_str()), 0);
    ASSERT_EQ(file_write_all(path("link").c_str(), now.data(), now.size(), 0, nullptr, 0), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(path("link")));
    EXPECT_EQ(read_bytes(path("target")), now);
    struct stat st;
    ASSERT_EQ(::stat(path("target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Writer, ReportsTheSystemsReason) {
    char reason[64] = "";
    const Bytes b = {1};
    EXPECT_EQ(file_write_all(path("no/such/dir/f").c_str(), b.data(), 1, 0, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "No such file or directory");
    // On Linux each write to /dev/full fails with ENOSPC, which gives a real full disk without the
    // injection.
    EXPECT_EQ(file_write_all("/dev/full", b.data(), 1, 0, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "No space left on device");
    EXPECT_EQ(file_write_all("", b.data(), 1, 0, reason, sizeof reason), 0);
    EXPECT_EQ(file_write_all(nullptr, b.data(), 1, 0, nullptr, 0), 0);
    // With a stated size of 0 not even a terminator may be stored, though the buffer itself has
    // four bytes.
    char untouched[4] = "abc";
    EXPECT_EQ(file_write_all("", b.data(), 1, 0, untouched, 0), 0);
    EXPECT_STREQ(untouched, "abc") << "no room for the reason";
}

// One row per step: flags are what the write must be called with for the step to be taken at all,
// and error is the errno value the caller must get back as text.
struct InjectedStep {
    const char *name;
    FileWriteStep step;
    unsigned flags;
    int error;
};

class WriterFailure : public Writer, public ::testing::WithParamInterface<InjectedStep> {};

TEST_P(WriterFailure, LeavesTheOldFileAndNoTemporary) {
    const InjectedStep &c = GetParam();
    const Bytes old = {1, 2, 3, 4}, now(5000, 0x33);
    write_bytes(path("f"), old);
    file_write_inject_failure(c.step, c.error);
    char reason[64] = "";
    // 5000 new bytes against 4 old ones: a write done in place would show in the size or content
    // of the file.
    EXPECT_EQ(file_write_all(path("f").c_str(), now.data(), now.size(), c.flags, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, std::strerror(c.error));
    EXPECT_EQ(read_bytes(path("f")), old) << "byte-identical";
    EXPECT_TRUE(temporaries(scratch_.path()).empty());
    // The failure was taken once: the next write goes through.
    EXPECT_EQ(file_write_all(path("f").c_str(), now.data(), now.size(), c.flags, reason, sizeof reason), 1);
    EXPECT_EQ(read_bytes(path("f")), now);
}

// No file exists beforehand, so a first creation is covered as well. The step variable starts as
// none, must become the failing step, and must be set back to none by the successful second call.
TEST_P(WriterFailure, TheReportNamesTheStepThatFailed) {
    const InjectedStep &c = GetParam();
    const Bytes now(100, 0x44);
    file_write_inject_failure(c.step, c.error);
    FileWriteStep step = FILE_WRITE_STEP_NONE;
    EXPECT_EQ(file_write_all_report(path("f").c_str(), now.data(), now.size(), c.flags, nullptr, 0, &step), 0);
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(file_write_all_report(path("f").c_str(), now.data(), now.size(), c.flags, nullptr, 0, &step), 1);
    EXPECT_EQ(step, FILE_WRITE_STEP_NONE);
}

// Sync alone carries a flag, since a write without it skips that step. Each step has its own
// errno, so a reason mixed up between steps would not match. Row names become test name suffixes
// and must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Steps, WriterFailure,
    ::testing::Values(InjectedStep{"create", FILE_WRITE_STEP_CREATE, 0, EACCES},
                      InjectedStep{"write", FILE_WRITE_STEP_WRITE, 0, ENOSPC},
                      InjectedStep{"sync", FILE_WRITE_STEP_SYNC, FILE_WRITE_SYNC, EIO},
                      InjectedStep{"close", FILE_WRITE_STEP_CLOSE, 0, EDQUOT},
                      InjectedStep{"rename", FILE_WRITE_STEP_RENAME, 0, EXDEV}),
    [](const ::testing::TestParamInfo<InjectedStep> &i) { return std::string(i.param.name); });

// Writing without the sync flag passes the armed failure by. Were it not withdrawn, the second
// write, which does sync, would fail with EIO.
TEST_F(Writer, AFailureOfAStepNotTakenStaysPendingUntilWithdrawn) {
    const Bytes b = {1};
    file_write_inject_failure(FILE_WRITE_STEP_SYNC, EIO);
    EXPECT_EQ(file_write_all(path("f").c_str(), b.data(), 1, 0, nullptr, 0), 1) << "no sync asked for";
    file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
    EXPECT_EQ(file_write_all(path("f").c_str(), b.data(), 1, FILE_WRITE_SYNC, nullptr, 0), 1);
}

// ---- the cards' writes ------------------------------------------------------------------------

class CardWrites : public CardWorld, public ::testing::WithParamInterface<InjectedStep> {
protected:
    void SetUp() override {
        CardWorld::SetUp();
        fresh_cards();
    }
    // A guest write of sector n, with standard error captured; the replies.
    Bytes guest_write(uint16_t sector, const Bytes &data, std::string &err) {
        ::testing::internal::CaptureStderr();
        const Bytes got = replies(command(card::write_command(sector, data)));
        err = ::testing::internal::GetCapturedStderr();
        return got;
    }
    std::string warning() const {
        return "memcard: " + card_path(0) +
               ": cannot write the card image (" + std::strerror(GetParam().error) +
               "); the card keeps its data and the write will be retried\n";
    }
};

// The image is written as a whole, which is what makes the retry work: sector 100 stays in the
// card's memory after its failed write and goes out together with sector 200.
TEST_P(CardWrites, AFailedWriteKeepsTheFileAndIsRetriedByTheNextWrite) {
    const Bytes before = card_file(0);
    const Bytes a = card::pattern(0x10), b = card::pattern(0x20);
    file_write_inject_failure(GetParam().step, GetParam().error);
    std::string err;
    EXPECT_EQ(guest_write(100, a, err), card::write_reply(100, card::kFlagFresh, card::kEndGood))
        << "the emulated card holds the data";
    EXPECT_EQ(err, warning());
    EXPECT_TRUE(card_file(0) == before) << "byte-identical";
    EXPECT_TRUE(temporaries(dir()).empty());
    EXPECT_EQ(slot_dirty(0), 1);
    // The read is answered from the card's memory, since the file still lacks the data. The flag
    // byte is 0x00 by now: the write before it, though it failed on the host, cleared the fresh
    // flag.
    EXPECT_EQ(replies(command(card::read_command(100))), card::read_reply(100, a, 0x00, card::kEndGood));

    EXPECT_EQ(guest_write(200, b, err).back(), card::kEndGood);
    EXPECT_EQ(err, "");
    EXPECT_EQ(slot_dirty(0), 0);
    const Bytes file = card_file(0);
    EXPECT_TRUE(sector_of(file, 100) == a) << "the failed write's sector too";
    EXPECT_TRUE(sector_of(file, 200) == b);
    EXPECT_TRUE(temporaries(dir()).empty());
}

// Three attempts run in a row: the guest write fails at the row's step, the first flush fails at
// sync, and the second flush succeeds.
TEST_P(CardWrites, TheExitFlushRetriesAndSyncs) {
    const Bytes a = card::pattern(0x30);
    file_write_inject_failure(GetParam().step, GetParam().error);
    std::string err;
    guest_write(5, a, err);
    ASSERT_EQ(slot_dirty(0), 1);
    // A second failure reports again at exit: no later write will retry it.
    file_write_inject_failure(FILE_WRITE_STEP_SYNC, EIO);
    ::testing::internal::CaptureStderr();
    // The armed failure fires only if this write takes the sync step, so the EIO below also proves
    // that the flush syncs.
    memcard_flush_all();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "memcard: " + card_path(0) + ": cannot write the card image (" + std::strerror(EIO) +
                  "); the card keeps its data and the write will be retried\n");
    EXPECT_EQ(slot_dirty(0), 1);
    ::testing::internal::CaptureStderr();
    memcard_flush_all();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(slot_dirty(0), 0);
    EXPECT_TRUE(sector_of(card_file(0), 5) == a);
    EXPECT_TRUE(card_file(1) == formatted_reference()) << "the clean card is not rewritten";
}

// These tests read only step and error, so flags stay 0. Sync has no row; the flush test arms it
// itself.
INSTANTIATE_TEST_SUITE_P(
    Steps, CardWrites,
    ::testing::Values(InjectedStep{"create", FILE_WRITE_STEP_CREATE, 0, ENOSPC},
                      InjectedStep{"write", FILE_WRITE_STEP_WRITE, 0, ENOSPC},
                      InjectedStep{"close", FILE_WRITE_STEP_CLOSE, 0, EIO},
                      InjectedStep{"rename", FILE_WRITE_STEP_RENAME, 0, EACCES}),
    [](const ::testing::TestParamInfo<InjectedStep> &i) { return std::string(i.param.name); });

class CardWriteWarnings : public CardWorld {
protected:
    void SetUp() override {
        CardWorld::SetUp();
        fresh_cards();
    }
};

// A disk that stays full warns once, not once per sector of a save; the
// first failure after a successful write warns again.
TEST_F(CardWriteWarnings, OneWarningUntilAWriteSucceedsAgain) {
    ::testing::internal::CaptureStderr();
    for (uint16_t sector = 64; sector < 68; ++sector) {
        // An armed failure is used up by one write, so it is set anew for each sector; otherwise
        // the write of sector 65 would succeed and end the run of failures.
        file_write_inject_failure(FILE_WRITE_STEP_WRITE, ENOSPC);
        command(card::write_command(sector, card::pattern(uint8_t(sector))));
    }
    const std::string full = ::testing::internal::GetCapturedStderr();
    const std::string line = "memcard: " + card_path(0) +
                             ": cannot write the card image (No space left on device); the card keeps its data "
                             "and the write will be retried\n";
    EXPECT_EQ(full, line);
    ::testing::internal::CaptureStderr();
    // This success writes the four held sectors too and lets the failure of sector 69 warn again.
    command(card::write_command(68, card::pattern(68)));
    file_write_inject_failure(FILE_WRITE_STEP_WRITE, ENOSPC);
    command(card::write_command(69, card::pattern(69)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
    const Bytes file = card_file(0);
    // The loop stops at 68: the write of sector 69 failed, so only the card's memory has it.
    for (uint16_t sector = 64; sector < 69; ++sector)
        EXPECT_TRUE(sector_of(file, sector) == card::pattern(uint8_t(sector))) << sector;
}

TEST_F(CardWriteWarnings, ACardThatCannotBeCreatedIsAbsentAndItsFileNeverAppears) {
    file_write_inject_failure(FILE_WRITE_STEP_RENAME, ENOSPC);
    ::testing::internal::CaptureStderr();
    const MemcardSlotConfig slot1 = {nullptr, 1, nullptr, 0};
    memcard_init_slots((dir() + "/other").c_str(), &slot1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "memcard: " + dir() + "/other/card1.mcd: cannot create the card image (No space left on device); slot "
                                    "1 stays empty\n");
    // Slots count from 0 here, while the message and card1.mcd count from 1.
    EXPECT_EQ(memcard_is_present(0), 0);
    // is_empty throws for a missing path, so the directory must exist, holding neither the image
    // nor a temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(dir() + "/other"));
}

}  // namespace
