// What the launcher-jobs tests share: a scratch folder that is the working
// directory while a test runs, files of our own bytes (BIOS images with a
// CRC-32 of our choosing), the PlayStation host's configuration, a model
// started on a given image, and job callbacks that record what they were
// given and finish only when the test releases them.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/crc32.h"
#include "launcher/launcher_choices.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_setup.h"
#include "tests/support/scratch_cwd.h"
#include "tests/support/scratch_dir.h"

namespace ljtest {

namespace fs = std::filesystem;

inline void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline void write_text(const std::string &path, const std::string &text) {
    write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// n bytes whose CRC-32 is crc: CRC-32 is affine in the data for a fixed
// length, so the last four bytes are solved bit by bit over GF(2).
inline std::vector<uint8_t> image_with_crc(uint32_t crc, size_t n = 524288) {
    std::vector<uint8_t> data(n, 0x5A);
    const size_t at = n - 4;
    std::memset(&data[at], 0, 4);
    const uint32_t base = crc32_compute(data.data(), n);
    uint64_t rows[32];
    uint32_t effect[32];
    for (int bit = 0; bit < 32; ++bit) {
        data[at + bit / 8] = uint8_t(1u << (bit % 8));
        effect[bit] = crc32_compute(data.data(), n) ^ base;
        data[at + bit / 8] = 0;
    }
    for (int r = 0; r < 32; ++r) {
        uint64_t row = uint64_t(((crc ^ base) >> r) & 1u) << 32;
        for (int bit = 0; bit < 32; ++bit) row |= uint64_t((effect[bit] >> r) & 1u) << bit;
        rows[r] = row;
    }
    for (int col = 0; col < 32; ++col) {
        int pivot = col;
        while (pivot < 32 && !((rows[pivot] >> col) & 1u)) ++pivot;
        if (pivot == 32) break;
        std::swap(rows[col], rows[pivot]);
        for (int r = 0; r < 32; ++r)
            if (r != col && ((rows[r] >> col) & 1u)) rows[r] ^= rows[col];
    }
    uint32_t window = 0;
    for (int bit = 0; bit < 32; ++bit) window |= uint32_t((rows[bit] >> 32) & 1u) << bit;
    std::memcpy(&data[at], &window, 4);
    return data;
}

// A test whose working directory is a fresh scratch folder.
class InScratch : public ScratchCwdTest {
protected:
    InScratch() : ScratchCwdTest("launcher_jobs") {}
};

// The PlayStation host's configuration, as the launcher-model tests use it.
inline VorlinLauncherCConfig psx_config() {
    VorlinLauncherCConfig c;
    std::memset(&c, 0, sizeof c);
    c.title = "Test Game";
    c.region_text = "(Europe)";
    c.player_count = 2;
    c.platform_name = "PLAYSTATION";
    c.has_controllers = 1;
    c.offers_analog = 1;
    c.default_pad_type = 1;
    c.media_noun = "Disc";
    return c;
}

// The model is large: tests keep it on the heap. It starts on the given
// image (or none) whatever sidecars other tests left beside this program.
inline std::unique_ptr<LauncherModel> start_model(const VorlinLauncherCConfig &config, const std::string &image,
                                                  const std::string &bios = "") {
    VorlinLauncherCSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.selected_disc = 1;
    std::snprintf(settings.bios_path, sizeof settings.bios_path, "%s", bios.c_str());
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &config, image.c_str());
    if (std::strcmp(model->rom_path, image.c_str()) != 0) launcher_model_set_rom(model.get(), image.c_str());
    return model;
}

// A disc check that answers the verdict the test sets.
inline int g_verdict = 1;
inline int fixed_disc_check(const char *, VorlinLauncherCDiscVerify *out) {
    std::memset(out, 0, sizeof *out);
    out->verdict = g_verdict;
    out->netplay_ok = 1;
    std::snprintf(out->fingerprint, sizeof out->fingerprint, "%s", "ab12");
    return 1;
}

// --- Job callbacks that wait for the test.

// One call as a slot saw it.
struct SlotCall {
    std::string slot, input, zip;
    int mode = -1;
};

// What a waiting callback does next: report progress, or finish.
struct Step {
    bool finish = false;
    std::string text;  // report: the text ("\x01" for null); finish: the result
    float fraction = -1.0f;
    int answer = 0;
    std::string message;
};

// The test's side of every waiting callback: the calls seen, and the
// steps the callbacks take one at a time as the test hands them over.
class JobDesk {
public:
    void reset() {
        std::lock_guard<std::mutex> lock(mu_);
        calls_.clear();
        steps_.clear();
        reports_done_ = 0;
    }
    void record(SlotCall call) {
        std::lock_guard<std::mutex> lock(mu_);
        calls_.push_back(std::move(call));
        cv_.notify_all();
    }
    std::vector<SlotCall> calls() {
        std::lock_guard<std::mutex> lock(mu_);
        return calls_;
    }
    // The callback's loop: reports go out through report(); the finish
    // step's answer, result and message are returned.
    template <typename Report>
    Step run(Report report) {
        for (;;) {
            Step s;
            {
                std::unique_lock<std::mutex> lock(mu_);
                cv_.wait(lock, [&] { return !steps_.empty(); });
                s = steps_.front();
                steps_.pop_front();
            }
            if (s.finish) return s;
            report(s.text == "\x01" ? nullptr : s.text.c_str(), s.fraction);
            std::lock_guard<std::mutex> lock(mu_);
            ++reports_done_;
            cv_.notify_all();
        }
    }
    // The test: a report, waited for until the callback has made it.
    void report(const char *text, float fraction) {
        std::unique_lock<std::mutex> lock(mu_);
        const int want = reports_done_ + 1;
        Step s;
        s.text = text ? text : "\x01";
        s.fraction = fraction;
        steps_.push_back(s);
        cv_.notify_all();
        cv_.wait(lock, [&] { return reports_done_ >= want; });
    }
    void finish(int answer, const std::string &result = "", const std::string &message = "") {
        std::lock_guard<std::mutex> lock(mu_);
        Step s;
        s.finish = true;
        s.answer = answer;
        s.text = result;
        s.message = message;
        steps_.push_back(s);
        cv_.notify_all();
    }
    // Until n calls were made (the thread has started its callback).
    void wait_calls(size_t n) {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return calls_.size() >= n; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<SlotCall> calls_;
    std::deque<Step> steps_;
    int reports_done_ = 0;
};

inline JobDesk g_desk;

inline int job_slot(const char *name, const char *in, char *out, size_t out_size, char *msg, size_t msg_size,
                    VorlinLauncherCProgressFn progress, void *user) {
    g_desk.record({name, in ? in : "(null)", "", -1});
    const Step s = g_desk.run([&](const char *text, float fraction) { progress(user, text, fraction); });
    std::snprintf(out, out_size, "%s", s.text.c_str());
    std::snprintf(msg, msg_size, "%s", s.message.c_str());
    return s.answer;
}

inline int generate_slot(const char *in, char *out, size_t os, char *msg, size_t ms, VorlinLauncherCProgressFn p,
                         void *u) {
    return job_slot("generate", in, out, os, msg, ms, p, u);
}
inline int rebuild_slot(const char *in, char *out, size_t os, char *msg, size_t ms, VorlinLauncherCProgressFn p,
                        void *u) {
    return job_slot("rebuild", in, out, os, msg, ms, p, u);
}
inline int pgo_slot(const char *in, char *out, size_t os, char *msg, size_t ms, VorlinLauncherCProgressFn p,
                    void *u) {
    return job_slot("pgo", in, out, os, msg, ms, p, u);
}
inline int fmv_slot(const char *in, char *out, size_t os, char *msg, size_t ms, VorlinLauncherCProgressFn p,
                    void *u) {
    return job_slot("fmv", in, out, os, msg, ms, p, u);
}
inline int toolchain_slot(int mode, const char *zip, char *msg, size_t ms, VorlinLauncherCProgressFn p, void *u) {
    g_desk.record({"toolchain", "", zip ? zip : "(null)", mode});
    const Step s = g_desk.run([&](const char *text, float fraction) { p(u, text, fraction); });
    std::snprintf(msg, ms, "%s", s.message.c_str());
    return s.answer;
}
inline int bios_prepare_slot(const char *bios, char *msg, size_t ms, VorlinLauncherCBiosPrepareProgress p, void *u) {
    g_desk.record({"bios_prepare", bios ? bios : "(null)", "", -1});
    const Step s = g_desk.run([&](const char *text, float fraction) { p(u, fraction, text); });
    std::snprintf(msg, ms, "%s", s.message.c_str());
    return s.answer;
}

// Polls the model as the wizard does each frame until its job is over.
// The bound only keeps a broken job from hanging the run; nothing is
// timed.
inline void poll_until_idle(LauncherModel *m) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m->busy && std::chrono::steady_clock::now() < give_up) {
        launcher_model_poll_prepare_disc(m);
        if (m->busy) std::this_thread::yield();
    }
    ASSERT_EQ(m->busy, 0) << "the job never finished";
}

// Finishes the running job's callback and polls until the model is idle.
inline void finish_job(LauncherModel *m, size_t calls_before, int answer, const std::string &result = "",
                       const std::string &message = "") {
    g_desk.wait_calls(calls_before + 1);
    g_desk.finish(answer, result, message);
    poll_until_idle(m);
}

// Test fixture of the job tests: the desk emptied, a scratch folder.
class Jobs : public InScratch {
protected:
    void SetUp() override {
        InScratch::SetUp();
        g_desk.reset();
        g_verdict = 1;
    }
};

}  // namespace ljtest
