// The job thread, its starters and the per-frame poll (see
// launcher_jobs.h).
#include "launcher/launcher_jobs.h"

#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_files.h"
#include "launcher/launcher_setup.h"

// Runs one long task at a time on a detached thread and brings its progress and result back into
// the model. A starter checks its conditions and fills a JobStart; start_job copies that into
// g_prep_job, marks the model busy and launches the thread. The thread calls the callback for the
// job's kind, then sets done. The per-frame poll copies the result out and take_outcome applies
// it, which may start a rebuild as the next job. The model's busy flag lasts until the poll takes
// the result, s_thread_running until the thread has finished.
LauncherPrepJob g_prep_job;
// Also guards s_thread_running. It is not recursive, so job callbacks, which report through
// prep_progress_cb, and take_outcome, which may start another job, must run without it held.
std::mutex g_prep_lock;

namespace {

// A thread runs on g_prep_job (under g_prep_lock): no second job may
// start, whichever model asks, until it is done.
bool s_thread_running = false;
// Holds for one start: start_job reads and clears it in a single exchange.
std::atomic<bool> s_fail_next_start{false};

// The size comes from the array type, so passing a plain pointer does not compile instead of
// copying with a wrong size.
template <size_t N>
void put(char (&field)[N], const char *text) {
    launcher_files_copy_text(field, N, text);
}

// An empty configured text counts as not configured.
const char *text_or(const char *configured, const char *fallback) {
    return configured && *configured ? configured : fallback;
}

// The pointers are borrowed. start_job copies the texts before it returns, so a starter may point
// them at its local buffers.
struct JobStart {
    int kind = 0;
    const char *input = "";
    const char *progress_title = "";
    const char *job_title = "";
    int mode = 0;
    const char *zip = "";
};

// Copied on the UI thread at the start, so the job thread does not have to reach through the model
// for its callbacks.
LauncherJobSlots slots_of(const LauncherModel *m) {
    LauncherJobSlots s;
    s.generate = m->generate;
    s.rebuild = m->rebuild;
    s.pgo_optimize = m->pgo_optimize;
    s.fmv_timing = m->fmv_timing;
    s.disc_convert = m->disc_convert;
    s.ensure_toolchain = m->ensure_toolchain;
    s.bios_prepare = m->bios_prepare;
    return s;
}

// Both tests are needed: busy covers a finished job whose result this model has not polled yet,
// s_thread_running covers a thread started for another model.
bool job_running(const LauncherModel *m) {
    if (m->busy) return true;
    std::lock_guard<std::mutex> lock(g_prep_lock);
    return s_thread_running;
}

void thread_body(LauncherPrepJob *job) { prep_thread_main(job); }

// Steps 3 to 5 of every starter: the job record, the model's progress and
// the thread.
void start_job(LauncherModel *m, const JobStart &start) {
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        // The starters have already asked job_running, but that lock was released since. Testing
        // and setting the flag within one hold is what keeps a second thread off the record.
        if (s_thread_running) return;
        // Wipes the previous job's done, success, progress and texts; a leftover done would make
        // the poll take the new job as finished at once. This is allowed only because no thread is
        // running on the record.
        std::memset(&g_prep_job, 0, sizeof g_prep_job);
        g_prep_job.model = m;
        g_prep_job.kind = start.kind;
        put(g_prep_job.input_path, start.input);
        put(g_prep_job.zip_path, start.zip);
        g_prep_job.mode = start.mode;
        // A fraction of -1 means no known progress. The poll copies this value only after the
        // first progress report, so until then the model shows the -1 set below.
        g_prep_job.fraction = start.kind == LAUNCHER_JOB_PREPARE_DISC ? 0.0f : -1.0f;
        g_prep_job.slots = slots_of(m);
        s_thread_running = true;
    }
    m->busy = 1;
    m->progress_value = 0.0f;
    m->progress_fraction = -1.0f;
    m->error_text[0] = 0;
    put(m->progress_title, start.progress_title);
    put(m->job_title, start.job_title);

    bool started = !s_fail_next_start.exchange(false);
    if (started) {
        try {
            // Nobody joins the thread; its end is seen only through done. The constructor throws
            // system_error when no thread can be created, and the code below then takes the start
            // back.
            std::thread(thread_body, &g_prep_job).detach();
        } catch (const std::system_error &) {
            started = false;
        }
    }
    if (started) return;
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        // Drops the owner and the running flag, so the poll ignores this record and the next
        // starter is let in.
        g_prep_job.model = nullptr;
        s_thread_running = false;
    }
    m->busy = 0;
    m->progress_title[0] = 0;
    put(m->error_text, "Failed to start prepare thread.");
}

// The three video and build kinds share their texts' shape.
struct BuildTexts {
    const char *done, *restarting, *failed;
};

// The model can replace only the text for a finished job; the restarting and failed texts are
// fixed.
BuildTexts build_texts(const LauncherModel *m, int kind) {
    switch (kind) {
    case LAUNCHER_JOB_PGO:
        return {text_or(m->pgo_done_text, "FMV optimize complete."), "FMV optimize complete \u2014 restarting\u2026",
                "FMV optimize failed."};
    case LAUNCHER_JOB_FMV_TIMING:
        return {text_or(m->fmv_timing_done_text, "FMV timing applied."), "FMV timing applied \u2014 restarting\u2026",
                "FMV timing apply failed."};
    default:
        return {text_or(m->rebuild_done_text, "Build complete."), "Build complete \u2014 restarting\u2026",
                "Rebuild failed."};
    }
}

// A copy of the finished job, made under the lock so that take_outcome can work without it. That
// matters because a chained rebuild locks g_prep_lock again in job_running and start_job.
struct Outcome {
    int kind = 0;
    bool success = false;
    char result[512] = "";
    char message[256] = "";
};

void fail_with(LauncherModel *m, const Outcome &o, const char *fallback) {
    put(m->error_text, o.message[0] ? o.message : fallback);
}

// Step 5 of the poll: a finished job into the model. Answers whether the
// job failed (the setup may reopen).
bool take_outcome(LauncherModel *m, const Outcome &o) {
    // For builds and disc preparation, success without a result path counts as failure. The
    // toolchain and BIOS kinds look at success alone.
    const bool made = o.success && o.result[0];
    switch (o.kind) {
    case LAUNCHER_JOB_REBUILD:
    case LAUNCHER_JOB_PGO:
    case LAUNCHER_JOB_FMV_TIMING: {
        const BuildTexts t = build_texts(m, o.kind);
        if (!made) {
            // Failures of every kind but the toolchain pass through the undo, and their successes
            // through the complete call. A disc preparation that goes on to a rebuild does neither
            // itself and leaves it to the rebuild's outcome.
            launcher_model_bios_switch_undo(m);
            fail_with(m, o, t.failed);
            return true;
        }
        put(m->relaunch_exe, o.result);
        put(m->job_result_path, o.result);
        launcher_model_bios_switch_complete(m);
        launcher_setup_persist(m);
        m->job_finished = 1;
        m->setup_chain = 0;
        put(m->progress_title, t.done);
        if (m->relaunch_after_build) {
            // Replaces the done text just written when the launcher is to restart into the new
            // build.
            put(m->progress_title, t.restarting);
            m->relaunch_requested = 1;
            m->action = 3;
        }
        return false;
    }
    case LAUNCHER_JOB_TOOLCHAIN:
        if (!o.success) {
            fail_with(m, o, "Toolchain install failed.");
            return false;  // the setup stays where it is
        }
        // With both update flags down and installed set, launcher_model_can_advance_toolchain
        // answers 1 and a further ensure call starts no job.
        m->toolchain_update_declined = 0;
        m->toolchain_update = 0;
        m->toolchain_installed = 1;
        m->toolchain_done = 1;
        put(m->progress_title, "Build tools ready \u2014 continue with BIOS and disc.");
        return false;
    case LAUNCHER_JOB_BIOS_PREPARE:
        if (!o.success) {
            launcher_model_bios_switch_undo(m);
            fail_with(m, o, "BIOS prepare failed.");
            return true;
        }
        launcher_model_bios_switch_complete(m);
        launcher_model_refresh_bios_status(m);
        put(m->progress_title, text_or(m->bios_prepare_done_text, "BIOS ready."));
        return true;  // the setup reopens after a BIOS preparation either way
    // Disc preparation, and any kind without a case of its own, just as in prep_thread_main.
    default: {
        if (!made) {
            launcher_model_bios_switch_undo(m);
            fail_with(m, o, "Disc prepare failed.");
            return true;
        }
        // Must come before the chained rebuild, which takes its input from rom_path and refuses
        // when no ROM is selected.
        launcher_model_set_rom(m, o.result);
        if (m->rebuild_after_generate && m->rebuild) {
            put(m->progress_title, text_or(m->generate_done_text, "Sources ready \u2014 starting build\u2026"));
            launcher_model_start_rebuild(m);
            return !m->busy;  // a rebuild that could not start ends the chain as a failure
        }
        launcher_model_bios_switch_complete(m);
        put(m->job_result_path, o.result);
        m->job_finished = 1;
        m->setup_chain = 0;
        put(m->progress_title, text_or(m->generate_done_text, "Disc ready."));
        return false;
    }
    }
}

// Progress of a BIOS preparation: (user, fraction, text).
void bios_progress(void *job, float fraction, const char *text) { prep_progress_cb(job, text, fraction); }

}  // namespace

extern "C" {

// Called from the job thread, so it touches only the job record; the poll carries the values into
// the model. A null or empty text keeps the previous one, while the fraction is always replaced.
void prep_progress_cb(void *user, const char *text, float fraction) {
    LauncherPrepJob *job = static_cast<LauncherPrepJob *>(user);
    if (!job) return;
    std::lock_guard<std::mutex> lock(g_prep_lock);
    job->fraction = fraction;
    if (text && *text) put(job->progress_text, text);
    job->progress_dirty = 1;
}

void prep_thread_main(LauncherPrepJob *job) {
    if (!job) return;
    // Written without the lock, as are the callback's outputs: the poll reads these two buffers
    // only after it has seen done, which is set under the lock at the end.
    job->result_path[0] = 0;
    job->message[0] = 0;
    const LauncherJobSlots &s = job->slots;
    char *out = job->result_path;
    char *msg = job->message;
    const size_t out_size = sizeof job->result_path, msg_size = sizeof job->message;
    const char *in = job->input_path;
    int answer = 0;
    // Leaves answer at 0, so a job without its callback ends as a failure with this text.
    const auto missing = [&](const char *text) { put(job->message, text); };
    switch (job->kind) {
    case LAUNCHER_JOB_REBUILD:
        if (s.rebuild) answer = s.rebuild(in, out, out_size, msg, msg_size, prep_progress_cb, job);
        else missing("No rebuild callback.");
        break;
    case LAUNCHER_JOB_TOOLCHAIN:
        if (s.ensure_toolchain) {
            // The callback gets null rather than an empty string when no archive was chosen.
            answer = s.ensure_toolchain(job->mode, job->zip_path[0] ? job->zip_path : nullptr, msg, msg_size,
                                        prep_progress_cb, job);
            if (answer) put(job->result_path, "ok");
        } else {
            missing("No toolchain ensure callback.");
        }
        break;
    case LAUNCHER_JOB_PGO:
        if (s.pgo_optimize) answer = s.pgo_optimize(in, out, out_size, msg, msg_size, prep_progress_cb, job);
        else missing("No PGO optimize callback.");
        break;
    case LAUNCHER_JOB_FMV_TIMING:
        if (s.fmv_timing) answer = s.fmv_timing(in, out, out_size, msg, msg_size, prep_progress_cb, job);
        else missing("No FMV timing optimize callback.");
        break;
    case LAUNCHER_JOB_BIOS_PREPARE:
        if (s.bios_prepare) {
            answer = s.bios_prepare(in, msg, msg_size, bios_progress, job);
            if (answer) put(job->result_path, "ok");
        } else {
            missing("No BIOS prepare callback.");
        }
        break;
    default:
        // generate takes precedence over disc_convert, which has no progress callback, so during a
        // conversion the model's fraction stays at -1.
        if (s.generate) answer = s.generate(in, out, out_size, msg, msg_size, prep_progress_cb, job);
        else if (s.disc_convert) answer = s.disc_convert(in, out, out_size, msg, msg_size);
        else missing("No prepare callback.");
        break;
    }
    job->result_path[sizeof job->result_path - 1] = 0;  // a callback may fill its buffer whole
    job->message[sizeof job->message - 1] = 0;
    // Locked only now, after the callback has returned, since its progress reports take the same
    // lock. Setting done and dropping the running flag in one hold means that a poll which sees
    // done can start the next job straight away.
    std::lock_guard<std::mutex> lock(g_prep_lock);
    job->success = answer ? 1 : 0;
    job->done = 1;
    // A caller may run this body over a record of its own; that must not release the flag of the
    // shared one.
    if (job == &g_prep_job) s_thread_running = false;
}

void launcher_jobs_fail_next_thread_start(void) { s_fail_next_start = true; }

void launcher_model_start_prepare_disc(LauncherModel *m, const char *path) {
    if (!m || job_running(m) || (!m->generate && !m->disc_convert)) return;
    // Copied before launcher_model_set_rom is called, so the input stays valid even if path points
    // into the model's own rom_path.
    char input[LAUNCHER_PATH_BYTES];
    put(input, path);
    // Selects the image only when it differs from the current one. With nothing selected the
    // comparison is against an empty string.
    if (std::strcmp(input, m->rom_selected ? m->rom_path : "") != 0) launcher_model_set_rom(m, input);
    launcher_setup_persist(m);
    JobStart s;
    s.kind = LAUNCHER_JOB_PREPARE_DISC;
    s.input = input;
    s.progress_title = text_or(m->generate_progress_text, "Preparing disc image\u2026");
    start_job(m, s);
}

void launcher_model_start_rebuild(LauncherModel *m) {
    if (!m || job_running(m) || !m->rebuild) return;
    if (!m->rom_selected) {
        put(m->error_text, "Select a ROM before rebuilding.");
        return;
    }
    char input[LAUNCHER_PATH_BYTES];
    put(input, m->rom_path);
    JobStart s;
    s.kind = LAUNCHER_JOB_REBUILD;
    s.input = input;
    s.progress_title = text_or(m->rebuild_progress_text, "Building game\u2026");
    start_job(m, s);
}

void launcher_model_start_ensure_toolchain(LauncherModel *m) {
    if (!m || job_running(m)) return;
    // A build that cannot rebuild needs no tools, so the step is marked finished without a job.
    if (!m->can_rebuild) {
        m->toolchain_installed = 1;
        m->toolchain_done = 1;
        return;
    }
    const bool update_pending = m->toolchain_update && !m->toolchain_update_declined;
    // Installed with an update offered and not declined fails both halves and goes on to a job.
    // Installed with the update declined passes the first half. Not installed, but with
    // toolchain_ready answering yes and no update offered, passes the second.
    if ((m->toolchain_installed && !update_pending) ||
        (m->toolchain_ready && m->toolchain_ready() && !m->toolchain_update)) {
        m->toolchain_installed = 1;
        m->toolchain_done = 1;
        put(m->progress_title, "Using existing portable toolchain.");
        return;
    }
    if (!m->ensure_toolchain) {
        put(m->error_text, "Toolchain install is not available in this build.");
        return;
    }
    JobStart s;
    s.kind = LAUNCHER_JOB_TOOLCHAIN;
    s.job_title = update_pending ? "Updating build tools\u2026" : "Installing build tools\u2026";
    // Automatic download wins over a chosen archive. The archive path is handed on only in mode 0.
    if (m->toolchain_auto_download) {
        s.mode = update_pending ? 2 : 1;
        s.progress_title =
            update_pending ? "Downloading toolchain update\u2026" : "Downloading portable cmake/clang\u2026";
    } else if (m->toolchain_zip[0]) {
        s.mode = 0;
        s.zip = m->toolchain_zip;
        s.progress_title = "Installing toolchain from zip\u2026";
    } else {
        put(m->error_text, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
        return;
    }
    start_job(m, s);
}

void launcher_model_begin_bios_prepare(LauncherModel *m) {
    if (!m || job_running(m) || !m->bios_prepare || !m->settings.bios_path[0]) return;
    char input[LAUNCHER_PATH_BYTES];
    put(input, m->settings.bios_path);
    JobStart s;
    s.kind = LAUNCHER_JOB_BIOS_PREPARE;
    s.input = input;
    s.progress_title = text_or(m->bios_prepare_progress_text, "Compiling your BIOS for this build\u2026");
    s.job_title = launcher_model_bios_prepare_title(m);
    start_job(m, s);
}

void launcher_model_request_pgo_optimize(LauncherModel *m) {
    // Only raises the question. Accepting checks again, because a job may have started while it
    // was open.
    if (m && m->pgo_optimize && !m->busy) m->pgo_confirm = 1;
}

void launcher_model_pgo_confirm_cancel(LauncherModel *m) {
    if (m) m->pgo_confirm = 0;
}

void launcher_model_pgo_confirm_accept(LauncherModel *m) {
    if (!m) return;
    // The question closes even when one of the checks below then refuses the job.
    m->pgo_confirm = 0;
    if (job_running(m) || !m->pgo_optimize) return;
    if (!m->rom_selected) {
        put(m->error_text, "Select a disc image before optimizing FMV.");
        return;
    }
    char input[LAUNCHER_PATH_BYTES];
    put(input, m->rom_path);
    JobStart s;
    s.kind = LAUNCHER_JOB_PGO;
    s.input = input;
    s.progress_title = text_or(m->pgo_progress_text, "Optimizing FMV (instrument \u2192 train \u2192 rebuild)\u2026");
    s.job_title = "Optimize FMV Playback";
    start_job(m, s);
}

void launcher_model_request_fmv_timing_optimize(LauncherModel *m) {
    if (m && m->fmv_timing && !m->busy) m->fmv_timing_confirm = 1;
}

void launcher_model_fmv_timing_confirm_cancel(LauncherModel *m) {
    if (m) m->fmv_timing_confirm = 0;
}

void launcher_model_fmv_timing_confirm_accept(LauncherModel *m) {
    if (!m) return;
    // Dropped first, so the question closes whether or not the job starts.
    m->fmv_timing_confirm = 0;
    if (job_running(m) || !m->fmv_timing) return;
    if (!m->rom_selected) {
        put(m->error_text, "Select a disc image before applying FMV timing.");
        return;
    }
    char input[LAUNCHER_PATH_BYTES];
    put(input, m->rom_path);
    JobStart s;
    s.kind = LAUNCHER_JOB_FMV_TIMING;
    s.input = input;
    s.progress_title = text_or(m->fmv_timing_progress_text, "Regenerating sources and rebuilding\u2026");
    s.job_title = "Apply FMV Timing";
    start_job(m, s);
}

// Answers 1 when there is nothing left to install, or when an install could be started: automatic
// download is on or an archive is chosen. An installed toolchain with an open update offer
// therefore still needs one of those two.
int launcher_model_can_advance_toolchain(const LauncherModel *m) {
    if (!m) return 0;
    if (!m->can_rebuild) return 1;
    if (m->busy) return 0;
    if (m->toolchain_installed && (!m->toolchain_update || m->toolchain_update_declined)) return 1;
    return m->toolchain_auto_download || m->toolchain_zip[0] ? 1 : 0;
}

void launcher_model_skip_toolchain_update(LauncherModel *m) {
    if (!m || !m->can_rebuild || !m->toolchain_installed || !m->toolchain_update) return;
    // The offer itself stays set; declining is what makes launcher_model_start_ensure_toolchain
    // treat the toolchain as current.
    m->toolchain_update_declined = 1;
    m->toolchain_done = 1;
    put(m->progress_title, "Keeping current toolchain \u2014 continue with BIOS and disc.");
}

void launcher_model_poll_prepare_disc(LauncherModel *m) {
    if (!m || !m->busy) return;
    // Moves on each poll whatever the job reports, wrapping to 0 after about 50 polls.
    m->progress_value += 0.02f;
    if (m->progress_value > 1.0f) m->progress_value = 0.0f;
    Outcome o;
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        // The record belongs to another model, or its result was already taken.
        if (g_prep_job.model != m) return;
        if (g_prep_job.progress_dirty) {
            // A negative fraction keeps the last known one: after reports of 0.4 and then -1 the
            // model still shows 0.4.
            if (g_prep_job.fraction >= 0.0f) m->progress_fraction = g_prep_job.fraction;
            if (g_prep_job.progress_text[0]) put(m->progress_title, g_prep_job.progress_text);
            g_prep_job.progress_dirty = 0;
        }
        // Tested after the progress copy, so the last report reaches the model even when the job
        // finished in the same frame.
        if (!g_prep_job.done) return;
        put(o.result, g_prep_job.result_path);
        put(o.message, g_prep_job.message);
        o.kind = g_prep_job.kind;
        o.success = g_prep_job.success != 0;
        // Without an owner the record matches no model, so the outcome is taken once.
        g_prep_job.model = nullptr;
    }
    // Must be cleared before take_outcome: a chained rebuild refuses a busy model, and start_job
    // sets busy again, which clearing it afterwards would wipe out.
    m->busy = 0;
    m->progress_fraction = -1.0f;
    const bool failed = take_outcome(m, o);
    // Here failed also covers a successful BIOS preparation. The setup reopens past its toolchain
    // step, and the chain ends.
    if (failed && (m->setup_chain || m->sources_missing)) {
        m->setup_open = 1;
        m->toolchain_done = 1;
        m->setup_chain = 0;
    }
}

}  // extern "C"
