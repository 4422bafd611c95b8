// The xorriso tree of the disc tests, built once per test program in a
// scratch folder that goes when the program ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "disc_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace disctest {

// Null (with a failure recorded) when the tree could not be built.
inline const discfix::TreeDisc *shared_tree() {
    static ScratchDir scratch("disc_tree");
    static std::string error;
    static const discfix::TreeDisc *tree = []() -> const discfix::TreeDisc * {
        static discfix::TreeDisc made;
        if (!scratch.ok()) {
            error = "no scratch folder";
            return nullptr;
        }
        return discfix::build_tree_disc(PSX_DISC_BUILD, scratch.path(), made, error) ? &made : nullptr;
    }();
    if (!tree) ADD_FAILURE() << "the test tree: " << error;
    return tree;
}

} // namespace disctest
