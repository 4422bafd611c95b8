// Debug commands that hand the request to another module and wrap its JSON
// answer (text translation, both lockstep checkers, the stack profiles),
// the GPU's upload and read histories, idle skipping, and the call-entry
// stack profile, which holds nothing in this system.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/psx_cycles.h"
#include "core/psx_lockstep.h"
#include "debug/code_commands.h"
#include "debug/command_keys.h"
#include "debug/reply_text.h"
#include "gpu/gpu_vram_dirty.h"
#include "host/crash_report_sources.h"
#include "modrt/text_xlate.h"

namespace {

// These adapters give each report function the one callee shape that debug_pass_through_reply
// takes. Only call_xlate uses the context pointer, which carries its subcommand text.
int call_lockstep(char *buffer, int size, void *) { return ls_get_diverge_json(buffer, size); }
int call_lockstep_func(char *buffer, int size, void *) { return ls_get_func_json(buffer, size); }
int call_stack_profile(char *buffer, int size, void *) { return stack_profile_json(buffer, size); }
int call_ce_profile(char *buffer, int size, void *) { return ce_profile_json(buffer, size); }
int call_xlate(char *buffer, int size, void *sub) {
    return text_xlate_debug_json(static_cast<const char *>(sub), buffer, size);
}

// The window and record-only switches of one lockstep checker.
void lockstep_set(const char *request, void (*record_only)(int), void (*window)(uint32_t, uint32_t)) {
    // -1 stands for a missing key, so 0 remains a usable value for all three, and any negative
    // value changes nothing.
    const int lo = json_get_int(request, "lo", -1);
    const int hi = json_get_int(request, "hi", -1);
    const int only = json_get_int(request, "record_only", -1);
    if (only >= 0) record_only(only);
    // The window needs both ends; a request with only lo or only hi leaves the old window in
    // force.
    if (lo >= 0 && hi >= 0) window(uint32_t(lo), uint32_t(hi));
}

}  // namespace

extern "C" {

int ce_profile_json(char *buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // A fixed, empty profile. snprintf returns the length the full text needs even when the buffer
    // is too small, which lets the caller recognise a cut text.
    return std::snprintf(buffer, size_t(size),
                         "{\"cur_frame\":4294967295,\"cur_entries\":0,\"cur_max_kb\":0,\"trip\":{\"frame\":0,\"kb\":0,"
                         "\"base\":\"0x0\",\"dealloc\":\"0x0\",\"sp\":\"0x0\"},\"frames\":[]}");
}

// The callee returns the length of its text in the manner of snprintf. The buffer must hold at
// least one byte and is the caller's, so a large one can be static and a small one can sit on the
// stack.
void debug_pass_through_reply(int id, const char *key, DebugJsonCallee callee, void *context, char *buffer, int size) {
    buffer[0] = '\0';
    const int n = callee(buffer, size, context);
    // A length equal to size is already too long, because the terminator needs a byte: 4096
    // characters in a 4096-byte buffer would lose the last one. The reply then stays ok but
    // carries null, since half a JSON value would break the whole line.
    if (n <= 0 || n >= size) {
        // Nothing, or a text cut at the buffer's end: no JSON to insert.
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":null,\"truncated\":true}", id, key);
        return;
    }
    // Ends the text at the reported length, so a callee that returns a length without terminating
    // its text is still printed correctly.
    buffer[n] = '\0';
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%s}", id, key, buffer);
}

void cmd_xlate(int id, const char *request) {
    // 1 MiB is too much for the stack; being static, the text is overwritten by the next request.
    static char s_text[1048576];
    char sub[64];
    // Without a subcommand the request asks for "stats". The adapter receives sub as its context,
    // and it stays alive until the reply is sent.
    if (!json_get_str(request, "sub", sub, sizeof sub)) std::snprintf(sub, sizeof sub, "stats");
    debug_pass_through_reply(id, "xlate", call_xlate, sub, s_text, int(sizeof s_text));
}

void cmd_lockstep(int id, const char *request) {
    // The switches are applied before the report is fetched, so the reply already reflects them. A
    // request without these keys is a plain query.
    lockstep_set(request, ls_set_record_only, ls_set_window);
    char text[4096];
    debug_pass_through_reply(id, "lockstep", call_lockstep, nullptr, text, int(sizeof text));
}

void cmd_lockstep_func(int id, const char *request) {
    // The same steps as cmd_lockstep, but with the setters of the function-level checker, which
    // keeps its own window and record-only switch.
    lockstep_set(request, ls_func_set_record_only, ls_func_set_window);
    char text[8192];
    debug_pass_through_reply(id, "lockstep_func", call_lockstep_func, nullptr, text, int(sizeof text));
}

void cmd_synth_recurse(int, const char *) {}

void cmd_stack_profile(int id, const char *) {
    static char s_text[24576];
    debug_pass_through_reply(id, "sp", call_stack_profile, nullptr, s_text, int(sizeof s_text));
}

void cmd_ce_profile(int id, const char *) {
    static char s_text[49152];
    debug_pass_through_reply(id, "ce", call_ce_profile, nullptr, s_text, int(sizeof s_text));
}

void cmd_a0_history(int id, const char *) {
    // An entry starts only while at least 501 bytes are left. The longest one, with ten stack
    // words and every number at full width, takes 425 characters, so an entry that was started
    // also fits, with the closing brackets after it.
    constexpr size_t kSize = 65536, kStop = 65035;
    // The nothrow form returns null on failure instead of throwing, which is what makes the check
    // below work.
    std::unique_ptr<char[]> text(new (std::nothrow) char[kSize]);
    if (!text) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"OOM\"}", id);
        return;
    }
    char *buf = text.get();
    size_t pos = 0;
    const int n = gpu_get_a0_count();
    // The count is the full number of uploads, so the array can be shorter than count when the
    // loop stops at the size limit.
    reply_text_put(buf, kSize, &pos, "{\"id\":%d,\"ok\":true,\"count\":%d,\"uploads\":[", id, n);
    for (int i = 0; i < n && pos <= kStop; ++i) {
        int x = 0, y = 0, w = 0, h = 0, words = 0;
        uint32_t fw0 = 0, fw1 = 0, func = 0, sp = 0, ra = 0, s1 = 0, s2 = 0, a0 = 0, a1 = 0, frame = 0;
        uint32_t stk[10] = {};
        // Three getters fill one entry, and all of them must be asked for the same index i.
        gpu_get_a0_history(i, &x, &y, &w, &h, &fw0, &fw1, &words);
        gpu_get_a0_extra(i, &func, &sp, &ra, &s1, stk);
        gpu_get_a0_src(i, &s2, &a0, &a1, &frame);
        reply_text_put(buf, kSize, &pos,
                       "%s{\"i\":%d,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\","
                       "\"words\":%d,\"func\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"s1\":\"0x%08X\","
                       "\"s2\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"frame\":%u,\"stk\":[",
                       i ? "," : "", i, x, y, w, h, fw0, fw1, words, func, sp, ra, s1, s2, a0, a1, frame);
        for (int k = 0; k < 10; ++k) reply_text_put(buf, kSize, &pos, "%s\"0x%08X\"", k ? "," : "", stk[k]);
        reply_text_put(buf, kSize, &pos, "]}");
    }
    reply_text_put(buf, kSize, &pos, "]}");
    debug_server_send_line(buf);
}

void cmd_c0_history(int id, const char *) {
    // The same scheme on a smaller scale: more than 300 bytes are left when an entry starts, and
    // an entry here takes at most 196 characters. The buffer is small enough for the stack.
    constexpr size_t kSize = 8192, kStop = 7892;
    char buf[kSize];
    size_t pos = 0;
    const int n = gpu_get_c0_count();
    reply_text_put(buf, kSize, &pos, "{\"id\":%d,\"ok\":true,\"count\":%d,\"reads\":[", id, n);
    for (int i = 0; i < n && pos < kStop; ++i) {
        int x = 0, y = 0, w = 0, h = 0, reads = 0;
        uint32_t func = 0, sp = 0, s1 = 0, fw0 = 0, fw1 = 0;
        gpu_get_c0_history(i, &x, &y, &w, &h, &func, &sp, &s1, &fw0, &fw1, &reads);
        reply_text_put(buf, kSize, &pos,
                       "%s{\"i\":%d,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"func\":\"0x%08X\",\"sp\":\"0x%08X\","
                       "\"s1\":\"0x%08X\",\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"reads\":%d}",
                       i ? "," : "", i, x, y, w, h, func, sp, s1, fw0, fw1, reads);
    }
    reply_text_put(buf, kSize, &pos, "]}");
    debug_server_send_line(buf);
}

void cmd_idle_skip(int id, const char *request) {
    const int enable = json_get_int(request, "enable", -1);
    // Only 0 and 1 change the switch. A missing key or another number, such as 2, leaves it as it
    // is, and the reply still reports the current state.
    if (enable == 0 || enable == 1) g_idle_skip_enabled = enable;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"enabled\":%d,\"skips\":%llu,\"cycles_skipped\":%llu,"
        "\"last_pc\":\"0x%08X\",\"last_quantum\":%u}",
        id, g_idle_skip_enabled, (unsigned long long)g_idle_skip_count, (unsigned long long)g_idle_skip_cycles,
        g_idle_skip_last_pc, g_idle_skip_last_quantum);
}

}  // extern "C"
