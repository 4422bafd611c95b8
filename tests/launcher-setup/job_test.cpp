// A real job from the wizard over the code-generation host: "Generate &
// rebuild…" starts job kind 0, whose generate slot (the host's, from the
// configuration record) runs our fake generator; the fake writes three
// phase events, each after the test releases it through a pipe, and the
// test waits until the job has taken each one, so no frame waits on the
// clock. Screenshots after each release show the bar at the phase's
// fraction, the band its message; the rebuild's executable closes the
// modal and asks for the relaunch. A generator that exits 3 brings the
// wizard back with the host's "Disc verification failed" message in the
// error line.
#include <unistd.h>

#include <cmath>

#include "tests/launcher-setup/host_world.h"

namespace setup_test {
namespace {

const float kPhases[3] = {0.1f, 0.5f, 0.9f};
const char *const kPhaseText[3] = {"Reading the disc", "Translating the game's code", "Writing sources"};

void send_byte(int fd) {
    const char b = 1;
    (void)!write(fd, &b, 1);
}

std::string phase_line(int i) {
    char line[160];
    std::snprintf(line, sizeof line, "{\"event\":\"phase\",\"phase\":\"p%d\",\"message\":\"%s\",\"pct\":%.1f}\n", i + 1,
                  kPhaseText[i], double(kPhases[i]));
    return line;
}

class Job : public HostSetupWorld {
protected:
    void SetUp() override {
        HostSetupWorld::SetUp();
        if (HasFatalFailure()) return;
        disc = scratch.file("game.cue");
        write_bytes(disc, "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
        write_bytes(scratch.file("game.bin"), std::string(2352 * 16, '\0'));
    }
    std::string disc;
};

// The disc chosen over the host's record, room for the whole wizard.
void disc_on(LauncherModel *m, const char *disc) {
    launcher_model_set_rom(m, disc);
    resize(1100, 900);
}

TEST_F(Job, GenerateAndRebuildReportsEachPhaseThenAsksForTheRelaunch) {
    script("generate", phase_line(0) + phase_line(1) + phase_line(2));
    static int s_gate;
    s_gate = gate("generate");
    ASSERT_GE(s_gate, 0);
    script("rebuild", "{\"event\":\"phase\",\"phase\":\"link\",\"message\":\"Linking\",\"pct\":0.95}\n");
    rebuild_makes_program();
    apply_host();
    ASSERT_EQ(config.codegen_available, 1);
    ASSERT_EQ(config.can_rebuild, 1);
    ASSERT_EQ(config.sources_missing, 1);

    static std::string s_disc, s_shots[3];
    s_disc = disc;
    std::string shots;
    for (int i = 0; i < 3; ++i) {
        s_shots[i] = kept_shot("setup_job_phase" + std::to_string(i + 1) + ".png");
        std::remove(s_shots[i].c_str());
        shots += std::string(i == 0 ? "wait:13" : ";wait:10") + ";shot:" + s_shots[i];
    }
    setenv("LNG_SCRIPT", (shots + ";wait:100000").c_str(), 1);
    static float s_bar[3][4];
    static float s_border;
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(m->toolchain_done != 0, "the installed pack left the toolchain step open");
        c.yes(item_shown("Generate & rebuild\xE2\x80\xA6") && !item_shown("Generate & rebuild\xE2\x80\xA6")->disabled,
              "no enabled Generate & rebuild…: " + all_texts());
        c.yes(click_shown("Generate & rebuild\xE2\x80\xA6"), "no Generate & rebuild…");
    });
    for (int i = 0; i < 3; ++i) {
        steps.push_back([i](LauncherModel *m, Checks &c) {
            c.yes(m->busy != 0, "no job running before phase " + std::to_string(i + 1));
            c.yes(popup_open(kProgress), "no progress modal before phase " + std::to_string(i + 1));
            if (i == 0) c.eq(g_prep_job.kind, int(LAUNCHER_JOB_PREPARE_DISC), "job kind");
            send_byte(s_gate);
            c.yes(job_reaches([i](const LauncherPrepJob &j) { return j.fraction == kPhases[i]; }),
                  "the job did not take phase " + std::to_string(i + 1));
        });
        steps.push_back([i](LauncherModel *, Checks &c) {
            float f = -1;
            bool found = false;
            for (const std::string &n : ui_probe_last().notes)
                if (n.rfind("setup_bar:", 0) == 0)
                    found = std::sscanf(n.c_str() + 10, "%f,%f,%f,%f:%f", &s_bar[i][0], &s_bar[i][1], &s_bar[i][2],
                                        &s_bar[i][3], &f) == 5;
            c.yes(found, "no bar note");
            c.near(f, kPhases[i], 0.001, ("phase " + std::to_string(i + 1) + " fraction").c_str());
            c.eq(tone_of(kPhaseText[i]), std::string("accent"), ("phase " + std::to_string(i + 1) + " band").c_str());
            s_border = ImGui::GetStyle().FrameBorderSize;
        });
    }
    // Room for the last screenshot, then the generator ends and the
    // rebuild's executable asks for the relaunch.
    steps.push_back([](LauncherModel *, Checks &) {});
    steps.push_back([](LauncherModel *, Checks &) {});
    steps.push_back([](LauncherModel *, Checks &c) {
        send_byte(s_gate);
        c.yes(job_reaches([](const LauncherPrepJob &j) { return j.done != 0; }), "the generation did not end");
    });
    // The poll of the next frame starts the rebuild; its end asks for the
    // relaunch (the frame limit only ends a run that never gets there).
    setenv("LNG_SMOKE_FRAMES", "3000", 1);
    Checks checks;
    const ChildEnd end = run_loop(
        [&](LauncherModel *m) {
            disc_on(m, s_disc.c_str());
            play_steps(steps, checks);
        },
        [&](LauncherModel *m, int result) -> std::string {
            std::string out = checks.text();
            if (steps_run() != steps.size()) out += "only " + std::to_string(steps_run()) + " steps ran\n";
            if (result != 3) out += "the loop answered " + std::to_string(result) + "\n";
            if (m->busy) out += "still busy\n";
            if (std::string(m->progress_title) != "Build complete \xE2\x80\x94 restarting\xE2\x80\xA6")
                out += std::string("progress title [") + m->progress_title + "]\n";
            for (int i = 0; i < 3; ++i) {
                const float *r = s_bar[i];
                const int y = int(r[1] + r[3] / 2);
                const int from = int(r[0] + s_border + 2);
                unsigned char fill[3], px[3];
                if (!pixel_at(s_shots[i], from, y, fill)) return out + "no screenshot " + s_shots[i] + "\n";
                const LauncherColor want_fill{fill[0] / 255.0f, fill[1] / 255.0f, fill[2] / 255.0f, 1.0f};
                int last = from;
                while (last + 1 < int(r[0] + r[2]) && pixel_at(s_shots[i], last + 1, y, px) &&
                       pixel_near(px, want_fill, 10, "").empty())
                    ++last;
                const float want = r[0] + s_border + (r[2] - 2 * s_border) * kPhases[i];
                if (std::fabs(float(last + 1) - want) > 1.0f)
                    out += "phase " + std::to_string(i + 1) + ": the fill ends at " + std::to_string(last + 1) +
                           ", want " + std::to_string(want) + "\n";
            }
            return out;
        });
    close(s_gate);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
    // The host's two commands, in their order, on the fake.
    const std::string calls = codegen_test::read_file(fake / "tolvane_cli.py.calls");
    EXPECT_EQ(calls.rfind("generate\x1f", 0), 0u) << calls;
    EXPECT_NE(calls.find("\nrebuild\x1f"), std::string::npos) << calls;
}

TEST_F(Job, AGeneratorExitingThreeBringsTheWizardBackWithItsLine) {
    script("generate", "track 2 is missing\n", "3");
    apply_host();
    static std::string s_disc;
    s_disc = disc;
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            disc_on(m, s_disc.c_str());
            launcher_model_start_prepare_disc(m, s_disc.c_str());
        },
        {[](LauncherModel *, Checks &c) {
             c.yes(job_reaches([](const LauncherPrepJob &j) { return j.done != 0; }), "the job did not end");
         },
         [](LauncherModel *m, Checks &c) {
             c.yes(!m->busy, "the job's end was not taken");
             c.yes(popup_open(kWizard), "the wizard did not come back");
             c.eq(tone_of("Disc verification failed: track 2 is missing"), std::string("warn"),
                  ("error line in " + all_notes()).c_str());
         }});
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace setup_test
