// The start-up's BIOS choice, headless, with its dialogs read back from
// standard error: which image a run boots and which backend it activates,
// for a decision table of registries, given paths, "bios.cfg", the shipped
// image and backend modules; the validation's refusals, which leave the
// active backend alone; and the boxes a run with a window shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bios_choice_support.h"
#include "cdrom/bios_choice.h"
#include "cdrom/bios_find.h"

using namespace bctest;

namespace {

// Compared whole against standard error, so a change of wording, a missing newline or one more
// line printed by the run fails the row. The setup build is expected to print this even when a
// valid retail dump and the shipped image are both present.
const std::string kSetupHost =
    "Setup host — finish Generate & rebuild: This executable is the first-run setup host (no game/BIOS code "
    "linked).\n\nUse Generate & rebuild in the launcher. After that succeeds, open this same shortcut again — it "
    "starts the game from build-release/ (where bios/, mods/, and settings live).\n\nOr run "
    "build-release/<game>.exe directly.\n";

// Two messages in the order they are printed: the dialog that explains the step, then the picker's
// refusal, which exists because a headless run cannot open a file window. A run with a window ends
// in a different second message, which AWindowedRunShowsEachDialogInItsBox looks for.
const std::string kBiosNeeded =
    "Brimwald — PlayStation BIOS needed: Brimwald requires a PlayStation BIOS.\n\nStep 1 of 2 — PlayStation "
    "BIOS\n\nIn the next window, select your PlayStation BIOS dump. This build requires the exact image it was "
    "compiled from: SCPH-1001 (512 KB). Usually named SCPH1001.BIN and exactly 512 KB. Dump from your own console "
    "or otherwise legally obtain it.\n\n(This is NOT the game disc — that is asked for next.)\n"
    "tolvane: headless — cannot prompt for 'Brimwald — Step 1 of 2: select PlayStation BIOS (SCPH1001.BIN)'.\n"
    "  Supply it on the command line:  --bios <path>   (or set it in game.toml).\n";

// Builds the refusal for an image with this size and CRC. The CRC is printed as eight upper-case
// digits, so a file that gave neither value reads "(0 bytes, CRC32 00000000)". The default for
// accepts fits the full registry without buildable modules; a test on another registry has to pass
// its own text.
std::string mismatch(uint64_t size, uint32_t crc, const std::string &accepts = "SCPH-1001 (512 KB)") {
    // The longest result is 54 characters (11 + 20 digits + 14 + 8 + 1) and its terminator, so 96
    // bytes never cut the text short.
    char head[96];
    std::snprintf(head, sizeof head, "That BIOS (%llu bytes, CRC32 %08X)", (unsigned long long)size, crc);
    return std::string("BIOS Mismatch: ") + head +
           " is not an image this build was compiled from.\n\nThis build accepts: " + accepts +
           "\n\nThe compiled-in code would execute against mismatched data and crash.\n";
}

// One text serves two causes: the shipped image is absent, or it is there with another CRC. The
// table has a row for each.
const std::string kBundledMissing =
    "Bundled BIOS Missing: This build ships its own BIOS (TEST-OPENBIOS), but the bundled image is missing or does "
    "not match.\n\nExpected next to the executable:\nbios/openbios.bin\n\nReinstall or rebuild.\n";

// Expected when a module has to be built during the run. With a cached module the log stays empty,
// and when the build fails this text comes first and not_prepared() follows it.
const std::string kPreparing =
    "Preparing your BIOS: SCPH-5552 is not part of this build, so it will be compiled from your own image now. "
    "This happens once and can take a minute; the game starts when it finishes.\n";

// The reason is the builder's error, such as "bios_module_build.py exited 3 (see log above)",
// placed in the dialog unchanged.
std::string not_prepared(const std::string &why) {
    return "BIOS Not Prepared: Could not build a backend for this BIOS: " + why +
           "\n\nSee the log beside the executable. Clear the BIOS field to play on the bundled OpenBIOS.\n";
}

// The decision table runs its rows inside one test, so the fixture's own set-up happens once for
// the lot and fresh() has to undo what the previous row did. The other tests make a single
// arrangement and do not call it.
class BiosChoice : public BiosTest {
protected:
    // Back to a run's start: an empty tree, the full registry, the
    // sentinel backend active, the shipped image allowed.
    void fresh() {
        toolchain.reset();
        // The folder "dumps" is not cleared, so an image written there by one row is still present
        // in later ones. Rows that need an absent file therefore name paths no row writes, such as
        // "missing.bin" and "gone/SCPH1001.BIN".
        fs::remove_all(at("bin"));
        fs::remove_all(at("work"));
        fs::create_directories(at("bin"));
        fs::create_directories(at("work"));
        // The working directory may be the "work" folder just removed, and a process stays in the
        // deleted folder even when one of the same name is created. Entering it again makes
        // relative names resolve in the new tree.
        fs::current_path(at("work"));
        s_openbios_allowed = true;
        // Emptied so that the check of this folder after each row proves that the row's own call
        // recorded it.
        s_bios_exe_dir.clear();
        use(Registry::Full);
        // With the sentinel active again, a row that activates nothing reads "TEST-PREVIOUS"
        // instead of the backend the row before it left.
        psx_bios_activate(previous_backend().get());
    }
    // Gives "" when no backend or no image is set, so a wrong outcome shows as a failed string
    // comparison and not as a null dereference.
    const char *active_id() const {
        return psx_bios_active && psx_bios_active->image ? psx_bios_active->image->image_id : "";
    }
};

// One start of the game: what lies on disk and in the registry, what the caller passes, and the
// three things that must come out. An empty result means the run is refused, and each such row
// expects the active backend to stay "TEST-PREVIOUS".
struct RuntimeCase {
    const char *name;
    std::function<void()> lay;  // files, registry, toolchain
    std::string bios;
    // Whether the path counts as given by the user. When false, "bios.cfg" decides even if bios is
    // filled: one row passes unknown.bin with false and still boots the retail image that
    // "bios.cfg" names.
    bool given;
    fs::path result;
    // The complete expected text, so "" demands that the run prints nothing.
    std::string log;
    const char *active;  // image id of the active backend afterwards
};

// Walks the choice from a given path, through "bios.cfg", to the shipped image. A path that names
// no file falls back silently, while a file with the wrong contents shows its mismatch dialog
// before the shipped image boots. With the shipped image not allowed, the first ends in the
// request for a BIOS and the second in the mismatch alone.
TEST_F(BiosChoice, ResolveBiosForRuntimeDecisionTable) {
    const fs::path shipped = at("bin/bios/openbios.bin");
    const fs::path retail = at("dumps/SCPH1001.BIN");
    const fs::path unknown = at("dumps/unknown.bin");
    const fs::path scph5552 = at("dumps/SCPH5552.BIN");
    const auto retail_dump = [&] { write_image(retail, kScph1001Crc); };
    // The rows hold closures that refer to the paths above, so nothing is written until lay()
    // runs. Expected paths are absolute even where the given one is relative: "mine/SCPH1001.BIN"
    // becomes the file under "bin".
    const RuntimeCase cases[] = {
        {"setup build", [&] { use(Registry::Setup); lay_shipped(); retail_dump(); }, retail.string(), true, {},
         kSetupHost, "TEST-PREVIOUS"},
        {"given retail image", [&] { lay_shipped(); retail_dump(); }, retail.string(), true, retail, "", "SCPH-1001"},
        {"given relative name beside the executable", [&] { write_image(at("bin/mine/SCPH1001.BIN"), kScph1001Crc); },
         "mine/SCPH1001.BIN", true, at("bin/mine/SCPH1001.BIN"), "", "SCPH-1001"},
        {"missing given, shipped allowed", [&] { lay_shipped(); }, at("missing.bin").string(), true, shipped, "",
         "TEST-OPENBIOS"},
        {"missing given, shipped not allowed", [&] { lay_shipped(); s_openbios_allowed = false; },
         at("missing.bin").string(), true, {}, kBiosNeeded, "TEST-PREVIOUS"},
        {"missing given, nothing shipped",
         [&] { psx_bios_registry_count = 0; psx_bios_register(retail_backend().get()); }, at("missing.bin").string(),
         true, {}, kBiosNeeded, "TEST-PREVIOUS"},
        {"mismatching image, then the shipped one",
         [&] { lay_shipped(); write_image(unknown, kUnknownCrc); }, unknown.string(), true, shipped,
         mismatch(kImage, kUnknownCrc), "TEST-OPENBIOS"},
        {"mismatching image, shipped not allowed",
         [&] { lay_shipped(); write_image(unknown, kUnknownCrc); s_openbios_allowed = false; }, unknown.string(), true,
         {}, mismatch(kImage, kUnknownCrc), "TEST-PREVIOUS"},
        {"stale bios.cfg ignored", [&] { lay_shipped(); bios_cfg(at("gone/SCPH1001.BIN")); }, "", false, shipped, "",
         "TEST-OPENBIOS"},
        {"stale bios.cfg, shipped not allowed",
         [&] { lay_shipped(); bios_cfg(at("gone/SCPH1001.BIN")); s_openbios_allowed = false; }, "", false, {},
         kBiosNeeded, "TEST-PREVIOUS"},
        {"not given: bios.cfg is read",
         [&] { lay_shipped(); retail_dump(); write_image(unknown, kUnknownCrc); bios_cfg(retail); }, unknown.string(),
         false, retail, "", "SCPH-1001"},
        {"given wins over bios.cfg", [&] { lay_shipped(); retail_dump(); bios_cfg(at("gone.bin")); }, retail.string(),
         true, retail, "", "SCPH-1001"},
        {"shipped image replaced", [&] { lay_shipped(kUnknownCrc); }, "", false, {}, kBundledMissing,
         "TEST-PREVIOUS"},
        {"shipped image missing", [&] {}, "", false, {}, kBundledMissing, "TEST-PREVIOUS"},
        {"shipped only: a given path is not looked at",
         [&] { use(Registry::ShippedOnly); lay_shipped(); write_image(unknown, kUnknownCrc); }, unknown.string(), true,
         shipped, "", "TEST-OPENBIOS"},
        {"known retail image, module cached",
         [&] {
             // Replaces the full registry that fresh() has just set, so the retail image has to
             // come from a module.
             use(Registry::ShippedOnly);
             lay_shipped();
             write_image(scph5552, kScph5552Crc);
             modules();
             // The module is in the cache before the run starts, which is why this row expects no
             // "Preparing your BIOS" text.
             cache_scph5552_module();
         },
         scph5552.string(), true, scph5552, "", "TEST-MODULE"},
        {"known retail image, module built now",
         [&] {
             use(Registry::ShippedOnly);
             lay_shipped();
             write_image(scph5552, kScph5552Crc);
             // The two lines are progress from the builder. They are not part of the expected log,
             // which is the preparing dialog alone.
             plan_scph5552_build({"dump: reading", "compile: SCPH5552_full.c"});
         },
         scph5552.string(), true, scph5552, kPreparing, "TEST-MODULE"},
        {"known retail image, build fails, then the shipped one",
         [&] {
             use(Registry::ShippedOnly);
             lay_shipped();
             write_image(scph5552, kScph5552Crc);
             // The planned builder ends with status 3, and that number must reappear in the
             // dialog. The run then continues to the shipped image instead of stopping.
             modules().plan("exit 3\n");
         },
         scph5552.string(), true, shipped, kPreparing + not_prepared("bios_module_build.py exited 3 (see log above)"),
         "TEST-OPENBIOS"},
        {"known retail image, build fails, shipped not allowed",
         [&] {
             use(Registry::ShippedOnly);
             lay_shipped();
             write_image(scph5552, kScph5552Crc);
             modules().plan("exit 3\n");
             // The same failed build with the fallback closed: the text is identical, but no path
             // comes back and the sentinel stays active.
             s_openbios_allowed = false;
         },
         scph5552.string(), true, {}, kPreparing + not_prepared("bios_module_build.py exited 3 (see log above)"),
         "TEST-PREVIOUS"},
    };
    for (const RuntimeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before lay(), because rows change the registry and the permission for the
        // shipped image, and fresh() would undo that.
        fresh();
        c.lay();
        fs::path result;
        // stderr_of() returns the captured text, so the chosen path leaves the closure through a
        // captured variable.
        const std::string log = stderr_of([&] { result = resolve_bios_for_runtime(c.bios, exe().c_str(), c.given); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(log, c.log);
        EXPECT_STREQ(active_id(), c.active);
        // Holds for refused runs too: the folder is recorded whatever the outcome, and the module
        // lookup depends on it.
        EXPECT_EQ(s_bios_exe_dir, exe_dir().string());
    }
}

// The table tells the module by its image id; here its identity is checked through the CRC, both
// in the active backend and in the global image record, and the builder must really have run.
TEST_F(BiosChoice, TheBuiltModuleIsTheOneActivated) {
    use(Registry::ShippedOnly);
    lay_shipped();
    write_image(at("dumps/SCPH5552.BIN"), kScph5552Crc);
    plan_scph5552_build({});
    ASSERT_EQ(resolve_bios_for_runtime(at("dumps/SCPH5552.BIN").string(), exe().c_str(), true),
              at("dumps/SCPH5552.BIN"));
    // Stops the test here if nothing is active, since the next line dereferences the pointer.
    ASSERT_NE(psx_bios_active, nullptr);
    EXPECT_EQ(psx_bios_active->image->crc32, kScph5552Crc);
    EXPECT_EQ(psx_bios_image.crc32, kScph5552Crc);
    EXPECT_TRUE(modules().builder_ran());
}

// Calls the validation directly, without the resolving step around it, and expects each bad file
// to be refused with its own size and CRC while the sentinel stays active.
TEST_F(BiosChoice, ValidationRefusalsKeepTheActiveBackend) {
    // resolve_bios_for_runtime() normally records this folder. No modules are laid here, so the
    // accepted list still names SCPH-1001 alone.
    s_bios_exe_dir = exe_dir().string();
    write_image(at("work/unknown.bin"), kUnknownCrc);
    // The right CRC on 1048576 bytes instead of 524288: a match needs the size as well.
    write_image(at("work/retail_crc_wrong_size.bin"), kScph1001Crc, kImage * 2);
    // An empty file and a missing one must read the same, as 0 bytes with CRC32 00000000.
    write_text(at("work/empty.bin"), "");
    const struct {
        const char *name;
        std::string log;
    } cases[] = {
        {"unknown.bin", mismatch(kImage, kUnknownCrc)},
        {"retail_crc_wrong_size.bin", mismatch(kImage * 2, kScph1001Crc)},
        {"empty.bin", mismatch(0, 0)},
        {"missing.bin", mismatch(0, 0)},
    };
    for (const auto &c : cases) {
        // Starts as true in each round, so the false expected below can come from nothing but the
        // call.
        bool accepted = true;
        EXPECT_EQ(stderr_of([&] { accepted = validate_bios_for_launch(c.name); }), c.log) << c.name;
        EXPECT_FALSE(accepted) << c.name;
        EXPECT_EQ(psx_bios_active, previous_backend().get()) << c.name;
    }
}

TEST_F(BiosChoice, AnUnbuildableKnownImageIsRefusedWithTheBuildersReason) {
    use(Registry::ShippedOnly);
    write_image(at("work/SCPH5552.BIN"), kScph5552Crc);
    // The builder prints one line and then fails with status 2, which must turn up in the
    // refusal's text.
    modules().plan("print compile: x\nexit 2\n");
    s_bios_exe_dir = exe_dir().string();
    bool accepted = true;
    EXPECT_EQ(stderr_of([&] { accepted = validate_bios_for_launch("SCPH5552.BIN"); }),
              kPreparing + not_prepared("bios_module_build.py exited 2 (see log above)"));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(psx_bios_active, previous_backend().get());
    // Without the recorded folder the image is no more than a mismatch.
    s_bios_exe_dir.clear();
    // The same file as before, but now no build is attempted, so no preparing text appears. The
    // accepted list reads differently from the default because this registry holds the shipped
    // image alone.
    EXPECT_EQ(stderr_of([&] { accepted = validate_bios_for_launch("SCPH5552.BIN"); }),
              mismatch(kImage, kScph5552Crc, "(this build ships its own BIOS)"));
}

// Two signs together show that the contents were left alone: the CRC in the message is 0, and
// memory hardly grows. Memory alone would not reveal a file read in small blocks.
TEST_F(BiosChoice, AHugeFileIsRefusedWithoutBeingRead) {
    // 2ull << 30 is 2147483648 bytes. The file is sparse, so the test does not need that much disk
    // space.
    ASSERT_TRUE(write_sparse(at("work/SCPH1001.BIN"), 2ull << 30));
    // The peak does not fall when a buffer is released, so a temporary copy of the file would
    // still show in the difference below.
    const uint64_t before = peak_rss();
    bool accepted = true;
    EXPECT_EQ(stderr_of([&] { accepted = validate_bios_for_launch("SCPH1001.BIN"); }), mismatch(2ull << 30, 0));
    EXPECT_FALSE(accepted);
    EXPECT_LT(peak_rss() - before, 64ull << 20);
    EXPECT_EQ(psx_bios_active, previous_backend().get());
}

// The box functions receive no user pointer, so they record into this shared list. A test has to
// clear it before installing them.
std::vector<std::string> s_boxes;
// Keeps the title and drops the body. The prefix tells which of the two setters led to the call.
void warning_box(const char *title, const char *) { s_boxes.push_back(std::string("warning: ") + title); }
void information_box(const char *title, const char *) { s_boxes.push_back(std::string("information: ") + title); }

// The first call must use the information box and the second the warning box. The log is searched
// instead of compared whole, since this test is about the boxes and the picker's message.
TEST_F(BiosChoice, AWindowedRunShowsEachDialogInItsBox) {
    g_headless = 0;
    s_boxes.clear();
    launcher_warning_set_box(warning_box);
    launcher_information_set_box(information_box);
    // Without this the empty path would simply lead to the shipped image and no request would be
    // shown.
    s_openbios_allowed = false;
    std::string log = stderr_of([&] { resolve_bios_for_runtime("", exe().c_str(), false); });
    EXPECT_NE(log.find("tolvane: no graphical file picker on this platform — 'Brimwald — Step 1 of 2: select "
                       "PlayStation BIOS (SCPH1001.BIN)'\n  must be supplied on the command line:  --bios <path>\n"),
              std::string::npos)
        << log;
    write_image(at("work/unknown.bin"), kUnknownCrc);
    // The returned text is dropped; capturing it keeps the dialog out of the test's own output.
    stderr_of([&] { validate_bios_for_launch("unknown.bin"); });
    // Both boxes are taken out before the last check, so they are gone for later tests even if it
    // fails.
    launcher_warning_set_box(nullptr);
    launcher_information_set_box(nullptr);
    EXPECT_EQ(s_boxes, (std::vector<std::string>{"information: Brimwald — PlayStation BIOS needed",
                                                  "warning: BIOS Mismatch"}));
}

}  // namespace
