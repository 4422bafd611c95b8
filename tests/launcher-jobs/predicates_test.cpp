// The readiness questions over tables: each row changes one thing of a
// state that is otherwise ready and gives the answer the rules give, with
// the BIOS-regeneration blocker's texts in their order and the memory
// cards' block masks.
#include <gtest/gtest.h>

#include <functional>

#include "jobs_support.h"

namespace {

using namespace ljtest;

using Change = std::function<void(LauncherModel &)>;

// Puts each readiness question to a model that is ready in every respect, after a row's change has
// spoiled or altered part of it. ready() builds that model, change edits it in place, and check()
// compares the answer with want. Each row gets a new model, so changes do not add up and rows can
// be reordered. The blocker texts and the card masks have their own loops and checks, because
// their answers are not a plain yes or no.
struct Row {
    const char *name;
    Change change;
    int want;
};

class Predicates : public Jobs {
protected:
    void SetUp() override {
        Jobs::SetUp();
        write_text(at("one.cue"), "x");
        write_text(at("two.cue"), "x");
        // The paths stay null until two_discs fills them in; the two entries differ only in their
        // number.
        set[0] = {1, nullptr, nullptr};
        set[1] = {2, nullptr, nullptr};
        one = at("one.cue");
        // This file is never written, so selecting it gives an image that does not open.
        missing = at("missing.cue");
    }

    // A state where everything is ready: a verified disc of a disc profile
    // that opens, a usable BIOS of the BIOS step, a code-generation host
    // with a generate slot, and no job.
    std::unique_ptr<LauncherModel> ready() {
        VorlinLauncherCConfig config = psx_config();
        // The netplay rows rely on this check answering with a fingerprint and an accepted disc,
        // since they switch netplay on and change nothing else.
        config.disc_verify = fixed_disc_check;
        config.bios_step = 1;
        auto m = start_model(config, one);
        // These fields are set after the start, so they hold whatever start_model worked out from
        // the config.
        m->codegen_available = 1;
        m->generate = generate_slot;
        m->bios_usable = 1;
        // bios_usable is set by hand, so bios.bin does not have to exist. The name only has to be
        // non-empty, because an empty path means OpenBIOS.
        std::strcpy(m->settings.bios_path, "bios.bin");
        return m;
    }

    // The model over a two-disc set, the second located at path.
    void two_discs(LauncherModel &m, const std::string &second) {
        // Only pointers are stored, so both path strings must live as long as the model is asked.
        // That is why callers pass a member or a string of the test body and never a temporary.
        set[0].path = one.c_str();
        set[1].path = second.c_str();
        m.discs = set;
        m.disc_count = 2;
        // Entry 0 is one.cue, the image ready() has already selected, so the set and the selected
        // image agree.
        m.disc_index = 0;
    }

    // Takes the question as a plain function pointer, so one loop serves all of them. Besides the
    // rows it asks each question about a null model, which has to answer 0.
    void check(const char *what, int (*question)(const LauncherModel *), const std::vector<Row> &rows) {
        for (const Row &r : rows) {
            SCOPED_TRACE(std::string(what) + ": " + r.name);
            auto m = ready();
            r.change(*m);
            EXPECT_EQ(question(m.get()), r.want);
        }
        EXPECT_EQ(question(nullptr), 0);
    }

    // Models point into this array instead of copying it. A later two_discs call overwrites the
    // paths of the row before, which is harmless because that row's model is gone by then.
    VorlinLauncherCDisc set[2];
    std::string one, missing;
};

// Leaves the model as built. Its row gives the base answer that the other rows are measured
// against.
const Change kAsIs = [](LauncherModel &) {};

TEST_F(Predicates, CanLaunch) {
    // A verdict of 2, verified with warnings, still launches, while 0 and 3 do not. The rule
    // therefore cannot be a simple threshold on the number.
    check("can_launch", launcher_model_can_launch,
          {
              {"ready", kAsIs, 1},
              {"no image", [](LauncherModel &m) { launcher_model_set_rom(&m, ""); }, 0},
              {"an image that does not open", [&](LauncherModel &m) { launcher_model_set_rom(&m, missing.c_str()); },
               0},
              {"patching on without a patch",
               [](LauncherModel &m) {
                   // Patching blocks only when the host offers it, the user has switched it on and
                   // no patch is named. The switch without the offer, a few rows down, changes
                   // nothing.
                   m.offers_rom_patch = 1;
                   m.settings.rom_patch_enabled = 1;
               },
               0},
              {"patching on with a patch",
               [](LauncherModel &m) {
                   m.offers_rom_patch = 1;
                   m.settings.rom_patch_enabled = 1;
                   std::strcpy(m.settings.rom_patch_path, "p.ips");
               },
               1},
              {"patching not offered", [](LauncherModel &m) { m.settings.rom_patch_enabled = 1; }, 1},
              {"no verdict", [](LauncherModel &m) { m.disc_check.verdict = 0; }, 0},
              {"verified with warnings", [](LauncherModel &m) { m.disc_check.verdict = 2; }, 1},
              {"failed verdict", [](LauncherModel &m) { m.disc_check.verdict = 3; }, 0},
              {"a cartridge whose digest did not match",
               [](LauncherModel &m) {
                   // With a cartridge profile the digests decide. A CRC32 is expected here and
                   // crc32_match is still 0, so the launch is refused.
                   m.profile = &kSystemProfileSnes;
                   m.has_expected_crc32 = 1;
               },
               0},
              {"a cartridge whose digests matched",
               [](LauncherModel &m) {
                   // Both a CRC32 and one SHA-1 are expected, so both match flags are raised. A
                   // cartridge with no digest configured passes without either.
                   m.profile = &kSystemProfileSnes;
                   m.has_expected_crc32 = 1;
                   m.crc32_match = 1;
                   m.expected_sha1_count = 1;
                   m.sha1_match = 1;
               },
               1},
              {"a cartridge with no digest configured", [](LauncherModel &m) { m.profile = &kSystemProfileSnes; }, 1},
              {"BIOS not usable", [](LauncherModel &m) { m.bios_usable = 0; }, 0},
              {"BIOS not usable, no BIOS step",
               [](LauncherModel &m) {
                   // An unusable BIOS counts only where the BIOS step exists; without the step the
                   // same flag is ignored.
                   m.bios_usable = 0;
                   m.bios_step = 0;
               },
               1},
              {"a job runs", [](LauncherModel &m) { m.busy = 1; }, 0},
          });
}

TEST_F(Predicates, BiosBlocksPlay) {
    // Ready, but the BIOS needs preparing: blocked.
    const Change needs = [](LauncherModel &m) { m.bios_needs_prepare = 1; };
    // The answer is 1 only when the BIOS alone stands in the way. A running job, a missing image
    // or a refused disc gives 0, so that the BIOS is not blamed for another obstacle.
    check("bios_blocks_play", launcher_model_bios_blocks_play,
          {
              {"a usable BIOS", kAsIs, 0},
              {"needs preparing", needs, 1},
              {"not usable", [](LauncherModel &m) { m.bios_usable = 0; }, 1},
              {"not usable, with the host's status text",
               [](LauncherModel &m) {
                   // The host's own status text silences the unusable case. It does not silence
                   // the BIOS that needs preparing, as the row after this one shows.
                   m.bios_usable = 0;
                   m.bios_status_text = "Host text";
               },
               0},
              {"needs preparing, with the host's status text",
               [&](LauncherModel &m) {
                   needs(m);
                   m.bios_status_text = "Host text";
               },
               1},
              {"OpenBIOS",
               [&](LauncherModel &m) {
                   // An empty path is OpenBIOS and overrides both flags at once: it neither needs
                   // preparing nor can be missing.
                   needs(m);
                   m.bios_usable = 0;
                   m.settings.bios_path[0] = 0;
               },
               0},
              {"no BIOS step",
               [&](LauncherModel &m) {
                   // Without the BIOS step the flag left by needs has no effect.
                   needs(m);
                   m.bios_step = 0;
               },
               0},
              {"a job runs",
               [&](LauncherModel &m) {
                   needs(m);
                   m.busy = 1;
               },
               0},
              {"no image",
               [&](LauncherModel &m) {
                   needs(m);
                   launcher_model_set_rom(&m, "");
               },
               0},
              {"an unreadable image",
               [&](LauncherModel &m) {
                   needs(m);
                   launcher_model_set_rom(&m, missing.c_str());
               },
               0},
              {"a failed disc",
               [&](LauncherModel &m) {
                   needs(m);
                   m.disc_check.verdict = 3;
               },
               0},
              {"a disc without verdict",
               [&](LauncherModel &m) {
                   // No verdict is treated like a failed one: until the disc is accepted, the BIOS
                   // is not the thing to fix.
                   needs(m);
                   m.disc_check.verdict = 0;
               },
               0},
          });
}

TEST_F(Predicates, CanFinishSetup) {
    // Kept in the test body because two_discs stores a pointer into it, which has to last until
    // check() returns.
    const std::string two = at("two.cue");
    check("can_finish_setup", launcher_model_can_finish_setup,
          {
              {"ready", kAsIs, 1},
              {"a job runs", [](LauncherModel &m) { m.busy = 1; }, 0},
              {"no image", [](LauncherModel &m) { launcher_model_set_rom(&m, ""); }, 0},
              {"BIOS not usable", [](LauncherModel &m) { m.bios_usable = 0; }, 0},
              {"BIOS not usable, no BIOS step",
               [](LauncherModel &m) {
                   m.bios_usable = 0;
                   m.bios_step = 0;
               },
               1},
              {"a set with a disc not located", [&](LauncherModel &m) { two_discs(m, missing); }, 0},
              {"a set with every disc located", [&](LauncherModel &m) { two_discs(m, two); }, 1},
              {"sources missing, no job finished", [](LauncherModel &m) { m.sources_missing = 1; }, 0},
              {"sources missing, a job finished",
               [](LauncherModel &m) {
                   // A finished job makes up for the missing sources, so the setup can be closed
                   // after the build it asked for.
                   m.sources_missing = 1;
                   m.job_finished = 1;
               },
               1},
              {"no verdict", [](LauncherModel &m) { m.disc_check.verdict = 0; }, 0},
              {"failed verdict", [](LauncherModel &m) { m.disc_check.verdict = 3; }, 0},
              {"verified with warnings", [](LauncherModel &m) { m.disc_check.verdict = 2; }, 1},
              {"netplay, the disc not accepted",
               [](LauncherModel &m) {
                   // The disc still has its good verdict here. Only the netplay answer is changed,
                   // and with netplay on that is enough to refuse.
                   m.netplay_active = 1;
                   m.disc_check.netplay_ok = 0;
               },
               0},
              {"netplay, the disc accepted", [](LauncherModel &m) { m.netplay_active = 1; }, 1},
          });
}

TEST_F(Predicates, SetupQuestions) {
    check("setup_media_confirm_only", launcher_model_setup_media_confirm_only,
          {
              {"generate, sources present", kAsIs, 1},
              {"conversion only",
               [](LauncherModel &m) {
                   // The generate slot is taken away so that the conversion slot alone has to give
                   // the 1. Either of the two is enough.
                   m.generate = nullptr;
                   m.disc_convert = [](const char *, char *, size_t, char *, size_t) { return 0; };
               },
               1},
              {"neither slot", [](LauncherModel &m) { m.generate = nullptr; }, 0},
              {"sources missing", [](LauncherModel &m) { m.sources_missing = 1; }, 0},
              {"no code-generation host", [](LauncherModel &m) { m.codegen_available = 0; }, 0},
          });
    // The flag counts only together with a named BIOS, the BIOS step and a code-generation host.
    // The last three rows each take away one of them.
    check("setup_needs_bios_regen", launcher_model_setup_needs_bios_regen,
          {
              {"a usable BIOS", kAsIs, 0},
              {"needs preparing", [](LauncherModel &m) { m.bios_needs_prepare = 1; }, 1},
              {"needs preparing, OpenBIOS",
               [](LauncherModel &m) {
                   m.bios_needs_prepare = 1;
                   m.settings.bios_path[0] = 0;
               },
               0},
              {"needs preparing, no BIOS step",
               [](LauncherModel &m) {
                   m.bios_needs_prepare = 1;
                   m.bios_step = 0;
               },
               0},
              {"needs preparing, no code-generation host",
               [](LauncherModel &m) {
                   m.bios_needs_prepare = 1;
                   m.codegen_available = 0;
               },
               0},
          });
    check("bios_applies", launcher_model_bios_applies,
          {{"the BIOS step", kAsIs, 1},
           {"not applicable", [](LauncherModel &m) { m.bios_not_applicable = 1; }, 0},
           {"no BIOS step", [](LauncherModel &m) { m.bios_step = 0; }, 0}});
    // Builds on the same condition as bios_applies: an unusable BIOS is not missing where none is
    // applicable.
    check("bios_missing", launcher_model_bios_missing,
          {{"usable", kAsIs, 0},
           {"not usable", [](LauncherModel &m) { m.bios_usable = 0; }, 1},
           {"not usable, not applicable",
            [](LauncherModel &m) {
                m.bios_usable = 0;
                m.bios_not_applicable = 1;
            },
            0}});
    // ready() leaves the bios_prepare slot empty, so the base answer is 0 and the second row has
    // to add the slot.
    check("bios_prepare_available", launcher_model_bios_prepare_available,
          {{"no slot", kAsIs, 0},
           {"a slot", [](LauncherModel &m) { m.bios_prepare = bios_prepare_slot; }, 1},
           {"a slot, no code-generation host",
            [](LauncherModel &m) {
                m.bios_prepare = bios_prepare_slot;
                m.codegen_available = 0;
            },
            0}});
    // The base answer is 0 because netplay is off. The question is stricter than the one for
    // finishing the setup: a disc with warnings passes there without netplay but fails here.
    check("netplay_disc_ok", launcher_model_netplay_disc_ok,
          {{"netplay off", kAsIs, 0},
           {"netplay, verified with a fingerprint", [](LauncherModel &m) { m.netplay_active = 1; }, 1},
           {"netplay, no fingerprint",
            [](LauncherModel &m) {
                m.netplay_active = 1;
                // A zero in the first character makes the fingerprint an empty string, which
                // counts as having none.
                m.disc_check.fingerprint[0] = 0;
            },
            0},
           {"netplay, warnings",
            [](LauncherModel &m) {
                m.netplay_active = 1;
                m.disc_check.verdict = 2;
            },
            0},
           {"netplay, not the expected disc",
            [](LauncherModel &m) {
                m.netplay_active = 1;
                m.disc_check.netplay_ok = 0;
            },
            0},
           {"netplay, a cartridge",
            [](LauncherModel &m) {
                m.netplay_active = 1;
                m.profile = &kSystemProfileSnes;
                // A verdict of 0 would refuse a disc. The cartridge profile makes the verdict
                // irrelevant, so the answer stays 1.
                m.disc_check.verdict = 0;
            },
            1}});

    // The preparation texts: the host's, else the launcher's own.
    auto m = ready();
    EXPECT_STREQ(launcher_model_bios_prepare_title(m.get()), "Prepare this BIOS");
    EXPECT_STREQ(launcher_model_bios_prepare_note(m.get()),
                 "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this "
                 "machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS.");
    EXPECT_STREQ(launcher_model_bios_prepare_button(m.get()), "Prepare BIOS");
    m->bios_prepare_title = "T";
    m->bios_prepare_note = "N";
    // An empty text counts as not set, just like a null one, so the launcher's own button text
    // comes back.
    m->bios_prepare_button = "";
    EXPECT_STREQ(launcher_model_bios_prepare_title(m.get()), "T");
    EXPECT_STREQ(launcher_model_bios_prepare_note(m.get()), "N");
    EXPECT_STREQ(launcher_model_bios_prepare_button(m.get()), "Prepare BIOS");
}

TEST_F(Predicates, BlockerTextsInTheirOrder) {
    struct BlockRow {
        const char *name;
        Change change;
        const char *want;  // null: none
    };
    // Every row needs the BIOS prepared; later rows keep the earlier
    // conditions satisfied, earlier rows break the later ones too.
    const Change needs = [](LauncherModel &m) { m.bios_needs_prepare = 1; };
    const std::string two = at("two.cue");
    // Several conditions fail at once in most rows, so the text shows which is asked first. "no
    // generate or conversion, no image" lacks both and names only the missing generate, so the
    // slots are asked before the image.
    const BlockRow rows[] = {
        {"a job runs, nothing else ready either",
         [&](LauncherModel &m) {
             needs(m);
             m.busy = 1;
             m.generate = nullptr;
             launcher_model_set_rom(&m, "");
         },
         "Wait for the current job to finish"},
        {"a preparation slot, nothing else ready",
         [&](LauncherModel &m) {
             needs(m);
             // With this slot the BIOS is prepared on its own, without a disc or a generate, so
             // neither of the two missing things blocks it.
             m.bios_prepare = bios_prepare_slot;
             m.generate = nullptr;
             launcher_model_set_rom(&m, "");
         },
         nullptr},
        {"no generate or conversion, no image",
         [&](LauncherModel &m) {
             needs(m);
             m.generate = nullptr;
             launcher_model_set_rom(&m, "");
         },
         "Generate is unavailable (project/SDK not found)"},
        {"no image, a set not located",
         [&](LauncherModel &m) {
             needs(m);
             two_discs(m, missing);
             launcher_model_set_rom(&m, "");
         },
         "Select a disc image first"},
        {"an unreadable image",
         [&](LauncherModel &m) {
             needs(m);
             launcher_model_set_rom(&m, missing.c_str());
         },
         "Select a disc image first"},
        {"a set not located, a failed disc",
         [&](LauncherModel &m) {
             needs(m);
             two_discs(m, missing);
             // The failed verdict would give a text of its own, but the set that is not located is
             // named before it.
             m.disc_check.verdict = 3;
         },
         "Locate every disc of the set first"},
        {"a failed disc",
         [&](LauncherModel &m) {
             needs(m);
             two_discs(m, two);
             m.disc_check.verdict = 3;
         },
         "Disc image not accepted"},
        {"a disc without verdict",
         [&](LauncherModel &m) {
             needs(m);
             m.disc_check.verdict = 0;
         },
         "Disc image not accepted"},
        {"ready", needs, nullptr},
        {"no preparation needed", kAsIs, nullptr},
        {"OpenBIOS",
         [&](LauncherModel &m) {
             // busy is set as well, and there is still no text. The need for a preparation is
             // settled before the running job is looked at.
             needs(m);
             m.busy = 1;
             m.settings.bios_path[0] = 0;
         },
         nullptr},
    };
    for (const BlockRow &r : rows) {
        SCOPED_TRACE(r.name);
        auto m = ready();
        r.change(*m);
        const char *got = launcher_model_setup_bios_regen_blocker(m.get());
        // A std::string cannot be built from a null pointer, so both sides put "(none)" in its
        // place before they are compared.
        EXPECT_EQ(std::string(got ? got : "(none)"), std::string(r.want ? r.want : "(none)"));
        // Starting needs more than the absence of a blocker. "no preparation needed" has no text
        // either, but its flag is 0, so can is false and the expected answer is 0.
        const bool can = m->bios_needs_prepare && m->settings.bios_path[0] && !r.want;
        EXPECT_EQ(launcher_model_can_start_bios_regen(m.get()), can ? 1 : 0);
    }
    EXPECT_EQ(launcher_model_setup_bios_regen_blocker(nullptr), nullptr);
}

TEST_F(Predicates, MemoryCardBlocks) {
    auto m = ready();
    // Only slots 0 and 1 exist; a number on either side of them gives an empty mask.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 2), 0);
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), -1), 0);
    // Uninspected, nobody to inspect: the fixed masks.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 37);
    // The results are bit masks with one bit for each block. 37 is 32 + 4 + 1, so slot 0 shows
    // blocks 0, 2 and 5 as used; 9 is 8 + 1, so slot 1 shows blocks 0 and 3.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 9);
    // An inspected card gives its own mask.
    m->memcard[1].inspected = 1;
    // 0x4001 has bits 0 and 14 set, the first and the fifteenth block. It replaces the fixed 9 as
    // soon as inspected is set.
    m->memcard[1].block_mask = 0x4001;
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 0x4001);
    // With an inspector, an uninspected card holds nothing.
    m->memcard_inspect = [](const char *, VorlinLauncherCMemcard *) { return 0; };
    // The fixed 37 gives way to 0 here: once the host can inspect cards, a card not yet inspected
    // must not show made-up blocks.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 0);
    // A profile's hook answers for it.
    m->memcard_inspect = nullptr;
    // The hook is set on a copy, so the profile the other tests use stays as it is. The hook
    // answers by slot, 5 for slot 0, which also differs from the fixed 37.
    LauncherSystemProfile hooked = *m->profile;
    hooked.memcard_hook = [](int slot) { return slot == 0 ? 5 : 6; };
    m->profile = &hooked;
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 5);
    EXPECT_EQ(launcher_model_memcard_blocks_used(nullptr, 0), 0);
}

}  // namespace
