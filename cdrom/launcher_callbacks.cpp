// The launcher's BIOS and disc checks and the BIOS preparation (see
// launcher_callbacks.h).
#include "cdrom/launcher_callbacks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "cdrom/bios_find.h"
#include "cdrom/disc_choice.h"
#include "cdrom/disc_identity.h"
#include "core/psx_bios_backend.h"
#include "core/psx_bios_module.h"
#include "host/runtime_files.h"
#include "host/startup_globals.h"
#include "state/netplay.h"

namespace fs = std::filesystem;

namespace {

// Room for the builder's failure text, which ae_bios_prepare copies on into the caller's own error
// buffer.
constexpr size_t kModuleMessageBytes = 256;

// An unset global becomes an empty string, so the path helpers below are not handed a null
// pointer.
const char *launcher_argv0() { return g_lnch_argv0 ? g_lnch_argv0 : ""; }

// text cut to the field and NUL-terminated.
template <size_t N>
void put_text(char (&field)[N], const std::string &text) {
    // The text goes through "%s" so that a percent sign in it is copied, not read as a format. N
    // comes from the array itself: in a field of 8, "BIOS ready." becomes "BIOS re" and the NUL.
    std::snprintf(field, N, "%s", text.c_str());
}

// The printf form of put_text, with the same cut. Arguments follow printf's rules, so a
// std::string has to be passed as c_str() and a wide integer cast to match its format.
template <size_t N>
void put_format(char (&field)[N], const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(field, N, format, args);
    va_end(args);
}

// The file a BIOS field names: as resolved, or the field itself.
fs::path bios_file_of(const char *path) {
    // The check and the preparation both come through here, so they look at the same file for one
    // field text. path must not be null. A name that resolves to nothing is kept, and the check
    // then reports it as a file that cannot be opened.
    const fs::path resolved = resolve_bios_path(path, launcher_argv0());
    return resolved.empty() ? fs::path(path) : resolved;
}

// Goes from the cheapest test to the most specific and returns at the first that settles the
// matter. It sets only the flags that become true and relies on the caller having zeroed the
// record.
void check_bios(const char *path, VorlinLauncherCBiosVerify &out) {
    const char *expected = psx_expected_bios_label();
    const PsxKnownBiosImage &retail = psx_known_bios_images[0];
    // The result is dropped: the call is made for its effect and has to stay ahead of the read of
    // the registry count.
    psx_bios_registry_seeded_count();
    const uint32_t registered = psx_bios_registry_count;

    if (!path || !*path) {
        // With no BIOS chosen, OpenBIOS can serve if it is allowed and either bundled or still to
        // be emitted, which is the case of an empty registry. Otherwise usable stays 0 and the
        // message asks for a BIOS.
        if (s_openbios_allowed && psx_bios_bundled()) {
            out.usable = 1;
            put_text(out.message, "Using bundled OpenBIOS.");
        } else if (s_openbios_allowed && registered == 0) {
            out.usable = 1;
            put_format(out.message,
                       "OpenBIOS will be emitted on Generate & rebuild (optional: pick %s). Play uses build-release/ "
                       "after rebuild.",
                       expected);
        } else {
            put_format(out.message, "PlayStation BIOS required (%s).", expected);
        }
        return;
    }

    const std::string exe_dir = exe_dir_from_argv(launcher_argv0()).string();
    const bool supported = psx_bios_module_supported(exe_dir.c_str()) != 0;
    // This is settled before the file is opened, since no choice of image could help: the build
    // cannot regenerate, load modules or offer a selectable backend.
    if (!g_lnch_can_regen && !supported && registered > 0 && !psx_bios_has_selectable()) {
        put_text(out.message,
                 "This build runs its bundled OpenBIOS only; a retail BIOS cannot be selected. Clear the BIOS field "
                 "to play.");
        return;
    }

    const fs::path file = bios_file_of(path);
    const BiosFileRead read = bios_file_read(file);
    if (!read.opened) {
        put_text(out.message, "BIOS file not found.");
        return;
    }
    // The size is tested before whole, so a file of the wrong length gets the message with both
    // sizes instead of a general read failure.
    if (read.size != kBiosImageBytes) {
        put_format(out.message, "BIOS must be exactly %lld bytes (got %lld). Use %s.", (long long)kBiosImageBytes,
                   (long long)read.size, expected);
        return;
    }
    if (!read.whole) {
        put_text(out.message, "Failed to read BIOS file.");
        return;
    }
    // This sets a provisional message and mismatch flag from the first known image alone. The
    // branches below may replace both once they know whether another image can run here.
    if (read.crc32 == retail.crc32) {
        put_format(out.message, "%s (CRC OK).", expected);
    } else {
        out.mismatch = 1;
        put_format(out.message, "CRC32 %08X (this build expects %s, CRC32 %08X).", read.crc32, retail.label,
                   retail.crc32);
    }
    if (registered == 0) {  // a setup build takes any 512 KiB image
        // The CRC result stands: an image of the right size with another CRC leaves here with
        // usable 1 and mismatch 1.
        out.usable = 1;
        return;
    }

    const char *known = psx_bios_module_known_id(read.crc32, kBiosImageBytes);
    if (bios_backend_for_file(file, nullptr, nullptr)) {
        out.usable = 1;
        // A known retail image whose backend is there (compiled in, or a
        // module prepared earlier) is the image this build runs, not a
        // mismatch.
        if (known && read.crc32 != retail.crc32) {
            out.mismatch = 0;
            put_format(out.message, "%s (CRC OK, ready).", known);
        }
        return;
    }
    // A known image without a backend can still get one as a module. Only the cache decides
    // between ready and needs_prepare, so exactly one of the two flags is set.
    if (supported && known) {
        out.mismatch = 0;
        if (!psx_bios_module_is_cached(file.c_str(), exe_dir.c_str())) {
            out.needs_prepare = 1;
            put_format(out.message,
                       "%s (CRC OK). Prepare it once for this build (about a minute); then it is ready every launch.",
                       known);
        } else {
            out.usable = 1;
            put_format(out.message, "%s (CRC OK, ready).", known);
        }
    } else if (g_lnch_can_regen) {
        // Here needs_prepare asks for a rebuild, not for a module, and mismatch keeps the value
        // the CRC comparison gave it.
        out.needs_prepare = 1;
        put_text(out.message,
                 "This BIOS is not compiled into the current build. Generate & rebuild to switch (or use OpenBIOS).");
    } else {
        put_text(out.message,
                 "This BIOS is not compiled into this build and cannot be added to it. Use one this build accepts, or "
                 "clear the field for OpenBIOS.");
    }
}

// Hands the module builder's (text, fraction) reports on as the
// launcher's (fraction, text); -1 stays -1, which the launcher takes as no
// new fraction.
struct ProgressBridge {
    AeBiosPrepareContext context;

    // ctx must be the bridge that was registered with this function. A null text is passed on as
    // an empty string.
    static void forward(void *ctx, const char *text, float fraction) {
        ae_bios_prepare_progress(&static_cast<ProgressBridge *>(ctx)->context, fraction, text ? text : "");
    }
};

// Registers the bridge for one build and clears it however the build ends.
class ProgressRegistration {
public:
    explicit ProgressRegistration(ProgressBridge &bridge) {
        psx_bios_module_set_progress(ProgressBridge::forward, &bridge);
    }
    // Clears the registration instead of restoring an earlier one, so two of these must not
    // overlap. Without it the builder would keep a pointer to a bridge that has left the stack.
    ~ProgressRegistration() { psx_bios_module_set_progress(nullptr, nullptr); }
    // A destroyed copy would clear the registration while the original still needed it.
    ProgressRegistration(const ProgressRegistration &) = delete;
    ProgressRegistration &operator=(const ProgressRegistration &) = delete;
};

void put_error(char *error, size_t error_size, const char *text) {
    if (error && error_size) std::snprintf(error, error_size, "%s", text);
}

}  // namespace

void ae_bios_prepare_progress(void *context, float fraction, const char *text) {
    const AeBiosPrepareContext *c = static_cast<const AeBiosPrepareContext *>(context);
    if (c && c->progress) c->progress(c->user, fraction, text);
}

int ae_bios_verify(const char *path, VorlinLauncherCBiosVerify *out) {
    if (!out) return 0;
    std::memset(out, 0, sizeof *out);
    // Exceptions end here and become a message. The return value is still 1, so the caller must
    // judge the BIOS by the record's flags.
    try {
        check_bios(path, *out);
    } catch (const std::exception &e) {
        put_format(out->message, "BIOS check failed: %s", e.what());
    } catch (...) {
        put_text(out->message, "BIOS check failed.");
    }
    return 1;
}

int ae_bios_prepare(const char *path, char *error, size_t error_size, VorlinLauncherCBiosPrepareProgress progress,
                    void *user) {
    // Emptied first, so a successful run leaves no old text in the caller's buffer.
    put_error(error, error_size, "");
    if (!path || !*path) {
        put_error(error, error_size, "No BIOS selected.");
        return 0;
    }
    const std::string exe_dir = exe_dir_from_argv(launcher_argv0()).string();
    const fs::path file = bios_file_of(path);

    char message[kModuleMessageBytes] = "";
    const PsxBiosBackend *backend = nullptr;
    {
        // The registration is declared after the bridge and so destroyed before it. The block ends
        // both before the result is looked at.
        ProgressBridge bridge{{progress, user}};
        ProgressRegistration registration(bridge);
        backend = psx_bios_module_acquire(file.c_str(), exe_dir.c_str(), 1, message, sizeof message);
    }
    if (!backend) {
        put_error(error, error_size, message);
        return 0;
    }
    // Sent straight to the caller, as the bridge is already gone. Progress may be null.
    if (progress) progress(user, 1.0f, "BIOS ready.");
    return 1;
}

int ae_disc_verify(const char *path, VorlinLauncherCDiscVerify *out) {
    if (!path || !*path || !out) return 0;
    std::memset(out, 0, sizeof *out);
    const fs::path disc(path);
    const std::string expected = expected_serial_for_disc(disc, g_lnch_expected_serial);
    const TolvaneV4::NetplayDiscExpect expect = netplay_expect_for_disc(disc);
    const TolvaneV4::DiscIdentity id =
        TolvaneV4::identify_disc(disc, expected, g_lnch_expected_crc, g_lnch_has_crc, g_lnch_has_crc,
                                 g_lnch_netplay_available ? &expect : nullptr);

    // When the disc yields no boot serial, the field shows the expected one, so a filled serial
    // does not prove that the disc was identified.
    put_text(out->serial, id.boot_serial.empty() ? expected : id.boot_serial);
    put_text(out->region, id.region);
    out->identified = id.iso9660 ? 1 : 0;
    if (g_lnch_netplay_available) {
        out->tracks = id.track_count;
        out->netplay_ok = id.netplay_ok ? 1 : 0;
        put_text(out->fingerprint, id.toc_fingerprint);
        put_text(out->message, id.netplay_error);
        // The fingerprint is kept even for a disc that fails the netplay check. The session flag
        // also demands that it is not empty.
        g_session_disc_fp = id.toc_fingerprint;
        g_session_netplay_disc_ok = id.netplay_ok && !id.toc_fingerprint.empty();
        psx_lobby_set_disc_fp(id.toc_fingerprint.c_str());
    } else {
        // Without netplay the record says ok so that nothing is held against the disc, while the
        // session state is cleared so that no earlier disc's fingerprint remains.
        out->netplay_ok = 1;
        g_session_disc_fp.clear();
        g_session_netplay_disc_ok = false;
    }

    // The gravest finding wins: 3 for an unreadable disc, one without ISO 9660 or a wrong serial,
    // 2 for a CRC or netplay mismatch, 1 for a match. A readable disc with the right serial but a
    // wrong computed CRC gets 2 even when netplay_ok is 1. A CRC that was not computed does not
    // count against it.
    if (!id.readable || !id.iso9660 || (id.serial_expected && !id.serial_match))
        out->verdict = 3;
    else if (id.crc_check && id.crc_computed && !id.crc_match)
        out->verdict = 2;
    else if (!g_lnch_netplay_available)
        out->verdict = 1;
    else
        out->verdict = id.netplay_ok ? 1 : 2;
    return 1;
}
