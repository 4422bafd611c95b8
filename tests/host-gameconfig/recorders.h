// Recording doubles of the setters that the start-up's game.toml phase
// calls, put in place of the real setters (and their stand-ins) by
// link-time wrappers: each call is logged with its arguments and with the
// start-up globals it must see, and nothing else happens.
#pragma once

#include <string>
#include <vector>

struct SetterCall {
    std::string name;
    std::string args;      // the arguments as text: numbers in hex, lists as [a, b]
    int video_scale;       // g_video_scale when called
    bool openbios_allowed; // s_openbios_allowed when called
};

extern std::vector<SetterCall> g_setter_calls;

// The names of the logged calls, in order.
std::vector<std::string> setter_names();
// The arguments of the first call of name; "<absent>" when there was none.
std::string setter_args(const std::string &name);
