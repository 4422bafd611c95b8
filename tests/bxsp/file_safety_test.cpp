// Saving over an existing snapshot file when the disk takes fewer bytes
// than the snapshot (the file-size limit below its size): the save fails,
// the old file stays whole and no temporary file is left. The game-start
// capture writes the same way and disarms after every trigger.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "bxsp_world.h"
#include "tests/support/scratch_dir.h"

using namespace bxsp;

namespace {

class FileSafety : public ::testing::Test {
protected:
    CPUState cpu;
    ScratchDir dir{"bxsp_file_safety"};
    std::string path;
    Bytes old_file;
    struct rlimit saved_limit {};

    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        path = dir.file("slot.bxsp");
        boot(cpu, Machine{});
        old_file.assign(3000, 0x5A);
        ASSERT_TRUE(write_file(path, old_file));
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
        signal(SIGXFSZ, SIG_IGN);
    }

    void TearDown() override { setrlimit(RLIMIT_FSIZE, &saved_limit); }

    // Bytes a file may hold from now on.
    void limit_files_to(rlim_t bytes) {
        struct rlimit l = saved_limit;
        l.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &l), 0);
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(dir.path())) out.push_back(e.path().filename());
        return out;
    }

    void expect_old_file_kept() {
        EXPECT_TRUE(read_file(path) == old_file) << "the old file changed";
        EXPECT_EQ(names(), std::vector<std::string>{"slot.bxsp"}) << "a temporary file remains";
    }
};

TEST_F(FileSafety, FailedSaveKeepsTheOldFile) {
    ASSERT_GT(compressed_snapshot(cpu).size(), 4096u);
    limit_files_to(4096);
    testing::internal::CaptureStderr();
    EXPECT_EQ(boot_state_save(&cpu, kBios, kEntry, path.c_str()), 0);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.rfind("boot_state: cannot save " + path + ": ", 0), 0u) << printed;
    expect_old_file_kept();
}

TEST_F(FileSafety, CaptureWritesOnceAndDisarms) {
    limit_files_to(4096);
    boot_state_set_capture(path.c_str(), kBios, kEntry);
    EXPECT_EQ(boot_state_capture_armed(), 1);
    testing::internal::CaptureStderr();
    boot_state_trigger_capture(&cpu);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(boot_state_capture_armed(), 0);
    expect_old_file_kept();

    setrlimit(RLIMIT_FSIZE, &saved_limit);
    boot_state_trigger_capture(&cpu);  // disarmed: nothing is written
    expect_old_file_kept();

    boot_state_set_capture("", kBios, kEntry);  // an empty path disarms
    EXPECT_EQ(boot_state_capture_armed(), 0);
    cpu.pc = 0x80010000u;
    boot_state_set_capture(path.c_str(), kBios, kEntry);
    testing::internal::CaptureStderr();
    boot_state_trigger_capture(&cpu);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "boot_state: game-start snapshot written to " + path + "\n");
    EXPECT_EQ(boot_state_capture_armed(), 0);
    EXPECT_EQ(names(), std::vector<std::string>{"slot.bxsp"});
    const Bytes before = raw_snapshot(cpu);
    memory_get_ram_ptr()[0x100] = 1;
    cpu.pc = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(boot_state_load(path.c_str(), kBios, kEntry, &cpu), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cpu.pc, 0x80010000u);
    EXPECT_TRUE(raw_snapshot(cpu) == before);
}

}  // namespace
