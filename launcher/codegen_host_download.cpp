// The published packs: the download of the latest archive, installed only
// when its SHA-256 equals the digest this build (or the host environment)
// pins; the update check against the service's latest release; and the
// configuration slot that makes a pack ready.
//
// The service's web and interface addresses, the repository and the
// digest are build settings, empty unless the build names them; without
// them nothing is fetched and no update is reported.
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/codegen_host_env.h"
#include "launcher/codegen_host_install.h"
#include "launcher/codegen_host_service.h"
#include "launcher/codegen_host_state.h"
#include "core/psx_sha256.h"

#ifndef PSX_TOOLCHAIN_WEB
// Two paths meet here. Installing starts in host_ensure_toolchain_with_progress, which drops
// remembered tool paths, gets a pack from a given zip or through curl, hands it to the installer
// and succeeds only if the pack's cmake is then ready. The update check compares the version in
// the installed pack's JSON file with the tag of the latest release and installs nothing. Both
// read their service settings from the environment first, then from these build values, and both
// need g_project_root to be set beforehand.
#define PSX_TOOLCHAIN_WEB ""
#endif
#ifndef PSX_TOOLCHAIN_API
#define PSX_TOOLCHAIN_API ""
#endif
#ifndef PSX_TOOLCHAIN_REPO
#define PSX_TOOLCHAIN_REPO ""
#endif
#ifndef PSX_TOOLCHAIN_SHA256
#define PSX_TOOLCHAIN_SHA256 ""
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char *kNotConfigured =
    "Automatic toolchain download is not configured in this build. Pick a cmake-clang-v1 zip, or set "
    "QUENSEL_TOOLCHAIN_DIR.";

void report(CodegenProgressFn progress, void *user, const char *text, float fraction) {
    if (progress) progress(user, text, fraction);
}

// Returns 0 in every case, so a caller can report and leave in one statement; a null or zero-sized
// buffer just loses the text.
int fail(char *err, size_t size, const char *text) {
    if (err && size) std::snprintf(err, size, "%s", text);
    return 0;
}

std::string temp_base() {
    std::string tmp = codegen_env_value("TMPDIR");
    if (tmp.empty() || !codegen_is_dir(tmp.c_str())) tmp = "/tmp";
    return tmp;
}

// The file's SHA-256 in lower-case hexadecimal; empty when unreadable.
std::string file_sha256_hex(const char *path) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return "";
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    unsigned char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) psx_sha256_update(&ctx, block, got);
    // fread returns 0 at the end and on an error alike, so the error flag must be read before the
    // file is closed; a digest of half a file must not pass as the whole.
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return "";
    uint8_t digest[PSX_SHA256_DIGEST_BYTES];
    psx_sha256_final(&ctx, digest);
    // 64 digits and a NUL: the last round writes two digits at offset 62 and the NUL at 64.
    char hex[65];
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

std::string lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The argument pointers borrow from args, which must live until the spawn returns. Without a
// descriptor the spawn's default output handling applies.
int run_curl(const std::vector<std::string> &args, int stdout_fd = -1) {
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    CodegenSpawn spawn;
    spawn.argv = argv.data();
    if (stdout_fd >= 0) {
        spawn.output = CODEGEN_OUTPUT_TO_FD;
        spawn.stdout_fd = stdout_fd;
    }
    return codegen_spawn_run(spawn, nullptr);
}

// Callers add their own "/", so trailing ones are dropped to avoid a doubled separator.
std::string trimmed_address(std::string address) {
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

}  // namespace

std::string toolchain_service_setting(int which) {
    // Both tables are indexed by the same number, so their order must agree with each other and
    // with the TOOLCHAIN_SERVICE constants.
    static const char *const kVars[] = {"QUENSEL_TOOLCHAIN_WEB", "QUENSEL_TOOLCHAIN_API", "QUENSEL_TOOLCHAIN_REPO",
                                        "QUENSEL_TOOLCHAIN_SHA256"};
    static const char *const kBuilt[] = {PSX_TOOLCHAIN_WEB, PSX_TOOLCHAIN_API, PSX_TOOLCHAIN_REPO,
                                         PSX_TOOLCHAIN_SHA256};
    if (which < 0 || which > 3) return "";
    std::string value = codegen_env_value(kVars[which]);
    // An empty variable falls back to the build's value, so the environment can replace a setting
    // but not blank it.
    return value.empty() ? kBuilt[which] : value;
}

int toolchain_answer_tag(const char *text, size_t length, char *out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    // The answer is text: a NUL ends it.
    const std::string answer(text ? text : "", text ? strnlen(text, length) : 0);
    const char *begin = nullptr;
    size_t n = 0;
    // Two answer forms are understood: JSON with a "tag_name" key, and a release page address.
    // Once the key is found the address form is not tried, even if the value is incomplete.
    size_t key = answer.find("\"tag_name\"");
    if (key != std::string::npos) {
        // The key with its quotes is 10 characters. In "tag_name":"v1.4" the value's quotes are at
        // 11 and 16, so n is 16 - 11 - 1 = 4.
        size_t open = answer.find('"', key + 10);
        size_t close = open == std::string::npos ? open : answer.find('"', open + 1);
        if (close != std::string::npos) {
            begin = answer.data() + open + 1;
            n = close - open - 1;
        }
    } else {
        size_t at = answer.find("/releases/tag/");
        if (at != std::string::npos) {
            // 14 is the length of "/releases/tag/". The explicit length 9 is needed because the
            // set starts with a NUL, which would otherwise end it at once. From
            // "/releases/tag/v1.4?x" the tag is "v1.4".
            size_t start = at + 14, end = answer.find_first_of(std::string("\0\"\r\n #'?", 9), start);
            if (end == std::string::npos) end = answer.size();
            begin = answer.data() + start;
            n = end - start;
        }
    }
    if (!begin) return 0;
    // A tag too long for the buffer is cut, leaving room for the NUL.
    if (n > size - 1) n = size - 1;
    std::memcpy(out, begin, n);
    out[n] = '\0';
    return n > 0;
}

extern "C" int host_download_and_install_toolchain(CodegenProgressFn progress, void *user, char *err,
                                                   size_t err_size) {
    if (err && err_size) err[0] = '\0';
    const std::string web = trimmed_address(toolchain_service_setting(TOOLCHAIN_SERVICE_WEB));
    const std::string repo = toolchain_service_setting(TOOLCHAIN_SERVICE_REPO);
    const std::string pinned = lower(toolchain_service_setting(TOOLCHAIN_SERVICE_SHA256));
    // Checked before any download: without a digest of 64 characters there is nothing to compare
    // the archive with.
    if (web.empty() || repo.empty() || pinned.size() != 64) return fail(err, err_size, kNotConfigured);

    std::string folder = temp_base() + "/tolvane-tc-XXXXXX";
    // mkdtemp replaces the X letters inside the string itself, so the archive path can be built
    // only afterwards.
    if (!mkdtemp(folder.data())) return fail(err, err_size, "Bad download destination.");  // mode 0700
    const std::string archive = folder + "/" + kToolchainAssetName;
    report(progress, user, "Downloading portable cmake/clang\xE2\x80\xA6", 0.10f);
    int result = 0;
    unlink(archive.c_str());
    const std::string address = web + "/" + repo + "/releases/latest/download/" + kToolchainAssetName;
    // -f turns an HTTP error into a failure instead of saving the error page, and the two protocol
    // options keep the request and its redirects on HTTPS.
    if (!run_curl({"curl", "-fsSL", "--proto", "=https", "--proto-redir", "=https", "--retry", "3", "--retry-delay",
                   "2", "-o", archive, address})) {
        fail(err, err_size, "Toolchain download failed (curl).");
    } else if (!codegen_is_file(archive.c_str())) {
        fail(err, err_size, "Toolchain download failed (curl).");
    } else {
        const std::string got = file_sha256_hex(archive.c_str());
        // Both sides are lower case. An unreadable archive gives an empty digest, which cannot
        // equal 64 characters and so is refused too.
        if (got != pinned) {
            unlink(archive.c_str());
            if (err && err_size)
                std::snprintf(err, err_size,
                              "Downloaded toolchain failed its SHA-256 check (expected %s, got %s); nothing was "
                              "installed.",
                              pinned.c_str(), got.c_str());
        } else {
            result = host_install_toolchain_from_zip(archive.c_str(), progress, user, err, err_size);
        }
    }
    // Runs after the installer, which still reads the archive. The error code form keeps a failed
    // removal from throwing or altering the result.
    std::error_code ec;
    fs::remove_all(folder, ec);
    return result;
}

extern "C" void host_local_toolchain_version(char *out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!codegen_toolchain_refresh()) return;
    char root[CODEGEN_BIN_BYTES], path[CODEGEN_BIN_BYTES];
    // The version file lies beside the bin folder, hence one level up from g_toolchain_bin.
    if (!dirname_copy(root, sizeof root, g_toolchain_bin) || !join_path(path, sizeof path, root, "quensel-toolchain.json"))
        return;
    FILE *f = std::fopen(path, "rb");
    if (!f) return;
    char text[4096];
    // Only the first 4,095 bytes are searched; the spare byte holds the NUL that strstr needs.
    size_t got = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[got] = '\0';
    const char *key = std::strstr(text, "\"version\"");
    // 9 is the length of the quoted key; the next quote after it opens the value. A missing quote
    // leaves out empty.
    const char *open = key ? std::strchr(key + 9, '"') : nullptr;
    const char *close = open ? std::strchr(open + 1, '"') : nullptr;
    if (!close) return;
    size_t n = size_t(close - open - 1);
    if (n > size - 1) n = size - 1;
    std::memcpy(out, open + 1, n);
    out[n] = '\0';
}

extern "C" int host_remote_toolchain_version(char *out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    const std::string web = trimmed_address(toolchain_service_setting(TOOLCHAIN_SERVICE_WEB));
    const std::string api = trimmed_address(toolchain_service_setting(TOOLCHAIN_SERVICE_API));
    const std::string repo = toolchain_service_setting(TOOLCHAIN_SERVICE_REPO);
    if (repo.empty() || (web.empty() && api.empty())) return 0;

    std::string answer = temp_base() + "/tolvane-tc-latest-XXXXXX";
    int fd = mkstemp(answer.data());  // created exclusively, owner-only
    if (fd < 0) return 0;
    bool got = false;
    // The interface is asked first, and curl writes its JSON to the file by name.
    if (!api.empty())
        got = run_curl({"curl", "-fsSL", "--proto", "=https", "--proto-redir", "=https", "--connect-timeout", "5",
                        "--max-time", "15", "-A", "tolvane-codegen", "-H", "Accept: application/json", "-o",
                        answer, api + "/repos/" + repo + "/releases/latest"}) &&
              codegen_is_file(answer.c_str());
    // The fallback fetches headers only, follows redirects and records the final address, whose
    // last part carries the tag.
    if (!got && !web.empty()) {
        // Emptied and written again through the descriptor that stays open.
        if (ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0)
            got = run_curl({"curl", "-fsSIL", "--proto", "=https", "--proto-redir", "=https", "--connect-timeout", "5",
                            "--max-time", "15", "-A", "tolvane-codegen", "-o", "/dev/null", "-w", "%{url_effective}",
                            web + "/" + repo + "/releases/latest"},
                           fd);
    }
    close(fd);
    int found = 0;
    // The file is reopened by name, so it can be unlinked only after this block.
    if (got)
        if (FILE *f = std::fopen(answer.c_str(), "rb")) {
            char text[8192];
            size_t n = std::fread(text, 1, sizeof text - 1, f);
            std::fclose(f);
            text[n] = '\0';
            found = toolchain_answer_tag(text, n, out, size);
        }
    unlink(answer.c_str());
    return found;
}

extern "C" int host_toolchain_update_available(char *local, size_t local_size, char *remote, size_t remote_size) {
    if (local && local_size) local[0] = '\0';
    if (remote && remote_size) remote[0] = '\0';
    std::string skip = codegen_env_value("QUENSEL_TOOLCHAIN_SKIP_UPDATE");
    // "0" and an empty value leave the check on; text starting with anything else, even "no",
    // turns it off.
    if (!skip.empty() && skip[0] != '0') return 0;
    if (!g_project_root[0]) return 0;
    migrate_legacy_tolvane_toolchain();
    char mine[256] = "", theirs[256] = "";
    host_local_toolchain_version(mine, sizeof mine);
    // Handed out before the remote query, so the caller learns the installed version even when the
    // service does not answer.
    if (local && local_size) codegen_copy(local, local_size, mine);
    if (!host_remote_toolchain_version(theirs, sizeof theirs)) return 0;
    if (remote && remote_size) codegen_copy(remote, remote_size, theirs);
    // An unknown local version gives 0, not an update; equal or newer ones do too.
    return mine[0] && theirs[0] && version_cmp(mine, theirs) < 0;
}

namespace {

void forget_for_reinstall(void) {
    heal_broken_toolchain_pointers();
    clear_project_toolchain_stamp();
    // Blanked before the refresh, so that a path found afterwards comes from the new lookup and
    // not from the old pack.
    g_toolchain_bin[0] = g_cli_toolchain_bin[0] = g_cmake[0] = '\0';
    codegen_toolchain_refresh();
}

std::string below_minimum_note(void) {
    std::string min = codegen_env_value("QUENSEL_TOOLCHAIN_MIN_VERSION");
    // These values, in either case, leave the minimum out of the message; an unset variable does
    // not.
    if (min == "0" || strcasecmp(min.c_str(), "off") == 0 || strcasecmp(min.c_str(), "none") == 0) return "";
    return " (or is below QUENSEL_TOOLCHAIN_MIN_VERSION)";
}

}  // namespace

extern "C" int host_ensure_toolchain_with_progress(int mode, const char *zip, char *err, size_t err_size,
                                                   CodegenProgressFn progress, void *user) {
    if (err && err_size) err[0] = '\0';
    if (!g_project_root[0]) return fail(err, err_size, "Project root is not available.");
    migrate_legacy_tolvane_toolchain();
    codegen_toolchain_refresh();
    const bool have_zip = zip && zip[0];
    int done = 0;
    // Mode 2 replaces a pack even if it works, so it skips the readiness test that would end the
    // other modes early. In every mode a given zip takes precedence over a download.
    if (mode == 2) {
        report(progress, user, "Preparing toolchain update\xE2\x80\xA6", 0.03f);
        forget_for_reinstall();
        if (have_zip) {
            report(progress, user, "Installing toolchain from zip\xE2\x80\xA6", 0.05f);
            done = host_install_toolchain_from_zip(zip, progress, user, err, err_size);
        } else {
            report(progress, user, "Downloading toolchain update\xE2\x80\xA6", 0.05f);
            done = host_download_and_install_toolchain(progress, user, err, err_size);
        }
    } else {
        if (host_portable_cmake_ready()) return 1;
        report(progress, user, "Repairing broken toolchain cache if needed\xE2\x80\xA6", 0.03f);
        forget_for_reinstall();
        // Tested again because the repair alone may have brought a usable pack back, which saves
        // an installation.
        if (host_portable_cmake_ready()) return 1;
        if (have_zip) {
            report(progress, user, "Installing toolchain from zip\xE2\x80\xA6", 0.05f);
            done = host_install_toolchain_from_zip(zip, progress, user, err, err_size);
        } else if (mode == 0) {
            // Mode 0 forbids downloading, so without a zip this is the end.
            return fail(err, err_size,
                        "No portable toolchain found. Enable automatic download, pick a cmake-clang-v1 zip, or set "
                        "QUENSEL_TOOLCHAIN_DIR.");
        } else {
            report(progress, user, "Downloading latest portable cmake/clang\xE2\x80\xA6", 0.05f);
            done = host_download_and_install_toolchain(progress, user, err, err_size);
        }
    }
    if (!done) return 0;
    // A completed installation is not yet success: the pack must also pass the readiness test.
    if (host_portable_cmake_ready()) return 1;
    const std::string note = below_minimum_note();
    // Used only in the message; the short form stands when no bin folder was found.
    char cmake[CODEGEN_BIN_BYTES] = "bin/cmake";
    if (g_toolchain_bin[0]) join_path(cmake, sizeof cmake, g_toolchain_bin, "cmake");
    if (err && err_size) {
        if (have_zip)
            std::snprintf(err, err_size,
                          "Toolchain zip installed but cmake will not run%s. Check that %s --version works, or set "
                          "QUENSEL_TOOLCHAIN_DIR to a pack whose bin/cmake passes --version.",
                          note.c_str(), cmake);
        else
            std::snprintf(err, err_size,
                          "Downloaded toolchain is present but cmake will not run%s. Check that %s --version works, "
                          "or set QUENSEL_TOOLCHAIN_DIR.",
                          note.c_str(), cmake);
    }
    return 0;
}
