// The host environment shared between threads: one thread activates packs
// and takes the generator's announced pack while another reads the host
// environment and starts children through the host (the ThreadSanitizer
// build checks that nothing races); the process environment stays as it
// was.
#include <atomic>
#include <cstdlib>
#include <thread>

#include "codegen_fixture.h"

namespace {

using namespace codegen_test;

class HostEnv : public HostTest {};

TEST_F(HostEnv, ActivationAndResultWhileAnotherThreadReadsAndSpawns) {
    const fs::path first = fake_pack(base() / "first");
    const fs::path second = fake_pack(base() / "second");
    set_var("QUENSEL_TOOLCHAIN_DIR", first.string());
    const std::string old_path = std::getenv("PATH");

    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    int children_ok = 0, reads = 0;
    std::thread reader([&] {
        while (!done.load()) {
            const std::string path = codegen_env_value("PATH");
            if (!path.empty()) ++reads;
            std::vector<std::string> env = codegen_env_snapshot();
            if (codegen_spawn_quiet({"true"}) && !env.empty()) ++children_ok;
            ++rounds;
        }
    });
    // At least forty changes, and on until the reader has gone round a few
    // times while they happen; the last announced pack is the first one.
    int i = 0;
    for (; i < 40 || rounds.load() < 5 || i % 2 != 0; ++i) {
        ASSERT_TRUE(codegen_toolchain_refresh());
        codegen_host_note_cli_toolchain_bin(((i % 2 ? first : second) / "bin").c_str());
        codegen_env_set("CMAKE_PREFIX_PATH", "");
    }
    done = true;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_GT(children_ok, 0);
    EXPECT_EQ(codegen_env_value("TOLVANE_TOOLCHAIN_DIR"), first.string());
    EXPECT_NE(codegen_env_value("PATH").find(first.string() + "/bin:"), std::string::npos);
    EXPECT_EQ(std::string(std::getenv("PATH")), old_path);
    EXPECT_EQ(std::getenv("TOLVANE_TOOLCHAIN_DIR"), nullptr);
}

TEST_F(HostEnv, SpawnReportsHowTheChildEnded) {
    CodegenSpawnResult r;
    const char *missing[] = {"no-such-program-anywhere", nullptr};
    CodegenSpawn spawn;
    spawn.argv = missing;
    EXPECT_FALSE(codegen_spawn_run(spawn, &r));
    EXPECT_EQ(r.end, CODEGEN_SPAWN_START_FAILED);

    const char *fails[] = {"sh", "-c", "echo one; echo two >&2; printf three; exit 3", nullptr};
    std::vector<std::string> lines;
    spawn.argv = fails;
    spawn.output = CODEGEN_OUTPUT_CAPTURE;
    spawn.user = &lines;
    spawn.on_line = [](void *user, const std::string &line) {
        static_cast<std::vector<std::string> *>(user)->push_back(line);
    };
    EXPECT_FALSE(codegen_spawn_run(spawn, &r));
    EXPECT_EQ(r.end, CODEGEN_SPAWN_EXITED);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));

    const char *killed[] = {"sh", "-c", "kill -9 $$", nullptr};
    spawn.argv = killed;
    EXPECT_FALSE(codegen_spawn_run(spawn, &r));
    EXPECT_EQ(r.end, CODEGEN_SPAWN_SIGNALLED);
    EXPECT_EQ(r.status, 9);

    // The explicit environment is the child's whole environment.
    const std::vector<std::string> env = {"ONLY=this", "PATH=/usr/bin:/bin"};
    const char *show[] = {"env", nullptr};
    lines.clear();
    spawn.argv = show;
    spawn.env = &env;
    EXPECT_TRUE(codegen_spawn_run(spawn, &r));
    EXPECT_EQ(lines, (std::vector<std::string>{"ONLY=this", "PATH=/usr/bin:/bin"}));
}

}  // namespace
