// Points the X11 clients of a test (SDL's x11 video driver) at the tests'
// X server, which the CTest fixture "xvfb" keeps running
// (tests/support/xvfb_fixture.sh; psx_test(... XVFB) defines PSX_XVFB_DIR).
#pragma once

#include <stdlib.h>

#include <fstream>
#include <string>

// DISPLAY and XAUTHORITY for the server of dir; false with the reason when
// it is not running.
inline bool xvfb_use_display(const std::string &dir, std::string *why) {
    std::ifstream in(dir + "/display");
    std::string number;
    if (!(in >> number) || number.empty()) {
        if (why) *why = dir + "/display: no X server number (is the xvfb fixture up?)";
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("XAUTHORITY", (dir + "/xauthority").c_str(), 1);
    return true;
}
