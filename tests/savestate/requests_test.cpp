// Requests: refused before configuration and, for loads, without the
// deterministic thread scheduler; what stays pending; the blob request's
// own refusals.
#include <cstdlib>

#include "core/traps.h"
#include "savestate_world.h"

using namespace sst;

namespace {

using Requests = SavestateWorld;

// No test here calls savestate_poll, so these bytes are never loaded as a snapshot; a blob request
// only needs a non-null pointer and a length in range to be taken.
const uint8_t kBlob[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// The slot number is fixed inside each lambda, which captures nothing and so converts to the plain
// function pointer.
struct Request {
    const char *label;
    int (*post)();
};

const Request kSlotRequests[] = {
    {"save", [] { return savestate_request_save(1); }},
    {"load", [] { return savestate_request_load(1); }},
    {"save_protocol", [] { return savestate_request_save_protocol(1); }},
    {"load_protocol", [] { return savestate_request_load_protocol(1); }},
};

TEST_F(Requests, RefusedBeforeConfiguration) {
    // SetUp resets the module and leaves it unconfigured, so these calls meet the refusal; a
    // configure() added to the fixture's SetUp would defeat this test.
    for (const Request &r : kSlotRequests) {
        SCOPED_TRACE(r.label);
        const Printed p = printed_by([&] { EXPECT_EQ(r.post(), 0); });
        EXPECT_EQ(p.err, "savestate: not configured\n");
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(savestate_pending(), 0);
    }
    const Printed p = printed_by([&] { EXPECT_EQ(savestate_request_load_blob_protocol(kBlob, sizeof kBlob), 0); });
    EXPECT_EQ(p.err, "savestate: load_blob — not configured\n");
    EXPECT_EQ(savestate_pending(), 0);
    // Refused requests leave no trace: the operation and slot still read as after a reset, "save"
    // and -1, although loads of slot 1 were tried.
    EXPECT_EQ(status_text(), "\"generation\":0,\"pending\":0,\"last_ok\":0,\"last_op\":\"save\",\"last_slot\":-1");
}

// The scheduler switched off through the environment (its answer is kept,
// so the default is set again to have it read anew, before and after).
class SchedulerOff : public Requests {
protected:
    void SetUp() override {
        Requests::SetUp();
        setenv("PSX_HLE_SCHEDULER", "0", 1);
        // Must follow setenv: this call has the variable read again, and its "0" wins over the
        // default of 1 passed here.
        psx_hle_scheduler_set_default(1);
    }
    void TearDown() override {
        // Unset before the default is set again, or the kept answer would stay off for later tests
        // in the same process.
        unsetenv("PSX_HLE_SCHEDULER");
        psx_hle_scheduler_set_default(1);
        Requests::TearDown();
    }
};

TEST_F(SchedulerOff, LoadsAreRefusedSavesAreNot) {
    // Configured first, so that a refusal below can only come from the scheduler.
    configure();
    ASSERT_EQ(psx_hle_scheduler_enabled(), 0);
    const std::string line =
        "savestate: load requires the HLE scheduler (default); PSX_HLE_SCHEDULER=0 run cannot load states.\n";
    for (int (*load)(int) : {savestate_request_load, savestate_request_load_protocol}) {
        const Printed p = printed_by([&] { EXPECT_EQ(load(2), 0); });
        EXPECT_EQ(p.err, line);
        EXPECT_EQ(savestate_pending(), 0);
    }
    const Printed blob = printed_by([&] { EXPECT_EQ(savestate_request_load_blob_protocol(kBlob, sizeof kBlob), 0); });
    EXPECT_EQ(blob.err, "savestate: load_blob requires the HLE scheduler\n");
    EXPECT_EQ(savestate_pending(), 0);

    const Printed save = printed_by([&] { EXPECT_EQ(savestate_request_save(2), 1); });
    EXPECT_EQ(save.out + save.err, "");
    EXPECT_EQ(savestate_pending(), 1);
    // The slot and operation change when the request is posted; generation stays 0 because no poll
    // has carried it out.
    EXPECT_EQ(status_text(), "\"generation\":0,\"pending\":1,\"last_ok\":0,\"last_op\":\"save\",\"last_slot\":2");
}

TEST_F(Requests, PendingWithEitherKind) {
    struct Row {
        const char *label;
        std::function<int()> post;
        const char *status;
    };
    const Row rows[] = {
        {"save only", [] { return savestate_request_save(3); },
         "\"generation\":0,\"pending\":1,\"last_ok\":0,\"last_op\":\"save\",\"last_slot\":3"},
        {"load only", [] { return savestate_request_load(4); },
         "\"generation\":0,\"pending\":1,\"last_ok\":0,\"last_op\":\"load\",\"last_slot\":4"},
        // A blob leaves the status text alone.
        {"blob only", [] { return savestate_request_load_blob_protocol(kBlob, sizeof kBlob); },
         "\"generation\":0,\"pending\":0,\"last_ok\":0,\"last_op\":\"save\",\"last_slot\":-1"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        // Nothing polls, so the previous row's request would still be pending; the reset drops the
        // configuration too, hence configure() again.
        savestate_reset_for_tests();
        configure();
        EXPECT_EQ(savestate_pending(), 0);
        EXPECT_EQ(r.post(), 1);
        // Holds for the blob as well, though its status text says "pending":0; the two answers
        // differ on purpose in that row.
        EXPECT_EQ(savestate_pending(), 1);
        EXPECT_EQ(status_text(), r.status);
    }
    // The status text is cut to its buffer and leaves a buffer of 0 bytes alone.
    char small[8] = "unset";
    // Eight bytes hold seven characters, the opening quote and "genera", plus the terminating
    // zero.
    savestate_status_json(small, sizeof small);
    EXPECT_STREQ(small, "\"genera");
    char none[4] = "abc";
    savestate_status_json(none, 0);
    EXPECT_STREQ(none, "abc");
}

TEST_F(Requests, BlobsOfNoBytesOrTooManyAreRefusedSilently) {
    configure();
    // One byte over the limit, so the same buffer also serves the largest accepted size below.
    const std::vector<uint8_t> big(size_t(SAVESTATE_BLOB_MAX) + 1, 0);
    const Printed p = printed_by([&] {
        EXPECT_EQ(savestate_request_load_blob_protocol(big.data(), big.size()), 0);
        EXPECT_EQ(savestate_request_load_blob_protocol(big.data(), 0), 0);
        EXPECT_EQ(savestate_request_load_blob_protocol(nullptr, 16), 0);
    });
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_EQ(savestate_pending(), 0);
    // 64 MiB exactly is taken.
    EXPECT_EQ(savestate_request_load_blob_protocol(big.data(), big.size() - 1), 1);
    EXPECT_EQ(savestate_pending(), 1);
}

}  // namespace
