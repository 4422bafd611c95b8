// Downloads and the update check through our fake curl: the exact
// arguments, the pinned SHA-256 before anything is extracted, curl's
// failure, the folders removed, nothing started without an address or a
// digest; the ensure slot's modes with their progress; the update answer
// from the interface or the redirect, the skip switch and the answer file
// removed.
#include "tests/launcher-tools/tools_fixture.h"

namespace tools_test {
namespace {

// The expected command lines join these values with "/", so none of them ends in a slash.
constexpr const char *kWeb = "https://packs.example";
constexpr const char *kApi = "https://api.packs.example";
constexpr const char *kRepo = "quensel/toolchain";

// Puts the service's settings and the served file in place, then calls the host and keeps its
// result code and message for the test to compare.
class Download : public ToolsTest {
protected:
    // An empty digest leaves QUENSEL_TOOLCHAIN_SHA256 unset, as SetUp left it: enough for the
    // update check, while a download must refuse to start.
    void configure(const std::string &digest) {
        set_var("QUENSEL_TOOLCHAIN_WEB", std::string(kWeb));
        set_var("QUENSEL_TOOLCHAIN_API", std::string(kApi));
        set_var("QUENSEL_TOOLCHAIN_REPO", std::string(kRepo));
        if (!digest.empty()) set_var("QUENSEL_TOOLCHAIN_SHA256", digest);
    }
    // The archive the fake service hands out for every download.
    void serve(const fs::path &archive) { fs::copy_file(archive, curl_dir_ / "file"); }

    int download(std::string *message, Progress *progress = nullptr) {
        // Starting from "x" tells a buffer the host never wrote apart from one it cleared to an
        // empty message.
        char err[1024] = "x";
        // Without a Progress both the callback and its user pointer are null, so the host also
        // runs with nobody listening.
        int ok = host_download_and_install_toolchain(progress ? Progress::record : nullptr, progress, err, sizeof err);
        *message = err;
        return ok;
    }
    // The tests use mode 0 to install a given zip or accept a ready pack, mode 1 to download, and
    // mode 2 to install even over a ready pack. The callback comes after the error buffer here,
    // before it in the download call.
    int ensure(int mode, const char *zip, std::string *message, Progress *progress = nullptr) {
        char err[1024] = "x";
        int ok = host_ensure_toolchain_with_progress(mode, zip, err, sizeof err,
                                                     progress ? Progress::record : nullptr, progress);
        *message = err;
        return ok;
    }
    // The prefix also matches the update check's "tolvane-tc-latest-" names, so a leftover of
    // either kind fails the test.
    void expect_no_download_folder() { EXPECT_EQ(names_with_prefix(tmp_, "tolvane-tc-"), std::vector<std::string>{}); }
};

// One text serves both a missing address and a missing digest.
constexpr const char *kNotConfigured =
    "Automatic toolchain download is not configured in this build. Pick a cmake-clang-v1 zip, or set "
    "QUENSEL_TOOLCHAIN_DIR.";

TEST_F(Download, MatchingDigestInstallsWithTheExactArguments) {
    const fs::path zip = pack_zip("1.0.14");
    // The digest is taken from the same archive that is served, so the check must pass.
    configure(sha256_of(zip));
    serve(zip);
    std::string message;
    ASSERT_EQ(download(&message), 1) << message;
    ASSERT_EQ(curl_calls(), 1);
    const std::vector<std::string> args = curl_args(1);
    // Ten fixed arguments up to "-o", then the output path at index 10 and the address at 11. The
    // count is asserted first because args[10] is read next.
    ASSERT_EQ(args.size(), 12u);
    // The folder's name differs from run to run, so it is read back from the recorded call and
    // used to build the expected list.
    const fs::path folder = fs::path(args[10]).parent_path();
    EXPECT_EQ(folder.parent_path(), tmp_);
    // "tolvane-tc-" is 11 characters long; what follows it is left open.
    EXPECT_EQ(folder.filename().string().substr(0, 11), "tolvane-tc-");
    const std::vector<std::string> expected = {
        "-fsSL", "--proto", "=https", "--proto-redir", "=https", "--retry", "3", "--retry-delay", "2", "-o",
        (folder / "cmake-clang-v1-linux-x64.zip").string(),
        std::string(kWeb) + "/" + kRepo + "/releases/latest/download/cmake-clang-v1-linux-x64.zip"};
    EXPECT_EQ(args, expected);
    EXPECT_TRUE(fs::is_regular_file(cache() / "1.0.14/bin/cmake"));
    EXPECT_EQ(host_portable_cmake_ready(), 1);
    // The folder must go after a success too, not only after a failure.
    expect_no_download_folder();
}

TEST_F(Download, FailuresInstallNothing) {
    const fs::path zip = pack_zip("1.0.14");
    const std::string digest = sha256_of(zip);
    configure(digest);
    // One byte changed.
    std::string bytes = read_file(zip);
    // Flipping the lowest bit of the middle byte keeps the size and changes only the digest, so
    // nothing but the SHA-256 check can notice it this early.
    bytes[bytes.size() / 2] ^= 0x01;
    write_file(base() / "changed.zip", bytes);
    // The message quotes both digests, so the changed file's digest is worked out separately.
    const std::string changed_digest = sha256_of(base() / "changed.zip");
    serve(base() / "changed.zip");
    std::string message;
    EXPECT_EQ(download(&message), 0);
    EXPECT_EQ(message, "Downloaded toolchain failed its SHA-256 check (expected " + digest + ", got " +
                           changed_digest + "); nothing was installed.");
    // No staging folder means the digest was compared before extraction began; a later check would
    // have created it.
    EXPECT_FALSE(fs::exists(cache() / ".staging-host"));
    EXPECT_FALSE(fs::exists(cache() / "1.0.14"));
    expect_no_download_folder();

    // 22 is the status curl gives for an HTTP error under -f. The changed archive is still being
    // served, so the other message shows that the exit status is looked at before the digest.
    write_file(curl_dir_ / "status", "22\n");
    EXPECT_EQ(download(&message), 0);
    EXPECT_EQ(message, "Toolchain download failed (curl).");
    expect_no_download_folder();
    // One call for each download: repeating a failed transfer is left to curl's own --retry, not
    // to a loop in the host.
    EXPECT_EQ(curl_calls(), 2);
}

TEST_F(Download, NothingStartsWithoutDigestOrAddress) {
    std::string message;
    EXPECT_EQ(download(&message), 0);
    EXPECT_EQ(message, kNotConfigured);
    // Now the address is known and only the digest is missing; the refusal must read the same.
    configure("");
    EXPECT_EQ(download(&message), 0);
    EXPECT_EQ(message, kNotConfigured);
    EXPECT_EQ(curl_calls(), 0);
    expect_no_download_folder();

    // Mode 0 without a zip may not use the network, even with the address set just above, and its
    // message names automatic download as a choice.
    EXPECT_EQ(ensure(0, nullptr, &message), 0);
    EXPECT_EQ(message,
              "No portable toolchain found. Enable automatic download, pick a cmake-clang-v1 zip, or set "
              "QUENSEL_TOOLCHAIN_DIR.");
    EXPECT_EQ(curl_calls(), 0);
}

TEST_F(Download, EnsureDownloadsWithEveryProgressStep) {
    const fs::path zip = pack_zip("1.0.14");
    configure(sha256_of(zip));
    serve(zip);
    Progress progress;
    std::string message;
    ASSERT_EQ(ensure(1, nullptr, &message, &progress), 1) << message;
    // The first three steps belong to ensure and the download; the last four are the ones a plain
    // zip install reports. The escaped bytes are the UTF-8 ellipsis.
    const std::vector<std::pair<std::string, float>> expected = {
        {"Repairing broken toolchain cache if needed\xE2\x80\xA6", 0.03f},
        {"Downloading latest portable cmake/clang\xE2\x80\xA6", 0.05f},
        {"Downloading portable cmake/clang\xE2\x80\xA6", 0.10f},
        {"Extracting portable cmake/clang\xE2\x80\xA6", 0.45f},
        {"Installing into shared toolchain cache\xE2\x80\xA6", 0.70f},
        {"Activating toolchain\xE2\x80\xA6", 0.85f},
        {"Removing older toolchain installs\xE2\x80\xA6", 0.92f}};
    EXPECT_EQ(progress.steps, expected);
    // Ready now: modes 0 and 1 report nothing and start nothing.
    Progress again;
    EXPECT_EQ(ensure(0, nullptr, &message, &again), 1);
    EXPECT_TRUE(again.steps.empty());
    // Still the one call from the first ensure, so the ready pack was accepted without asking the
    // service.
    EXPECT_EQ(curl_calls(), 1);
}

TEST_F(Download, UpdateModeReinstallsOverAReadyPack) {
    std::string message;
    // The path pack_zip returns is a temporary that lives until the whole expression ends, so its
    // c_str() stays valid during the call.
    ASSERT_EQ(ensure(0, pack_zip("1.0.14").c_str(), &message), 1) << message;
    ASSERT_EQ(host_portable_cmake_ready(), 1);
    Progress progress;
    ASSERT_EQ(ensure(2, pack_zip("1.0.15").c_str(), &message, &progress), 1) << message;
    // Stops here if fewer than two steps came, since the next lines index them directly.
    ASSERT_GE(progress.steps.size(), 2u);
    EXPECT_EQ(progress.steps[0], std::make_pair(std::string("Preparing toolchain update\xE2\x80\xA6"), 0.03f));
    EXPECT_EQ(progress.steps[1], std::make_pair(std::string("Installing toolchain from zip\xE2\x80\xA6"), 0.05f));
    EXPECT_EQ(fs::read_symlink(cache() / "latest"), cache() / "1.0.15");
    // Activating 1.0.15 also removes the pack it replaced.
    EXPECT_FALSE(fs::exists(cache() / "1.0.14"));
    char local[64];
    host_local_toolchain_version(local, sizeof local);
    EXPECT_STREQ(local, "1.0.15");
    EXPECT_EQ(curl_calls(), 0);
}

// Every update test starts with 1.0.14 installed, so the answers turn only on what the service
// says and on the switches.
class Update : public Download {
protected:
    void SetUp() override {
        Download::SetUp();
        std::string message;
        // Installs with no callback and no error buffer, which the host must accept. A zip install
        // makes no curl call, so the tests count from zero.
        ASSERT_EQ(host_install_toolchain_from_zip(pack_zip("1.0.14").c_str(), nullptr, nullptr, nullptr, 0), 1);
    }
    int check(std::string *local, std::string *remote) {
        char l[64] = "x", r[64] = "x";
        // The result is 1 when the service names a newer version and 0 otherwise; both version
        // buffers are filled apart from that.
        int answer = host_toolchain_update_available(l, sizeof l, r, sizeof r);
        *local = l;
        *remote = r;
        // Checked on every call, so each path through the update check must remove its answer
        // file.
        EXPECT_EQ(names_with_prefix(tmp_, "tolvane-tc-latest-"), std::vector<std::string>{});
        return answer;
    }
};

TEST_F(Update, InterfaceAnswerNamesANewerTag) {
    configure("");
    // The tag carries a "v" and the local version does not: the comparison has to see past it,
    // while the remote text is handed back unchanged.
    write_file(curl_dir_ / "file", "{\"url\": \"x\", \"tag_name\": \"v1.0.15\", \"name\": \"pack\"}\n");
    std::string local, remote;
    EXPECT_EQ(check(&local, &remote), 1);
    EXPECT_EQ(local, "1.0.14");
    EXPECT_EQ(remote, "v1.0.15");
    ASSERT_EQ(curl_calls(), 1);
    const std::vector<std::string> args = curl_args(1);
    // Thirteen fixed arguments, "-o", the output path at 14 and the address at 15. The path varies
    // between runs, so only its neighbours are compared.
    ASSERT_EQ(args.size(), 16u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 13),
              (std::vector<std::string>{"-fsSL", "--proto", "=https", "--proto-redir", "=https", "--connect-timeout",
                                        "5", "--max-time", "15", "-A", "tolvane-codegen", "-H",
                                        "Accept: application/json"}));
    EXPECT_EQ(args[13], "-o");
    EXPECT_EQ(args[15], std::string(kApi) + "/repos/" + kRepo + "/releases/latest");

    // An equal version answers 0, yet the remote tag is still reported.
    write_file(curl_dir_ / "file", "{\"tag_name\": \"1.0.14\"}");
    EXPECT_EQ(check(&local, &remote), 0);
    EXPECT_EQ(remote, "1.0.14");
}

TEST_F(Update, RedirectAnswerAfterAnInterfaceFailure) {
    configure("");
    // "1.status" fails the first call only, and "2.print" is what the second one prints; the "?x"
    // at its end must not become part of the tag.
    write_file(curl_dir_ / "1.status", "22\n");
    write_file(curl_dir_ / "2.print", std::string(kWeb) + "/" + kRepo + "/releases/tag/v1.0.15?x");
    std::string local, remote;
    EXPECT_EQ(check(&local, &remote), 1);
    EXPECT_EQ(remote, "v1.0.15");
    ASSERT_EQ(curl_calls(), 2);
    const std::vector<std::string> args = curl_args(2);
    ASSERT_FALSE(args.empty());
    // With -I curl asks for headers only and with -L it follows the redirect, so the tag can be
    // read from the final address without fetching the page.
    EXPECT_EQ(args[0], "-fsSIL");
    EXPECT_EQ(args.back(), std::string(kWeb) + "/" + kRepo + "/releases/latest");
}

TEST_F(Update, SkipSwitchAndMissingAddress) {
    std::string local, remote;
    // Without an address the local version is still filled in, unlike with the skip switch below.
    EXPECT_EQ(check(&local, &remote), 0);  // no address
    EXPECT_EQ(local, "1.0.14");
    EXPECT_EQ(curl_calls(), 0);
    configure("");
    write_file(curl_dir_ / "file", "{\"tag_name\": \"v1.0.15\"}");
    set_var("QUENSEL_TOOLCHAIN_SKIP_UPDATE", std::string("1"));
    EXPECT_EQ(check(&local, &remote), 0);
    // The buffer held "x" before the call, so an empty text shows that the skip path clears it.
    EXPECT_EQ(local, "");
    EXPECT_EQ(curl_calls(), 0);
    // "0" counts as off: the same setup now reaches the service, with the first curl call of this
    // test.
    set_var("QUENSEL_TOOLCHAIN_SKIP_UPDATE", std::string("0"));
    EXPECT_EQ(check(&local, &remote), 1);
    EXPECT_EQ(curl_calls(), 1);
}

TEST(UpdateAnswer, TagReaderTable) {
    // An empty expected tag stands for result 0 and a cleared buffer. The last row needs its
    // explicit length of 19, because building the string from a plain literal would stop at the
    // NUL.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"tag_name": "v1.0.15"})", "v1.0.15"},
        {R"({"tag_name":"1.2"})", "1.2"},
        {R"({"tag_name": "unterminated)", ""},
        {"https://h/r/releases/tag/v2#frag", "v2"},
        {"https://h/r/releases/tag/v3 more", "v3"},
        {"https://h/r/releases/tag/", ""},
        {"no tag here", ""},
        {std::string("{\"tag_name\": \"\0v1\"}", 19), ""},  // a NUL ends the answer
    };
    for (const auto &[text, tag] : cases) {
        char out[16] = "x";
        EXPECT_EQ(toolchain_answer_tag(text.data(), text.size(), out, sizeof out), tag.empty() ? 0 : 1) << text;
        EXPECT_EQ(std::string(out), tag) << text;
    }
    // Four bytes hold three characters and the ending NUL, so "v1.0.15" is cut to "v1." and still
    // counts as found.
    char small[4];
    const std::string text = R"({"tag_name": "v1.0.15"})";
    EXPECT_EQ(toolchain_answer_tag(text.data(), text.size(), small, sizeof small), 1);
    EXPECT_STREQ(small, "v1.");
}

}  // namespace
}  // namespace tools_test
