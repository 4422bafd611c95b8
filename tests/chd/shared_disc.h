// The three-track disc of the CHD tests, its cue/bin and CHD made once per
// test program in a scratch folder that goes when the program ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "chd_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace chdtest {

// Null (with a failure recorded) when the disc could not be made.
inline const chdfix::ThreeTrackDisc *shared_disc() {
    static ScratchDir scratch("chd_disc");
    static std::string error;
    static const chdfix::ThreeTrackDisc *disc = []() -> const chdfix::ThreeTrackDisc * {
        static chdfix::ThreeTrackDisc made;
        if (!scratch.ok()) {
            error = "no scratch folder";
            return nullptr;
        }
        return chdfix::build_three_track_disc(PSX_DISC_BUILD, scratch.path(), made, error) ? &made : nullptr;
    }();
    if (!disc) ADD_FAILURE() << "the three-track disc: " << error;
    return disc;
}

} // namespace chdtest
