// A real job from the wizard: "Generate & rebuild…" starts job kind 0 on
// the job thread, whose generate slot reports three phases, each after
// the test releases it through a pipe (and answers on a second pipe once
// it has reported, so no frame waits on the clock); screenshots after
// each release show the bar at the phase's fraction, the band its
// message; the rebuild's executable closes the modal and asks for the
// relaunch. A generation that fails brings the wizard back with its
// message in the error line.
#include <unistd.h>

#include <cmath>

#include "tests/launcher-setup/setup_world.h"

namespace setup_test {
namespace {

int s_go[2] = {-1, -1}, s_done[2] = {-1, -1};
const float kPhases[3] = {0.1f, 0.5f, 0.9f};
const char *const kPhaseText[3] = {"Reading the disc", "Translating the game's code", "Writing sources"};

bool wait_byte(int fd) {
    char b = 0;
    return read(fd, &b, 1) == 1;
}
void send_byte(int fd) {
    const char b = 1;
    (void)!write(fd, &b, 1);
}

int gated_generate(const char *in, char *out, size_t out_size, char *msg, size_t msg_size,
                   VorlinLauncherCProgressFn progress, void *user) {
    for (int i = 0; i < 3; ++i) {
        if (!wait_byte(s_go[0])) return 0;
        progress(user, kPhaseText[i], kPhases[i]);
        send_byte(s_done[1]);
    }
    if (!wait_byte(s_go[0])) return 0;
    std::snprintf(out, out_size, "%s", in);
    msg[0] = 0;
    (void)msg_size;
    return 1;
}

int quick_rebuild(const char *, char *out, size_t out_size, char *, size_t, VorlinLauncherCProgressFn progress,
                  void *user) {
    progress(user, "Linking", 0.95f);
    std::snprintf(out, out_size, "/build/Brimwald");
    return 1;
}

int failing_generate(const char *, char *, size_t, char *msg, size_t msg_size, VorlinLauncherCProgressFn, void *) {
    std::snprintf(msg, msg_size, "Disc verification failed: track 2 is missing");
    return 0;
}

class Job : public SetupWorld {
protected:
    void SetUp() override {
        SetupWorld::SetUp();
        ASSERT_EQ(pipe(s_go), 0);
        ASSERT_EQ(pipe(s_done), 0);
        disc = scratch.file("game.cue");
        write_bytes(disc, "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
        write_bytes(scratch.file("game.bin"), std::string(2352 * 16, '\0'));
    }
    void TearDown() override {
        for (int fd : {s_go[0], s_go[1], s_done[0], s_done[1]}) close(fd);
        SetupWorld::TearDown();
    }
    std::string disc;
};

void generation_on(LauncherModel *m, const char *disc) {
    wizard_on(m);
    launcher_model_set_rom(m, disc);
    m->sources_missing = 1;
    m->can_generate = 1;
    m->rebuild_after_generate = 1;
    m->relaunch_after_build = 1;
    m->rebuild = quick_rebuild;
}

TEST_F(Job, GenerateAndRebuildReportsEachPhaseThenAsksForTheRelaunch) {
    static std::string s_disc, s_shots[3];
    s_disc = disc;
    std::string script;
    for (int i = 0; i < 3; ++i) {
        s_shots[i] = kept_shot("setup_job_phase" + std::to_string(i + 1) + ".png");
        std::remove(s_shots[i].c_str());
        script += std::string(i == 0 ? "wait:13" : ";wait:10") + ";shot:" + s_shots[i];
    }
    setenv("LNG_SCRIPT", (script + ";wait:100000").c_str(), 1);
    static float s_bar[3][4];
    static ImVec4 s_fill;
    static float s_border;
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(item_shown("Generate & rebuild\xE2\x80\xA6") && !item_shown("Generate & rebuild\xE2\x80\xA6")->disabled,
              "no enabled Generate & rebuild…: " + all_texts());
        c.yes(click_shown("Generate & rebuild\xE2\x80\xA6"), "no Generate & rebuild…");
    });
    for (int i = 0; i < 3; ++i) {
        steps.push_back([i](LauncherModel *m, Checks &c) {
            c.yes(m->busy != 0, "no job running before phase " + std::to_string(i + 1));
            c.yes(popup_open(kProgress), "no progress modal before phase " + std::to_string(i + 1));
            if (i == 0) c.eq(g_prep_job.kind, int(LAUNCHER_JOB_PREPARE_DISC), "job kind");
            send_byte(s_go[1]);
            c.yes(wait_byte(s_done[0]), "the job did not report");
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
            s_fill = ImGui::GetStyle().Colors[ImGuiCol_PlotHistogram];
            s_border = ImGui::GetStyle().FrameBorderSize;
        });
    }
    // Room for the last screenshot, then the generation ends and the
    // rebuild's executable asks for the relaunch.
    steps.push_back([](LauncherModel *, Checks &) {});
    steps.push_back([](LauncherModel *, Checks &) {});
    steps.push_back([](LauncherModel *, Checks &) { send_byte(s_go[1]); });
    setenv("LNG_SMOKE_FRAMES", "400", 1);
    Checks checks;
    const ChildEnd end = run_loop(
        [&](LauncherModel *m) {
            generation_on(m, s_disc.c_str());
            m->generate = gated_generate;
            play_steps(steps, checks);
        },
        [&](LauncherModel *m, int result) -> std::string {
            std::string out = checks.text();
            if (steps_run() != steps.size()) out += "only " + std::to_string(steps_run()) + " steps ran\n";
            if (result != 3) out += "the loop answered " + std::to_string(result) + "\n";
            if (m->busy) out += "still busy\n";
            if (std::string(m->progress_title) != "Build complete \xE2\x80\x94 restarting\xE2\x80\xA6")
                out += std::string("progress title [") + m->progress_title + "]\n";
            (void)s_fill;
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
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Job, AFailedGenerationBringsTheWizardBackWithItsMessage) {
    static std::string s_disc;
    s_disc = disc;
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            generation_on(m, s_disc.c_str());
            m->generate = failing_generate;
            launcher_model_start_prepare_disc(m, s_disc.c_str());
        },
        {[](LauncherModel *, Checks &) {},
         [](LauncherModel *m, Checks &c) {
             c.yes(!m->busy, "the job did not end");
             c.yes(popup_open(kWizard), "the wizard did not come back");
             c.eq(tone_of("Disc verification failed: track 2 is missing"), std::string("warn"), "error line");
         }});
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace setup_test
