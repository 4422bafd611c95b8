// psx-disc-build: makes a test disc from a folder.
//
//   psx-disc-build --tree DIR --out STEM [--volume-id ID]
//       DIR's files become an ISO9660 volume (xorriso, else genisoimage;
//       level 1 names, system id "PLAYSTATION"), written as STEM.iso, then
//       as a raw Mode 2 image STEM.bin with its cue sheet STEM.cue.
//   psx-disc-build --iso FILE --out STEM
//       converts an existing ISO9660 image into STEM.bin and STEM.cue.
//
// Every 2,048-byte ISO sector becomes a Form 1 sector at the same LBA with
// the subheader file 0, channel 0, submode Data, coding 0; the volume's last
// sector also carries end of record and end of file. Outputs are written under
// a temporary name and renamed into place.
#include "core/file_write.h"
#include "tools/cd_sector.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace {

const char *s_prog = "psx-disc-build";

// The date of every file and of the volume: 2000-01-01 00:00:00 UTC.
constexpr const char *kFixedDate = "2000010100000000";
constexpr const char *kFixedEpoch = "946684800";

[[noreturn]] void fail(const std::string &file, const std::string &what) {
    std::fprintf(stderr, "%s: %s: %s\n", s_prog, file.c_str(), what.c_str());
    std::exit(1);
}

[[noreturn]] void usage(const std::string &what) {
    std::fprintf(stderr,
                 "%s: %s\nusage: %s --tree DIR --out STEM [--volume-id ID]\n"
                 "       %s --iso FILE --out STEM\n",
                 s_prog, what.c_str(), s_prog, s_prog);
    std::exit(2);
}

bool on_path(const char *name) {
    const char *path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs a program with its arguments (no shell) and extra environment entries,
// its output going to `log`; returns its exit status.
int run(const std::vector<std::string> &args, const std::vector<std::string> &extra_env,
        const std::string &log) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp(extra_env.size());
    for (size_t i = 0; i < extra_env.size(); i++) envp[i] = const_cast<char *>(extra_env[i].c_str());
    for (char **e = environ; *e; e++) envp.push_back(*e);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) fail(args[0], std::string("cannot start: ") + std::strerror(rc));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) fail(args[0], std::string("cannot wait: ") + std::strerror(errno));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// xorriso is preferred: with every date fixed its images are the same on
// every build. genisoimage stamps the current time.
void make_iso(const fs::path &tree, const std::string &volume_id, const std::string &out) {
    std::error_code ec;
    if (!fs::is_directory(tree, ec)) fail(tree.string(), "not a folder");
    const std::vector<std::string> common = {"-quiet", "-iso-level", "1", "-no-pad", "-sysid",
                                             "PLAYSTATION", "-V", volume_id, "-o", out,
                                             tree.string()};
    std::vector<std::string> args, env;
    if (on_path("xorriso")) {
        args = {"xorriso", "-as", "mkisofs"};
        args.insert(args.end(), common.begin(), common.end());
        for (const char *a : {"--", "-volume_date", "all_file_dates", kFixedDate}) args.push_back(a);
        env.push_back(std::string("SOURCE_DATE_EPOCH=") + kFixedEpoch);
    } else if (on_path("genisoimage")) {
        args = {"genisoimage"};
        args.insert(args.end(), common.begin(), common.end());
    } else {
        fail(tree.string(), "neither xorriso nor genisoimage is installed");
    }
    std::string log = out + ".log";
    int status = run(args, env, log);
    if (status != 0) {
        std::ifstream f(log);
        std::string line;
        while (std::getline(f, line)) std::fprintf(stderr, "%s: %s\n", args[0].c_str(), line.c_str());
        std::remove(log.c_str());
        std::remove(out.c_str());
        fail(tree.string(), args[0] + " failed with status " + std::to_string(status));
    }
    std::remove(log.c_str());
}

std::vector<uint8_t> read_all(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) fail(path, std::string("cannot open: ") + std::strerror(errno));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    if (f.bad()) fail(path, "cannot read");
    return bytes;
}

void write_all(const std::string &path, const void *data, size_t size) {
    char error[256];
    if (!file_write_all(path.c_str(), data, size, 0, error, sizeof error))
        fail(path, std::string("cannot write: ") + error);
}

void write_raw_image(const std::string &iso_path, const std::string &stem) {
    std::vector<uint8_t> iso = read_all(iso_path);
    if (iso.size() % kCdForm1DataSize != 0)
        fail(iso_path, "size " + std::to_string(iso.size()) + " is not a whole number of 2048-byte sectors");
    size_t sectors = iso.size() / kCdForm1DataSize;
    // The primary volume descriptor sits at LBA 16.
    if (sectors < 17 || std::memcmp(&iso[16 * kCdForm1DataSize + 1], "CD001", 5) != 0)
        fail(iso_path, "not an ISO9660 image (no volume descriptor at sector 16)");

    std::vector<uint8_t> bin(sectors * kCdRawSectorSize);
    for (size_t lba = 0; lba < sectors; lba++) {
        CdSubheader sh{0, 0, kCdSubmodeData, 0};
        if (lba + 1 == sectors) sh.submode |= kCdSubmodeEor | kCdSubmodeEof;
        cd_sector_write_mode2_form1(&bin[lba * kCdRawSectorSize], uint32_t(lba), sh,
                                    &iso[lba * kCdForm1DataSize]);
    }
    std::string bin_path = stem + ".bin";
    write_all(bin_path, bin.data(), bin.size());
    std::string cue = "FILE \"" + fs::path(bin_path).filename().string() + "\" BINARY\n"
                      "  TRACK 01 MODE2/2352\n"
                      "    INDEX 01 00:00:00\n";
    write_all(stem + ".cue", cue.data(), cue.size());
}

} // namespace

int main(int argc, char **argv) {
    std::string tree, iso, out, volume_id;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--tree") tree = value();
        else if (a == "--iso") iso = value();
        else if (a == "--out") out = value();
        else if (a == "--volume-id") volume_id = value();
        else usage("unknown argument " + a);
    }
    if (out.empty()) usage("--out is needed");
    if (tree.empty() == iso.empty()) usage("give one of --tree and --iso");
    fs::path out_dir = fs::path(out).parent_path();
    std::error_code ec;
    if (!out_dir.empty() && !fs::is_directory(out_dir, ec)) fail(out, "its folder does not exist");

    if (!tree.empty()) {
        if (volume_id.empty()) {
            for (char c : fs::path(out).filename().string())
                volume_id += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A')
                             : ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) ? c : '_';
        }
        if (volume_id.size() > 32) volume_id.resize(32);  // the descriptor's field size
        iso = out + ".iso";
        std::string tmp = iso + ".tmp";
        make_iso(tree, volume_id, tmp);
        if (std::rename(tmp.c_str(), iso.c_str()) != 0) {
            std::remove(tmp.c_str());
            fail(iso, std::string("cannot write: ") + std::strerror(errno));
        }
    }
    write_raw_image(iso, out);
    return 0;
}
