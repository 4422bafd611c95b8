// Link-time wraps of the overlay loader's tests: every loader message
// recorded, every ds_init call recorded, and the re-simulation flag the
// test sets.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

struct DsInitCall {
    std::string root, game;
};

std::vector<std::string> g_loader_messages;
std::vector<DsInitCall> g_ds_init_calls;
int g_test_resimulating = 0;

extern "C" {

void __real_overlay_loader_set_message(const char *format, ...);
void __wrap_overlay_loader_set_message(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_loader_messages.push_back(text);
    __real_overlay_loader_set_message("%s", text);
}

void __real_ds_init(const char *root, const char *game);
void __wrap_ds_init(const char *root, const char *game) {
    g_ds_init_calls.push_back({root ? root : "(null)", game ? game : "(null)"});
    __real_ds_init(root, game);
}

int __wrap_psx_netplay_is_resimulating(void) { return g_test_resimulating; }

}
