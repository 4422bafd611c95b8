// The host services' test world: the GPU core on the software backend
// (the widescreen module and the GTE are the real ones, their calls
// recorded), the present globals at their start-up values, and the
// display aspect's own state as a fresh session has it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/display_aspect.h"
#include "services_doubles.h"
#include "tests/host-present/present_world.h"

namespace services_test {

// What a call printed on standard output and standard error.
struct Printed {
    std::string out, err;
};

template <typename F>
Printed printed(F &&f) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    f();
    Printed p;
    p.out = ::testing::internal::GetCapturedStdout();
    p.err = ::testing::internal::GetCapturedStderr();
    return p;
}

inline void reset_aspect_state() {
    present_test::reset_present_state();
    display_aspect_reset_session();
    g_ws_projection_mode = -1;
    g_ws_projection_num = 4;
    g_ws_projection_den = 3;
    g_ws_anchor_addr = 0;
    g_ws_hud_sprt = 0;
    g_netplay_local_viewport_aspect = 0;
    doubles_reset();
}

class AspectWorld : public present_test::PresentWorld {
protected:
    void SetUp() override {
        PresentWorld::SetUp();
        reset_aspect_state();
    }
};

class AdaptiveWorld : public present_test::SdlPresentWorld {
protected:
    void SetUp() override {
        SdlPresentWorld::SetUp();
        reset_aspect_state();
    }
};

}  // namespace services_test
