// The debug server's general commands: liveness and quit, the retired run
// control, guest registers and memory, the input override and its route,
// savestate requests, turbo, the game options, the phase sampler's views
// and the serial port's pacing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "core/psx_segment_miss.h"
#include "config/game_options.h"
#include "debug/command_keys.h"
#include "debug/debug_server.h"
#include "debug/input_override.h"
#include "debug/memory_commands.h"
#include "debug/phase_sampler.h"
#include "debug/reply_text.h"
#include "devices/sio_diag.h"
#include "host/crash_report.h"
#include "host/crash_report_sources.h"
#include "state/netplay.h"
#include "state/savestate.h"

namespace {

// Handlers for single requests from the debug connection. Each one takes the request's id and JSON
// text, picks out its arguments, reads or changes the running system, and sends one reply that
// repeats the id. A bad argument or a failed step is answered through command_reply_error and ends
// the handler before any success text is sent. Short replies are formatted in one call, while
// longer ones are built with reply_text_put, which moves pos along a buffer. State kept here is
// limited to the quit flag and the quit status, which the accessors below expose to the rest of
// the program.
constexpr uint32_t kGuestRamBytes = 0x200000u;
// Upper limit for the top argument of cmd_phase_hot and the size of its two arrays. The clamp and
// the arrays must use the same number, or the insertion could write past their end.
constexpr int kHotTop = 64;

// The text buffers come from malloc, so they must be released with free and not with delete. Held
// in a Text, they are released on every return path, error replies included.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using Text = std::unique_ptr<char, FreeDeleter>;

// The bare success reply, for commands that have nothing to report beyond having run.
void reply_ok(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }

// Fills axes in the fixed order lx, ly, rx, ry. A key that is missing from the request leaves -1
// in its place, which is passed on as it is to input_override_set.
void read_axes(const char *request, int axes[4]) {
    static const char *const keys[4] = {"lx", "ly", "rx", "ry"};
    for (int i = 0; i < 4; ++i) axes[i] = json_get_int(request, keys[i], -1);
}

// The monotonic clock does not jump when the wall clock is set, so seconds taken from it can be
// compared with one another. Example: 5 s and 250,000,000 ns give 5250.
uint64_t monotonic_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u;
}

// An empty whole gives 0.0 and not a division by zero, whose NaN would print as text that JSON
// does not accept.
double share(uint64_t part, uint64_t whole) { return whole ? double(part) / double(whole) : 0.0; }

// Set by cmd_quit and cleared by debug_server_quit_forget.
int s_quit_requested = 0;
// Kept apart from the request flag: forgetting a quit leaves the status as it was set.
int s_quit_status = 0;

}  // namespace

extern "C" {

int debug_server_quit_requested(void) { return s_quit_requested; }
void debug_server_quit_forget(void) { s_quit_requested = 0; }
void debug_server_quit_status_set(int status) { s_quit_status = status; }
// The || binds tighter than the ?:, so the result is 1 if either a status was set or a fatal
// reason exists, and 0 otherwise. A status of 7 therefore comes back as 1, not 7.
int debug_server_quit_status(void) { return s_quit_status || g_psx_fatal_reason ? 1 : 0; }

// Besides proving that the server answers, the reply carries the frame count and the miss totals,
// so a client can compare two pings to see whether frames advance or misses grow. The casts make
// each argument match its format, whatever integer type the getters return.
void cmd_ping(int id, const char *) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"frame\":%llu,\"dispatch_miss_total\":%llu,\"dispatch_miss_unique\":%d,"
        "\"segment_miss_total\":%llu}",
        id, (unsigned long long)s_frame_count, (unsigned long long)crash_trace_unknown_seq_get(),
        int(psx_unknown_dispatch_unique_count()), (unsigned long long)psx_segment_miss_total());
}

// Marked only: the poll ends the run once the reply has gone out.
void cmd_quit(int id, const char *) {
    s_quit_requested = 1;
    reply_ok(id);
}

// This and the next three handlers ignore their request and answer with an error that says the
// command is gone and, for all but continue, what to use in its place.
void cmd_pause(int id, const char *) {
    command_reply_error(id, "pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, gpu_frame_dump, etc.) "
                            "instead of synthesizing a snapshot");
}
void cmd_continue(int id, const char *) {
    command_reply_error(id, "continue is removed (pause is removed; nothing to resume)");
}
void cmd_step(int id, const char *) {
    command_reply_error(id, "step is removed; query a ring buffer over the window of interest instead of advancing N "
                            "frames synchronously");
}
void cmd_run_to_frame(int id, const char *) {
    command_reply_error(id, "run_to_frame is removed; use frame_range / read_frame_ram against the live frame ring "
                            "buffer instead");
}

void cmd_get_registers(int id, const char *) {
    // Registers are read directly through the shared pointer, which is null while no CPU is
    // attached; that case is answered before anything is allocated.
    const CPUState *cpu = debug_cpu_ptr;
    if (!cpu) {
        command_reply_error(id, "no cpu");
        return;
    }
    // Room to spare: each of the 32 registers takes at most 13 characters with its comma, 416 in
    // all, and the remaining members add a few hundred.
    constexpr size_t kSize = 4096;
    Text text(static_cast<char *>(std::malloc(kSize)));
    if (!text) {
        command_reply_error(id, "alloc failed");
        return;
    }
    char *buf = text.get();
    size_t pos = 0;
    reply_text_put(buf, kSize, &pos, "{\"id\":%d,\"ok\":true,\"frame\":%llu,\"gpr\":[", id,
                   (unsigned long long)s_frame_count);
    // The comma goes in front of each entry but the first, so the list needs no trimming at its
    // end.
    for (int i = 0; i < 32; ++i) reply_text_put(buf, kSize, &pos, "%s\"0x%08X\"", i ? "," : "", cpu->gpr[i]);
    // Coprocessor 0 registers 12, 13 and 14 are the MIPS status, cause and exception return
    // address. i_stat and i_mask are not part of the CPU state but globals of their own.
    reply_text_put(buf, kSize, &pos,
                   "],\"hi\":\"0x%08X\",\"lo\":\"0x%08X\",\"cop0_sr\":\"0x%08X\",\"cop0_cause\":\"0x%08X\","
                   "\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pc\":\"0x%08X\"}",
                   cpu->hi, cpu->lo, cpu->cop0[12], cpu->cop0[13], cpu->cop0[14], i_stat, i_mask, cpu->pc);
    debug_server_send_line(buf);
}

// read_ram and dump_ram: len bytes read without side effects.
void cmd_read_ram(int id, const char *request) {
    uint32_t addr = 0;
    if (!command_hex_key(request, "addr", &addr)) {
        command_reply_error(id, "missing addr");
        return;
    }
    // A missing, zero or negative len becomes 1 and a larger one is cut to 0x200000, so the sizes
    // computed below stay positive and bounded.
    const int len = command_clamp(json_get_int(request, "len", 1), 1, int(kGuestRamBytes));
    // The nothrow form returns null on failure, so both allocations can be tested together and
    // answered with an error reply in place of an exception.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(len)]);
    // Two hex digits per byte, plus 256 for the text around them: 16 bytes give a buffer of 288.
    const size_t size = size_t(len) * 2 + 256;
    Text text(static_cast<char *>(std::malloc(size)));
    if (!bytes || !text) {
        command_reply_error(id, "alloc failed");
        return;
    }
    // All or nothing: if fewer bytes than asked for could be read, the request is refused and no
    // partial data is sent.
    if (memory_peek_guest(addr, bytes.get(), uint32_t(len)) != uint32_t(len)) {
        command_reply_error(id, kCommandNotMemory);
        return;
    }
    char *buf = text.get();
    size_t pos = 0;
    reply_text_put(buf, size, &pos, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"", id, addr, len);
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < len; ++i) {
        // The digits are stored directly, without a bounds test, and rely on size having counted
        // two per byte. High half first: 0xA5 becomes "a5".
        buf[pos++] = kDigits[bytes[size_t(i)] >> 4];
        buf[pos++] = kDigits[bytes[size_t(i)] & 15];
    }
    // The loop wrote no terminator, so one is set here before the closing text is appended at pos.
    buf[pos] = '\0';
    reply_text_put(buf, size, &pos, "\"}");
    debug_server_send_line(buf);
}

void cmd_write_ram(int id, const char *request) {
    uint32_t addr = 0, val = 0;
    if (!command_hex_key(request, "addr", &addr)) {
        command_reply_error(id, "missing addr");
        return;
    }
    // Both keys are read as hexadecimal text, and nothing is written until both were found.
    if (!command_hex_key(request, "val", &val)) {
        command_reply_error(id, "missing val");
        return;
    }
    // One byte per request: the mask drops the rest of val, so 0x1234 writes 0x34.
    psx_host_write_byte(addr, val & 0xFFu);
    reply_ok(id);
}

void cmd_mem_words(int id, const char *request) {
    uint32_t addr = 0;
    if (!command_hex_key(request, "addr", &addr)) {
        command_reply_error(id, "missing addr");
        return;
    }
    // The upper limit equals the length of the words array, which the peek below fills without a
    // further check.
    const int count = command_clamp(json_get_int(request, "count", 16), 1, 256);
    uint32_t words[256];
    const uint32_t bytes = uint32_t(count) * 4;
    // The bytes land in the array in guest order and are then read as host words. On a
    // little-endian host the bytes 78 56 34 12 are shown as 0x12345678, as the guest itself would
    // load them.
    if (memory_peek_guest(addr, reinterpret_cast<uint8_t *>(words), bytes) != bytes) {
        command_reply_error(id, kCommandNotMemory);
        return;
    }
    // 32 characters are set aside per word where at most 13 are used, and eight more shares cover
    // the head and tail. 16 words give 768.
    const size_t size = size_t(count + 8) * 32;
    Text text(static_cast<char *>(std::malloc(size)));
    if (!text) {
        command_reply_error(id, "oom");
        return;
    }
    char *buf = text.get();
    size_t pos = 0;
    reply_text_put(buf, size, &pos, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"words\":[", id, addr);
    // An entry is begun only with at least 32 characters left, more than one entry and the closing
    // brackets need.
    for (int i = 0; i < count && size - pos >= 32; ++i)
        reply_text_put(buf, size, &pos, "%s\"0x%08X\"", i ? "," : "", words[i]);
    reply_text_put(buf, size, &pos, "]}");
    debug_server_send_line(buf);
}

// Here buttons is read by the hexadecimal reader, whereas cmd_press reads it as a plain integer; a
// client cannot swap one form for the other blindly.
void cmd_set_input(int id, const char *request) {
    uint32_t buttons = 0;
    if (!command_hex_key(request, "buttons", &buttons)) {
        command_reply_error(id, "missing buttons");
        return;
    }
    int axes[4];
    read_axes(request, axes);
    // The frame count is fixed at 0 here; cmd_press is the command that takes one from the
    // request.
    input_override_set(int32_t(buttons), 0, axes);
    reply_ok(id);
}

void cmd_press(int id, const char *request) {
    int buttons = 0;
    if (!command_required_int(request, "buttons", &buttons)) {
        command_reply_error(id, "missing buttons");
        return;
    }
    int axes[4];
    read_axes(request, axes);
    // Without a frames key the press is requested for 2 frames.
    input_override_set(buttons, json_get_int(request, "frames", 2), axes);
    reply_ok(id);
}

void cmd_clear_input(int id, const char *) {
    input_override_clear();
    reply_ok(id);
}

void cmd_input_route_clear(int id, const char *) {
    input_route_clear();
    reply_ok(id);
}

void cmd_input_route_append(int id, const char *request) {
    // Missing keys go in as 0 frames and buttons -1, and it is left to the route to accept or
    // refuse them. A null result means success; otherwise the returned text becomes the error
    // reply.
    const char *error = input_route_append(json_get_int(request, "frames", 0), json_get_int(request, "buttons", -1));
    if (error) {
        command_reply_error(id, error);
        return;
    }
    int active = 0;
    uint32_t steps = 0, index = 0, remaining = 0;
    // Asked after the append, so steps already counts the new one. The other three values are
    // fetched because the call fills all four, but are not reported.
    input_route_status(&active, &steps, &index, &remaining);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"steps\":%u}\n", id, steps);
}

void cmd_input_route_start(int id, const char *) {
    const char *error = input_route_start();
    if (error) {
        command_reply_error(id, error);
        return;
    }
    int active = 0;
    uint32_t steps = 0, index = 0, remaining = 0;
    input_route_status(&active, &steps, &index, &remaining);
    // start_frame is the frame counter as the reply is written, which lets a client relate the
    // route's steps to frame numbers in other dumps.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"steps\":%u,\"start_frame\":%llu}\n", id, steps,
                          (unsigned long long)s_frame_count);
}

void cmd_input_route_stop(int id, const char *) {
    input_route_stop();
    reply_ok(id);
}

void cmd_input_route_status(int id, const char *) {
    int active = 0;
    uint32_t steps = 0, index = 0, remaining = 0;
    input_route_status(&active, &steps, &index, &remaining);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":%s,\"steps\":%u,\"index\":%u,\"remaining\":%u}\n", id,
                          active ? "true" : "false", steps, index, remaining);
}

void cmd_savestate(int id, const char *request) {
    int slot = 0;
    // A negative slot gets the same error as a missing one. No upper limit is tested here; the
    // request functions below may still refuse the slot.
    if (!command_required_int(request, "slot", &slot) || slot < 0) {
        command_reply_error(id, "missing slot");
        return;
    }
    char op[16];
    if (!json_get_str(request, "op", op, sizeof op)) {
        command_reply_error(id, "missing op");
        return;
    }
    const bool save = std::strcmp(op, "save") == 0;
    // Past this test op is exactly "save" or "load", so a false save can be taken to mean load,
    // and op can be put in the reply without escaping.
    if (!save && std::strcmp(op, "load") != 0) {
        command_reply_error(id, "op must be save|load");
        return;
    }
    int accepted = 0;
    // During netplay the guest is turned away, and the host's request goes through the netplay
    // layer and not straight to the savestate module.
    if (psx_netplay_active()) {
        if (!psx_netplay_is_host()) {
            command_reply_error(id, "savestate refused (netplay guest; host-only)");
            return;
        }
        accepted = save ? psx_netplay_request_save(slot) : psx_netplay_request_load(slot);
    } else {
        accepted = save ? savestate_request_save(slot) : savestate_request_load(slot);
    }
    // One refusal covers both paths. An ok reply says that the request was accepted;
    // cmd_savestate_status is the command for asking about progress.
    if (!accepted) {
        command_reply_error(id, "savestate request refused (LLE run cannot load states; check slot / configuration / "
                                "netplay host)");
        return;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"op\":\"%s\",\"slot\":%d}", id, op, slot);
}

void cmd_savestate_status(int id, const char *) {
    char members[256];
    members[0] = '\0';
    // The module supplies bare members without enclosing braces, since they are placed inside this
    // reply's own object after "ok".
    savestate_status_json(members, sizeof members);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, members);
}

void cmd_turbo(int id, const char *request) {
    // enabled takes precedence and on is a second spelling, looked at if enabled is missing or
    // negative. A negative value in both counts as missing.
    int on = json_get_int(request, "enabled", -1);
    if (on < 0) on = json_get_int(request, "on", -1);
    if (on < 0) {
        command_reply_error(id, "missing enabled");
        return;
    }
    debug_turbo_set(on != 0);
    // The state is read back and not echoed from the request, so the reply shows what is in force
    // after the call.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, debug_server_turbo_enabled());
}

void cmd_turbo_state(int id, const char *) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, debug_server_turbo_enabled());
}

void cmd_game_options(int id, const char *) {
    char go[3072];
    go[0] = '\0';
    // If no options text is produced, an empty object stands in, so "go" still has a value and the
    // reply remains valid JSON.
    if (game_options_debug_json(go, int32_t(sizeof go)) <= 0 || !go[0]) std::snprintf(go, sizeof go, "{}");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"go\":%s}", id, go);
}

void cmd_phase_profile(int id, const char *request) {
    // The window is in seconds. Its limit stays below the number of slots, so no slot is visited
    // twice in one request.
    const int window = command_clamp(json_get_int(request, "window", 10), 1, PHASE_SLOTS - 2);
    const uint64_t now = monotonic_ms() / 1000u;
    uint64_t sum[PHASE_COUNTERS] = {};
    // Counting starts at 1 and so leaves out the current second, whose counts are still
    // incomplete.
    for (int back = 1; back <= window; ++back) {
        // Keeps the unsigned subtraction from wrapping soon after the clock's start. With now at
        // 3, seconds 2, 1 and 0 are taken and the loop ends at back 4.
        if (uint64_t(back) > now) break;
        const uint64_t second = now - uint64_t(back);
        // The mask stands for a remainder, which holds as long as PHASE_SLOTS is a power of two.
        const int slot = int(second & (PHASE_SLOTS - 1));
        // Slots are reused, so each carries the second it was filled for. A different second means
        // the slot does not belong to this window, and it adds nothing.
        if (phase_sampler_slot_second(slot) != second) continue;
        for (int c = 0; c < PHASE_COUNTERS; ++c) sum[c] += phase_sampler_count(c, slot);
    }
    const uint64_t total = sum[PHASE_COUNT_TOTAL];
    const uint64_t named = sum[PHASE_COUNT_INTERP] + sum[PHASE_COUNT_NATIVE] + sum[PHASE_COUNT_STATIC] +
                           sum[PHASE_COUNT_GPU];
    // The remainder is held at 0 and cannot wrap: a total of 100 with 90 named gives 10, while 103
    // named gives 0.
    const uint64_t other = total > named ? total - named : 0;
    // The exception count is not part of named, so its share overlaps the others and must not be
    // added to them. window_s is the window after clamping, even if some of its seconds had no
    // matching slot.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"window_s\":%d,\"samples\":%u,\"interp_samples\":%u,\"interp_share\":%.4f,"
        "\"native_samples\":%u,\"native_share\":%.4f,\"static_samples\":%u,\"static_share\":%.4f,"
        "\"gpu_samples\":%u,\"gpu_share\":%.4f,\"other_samples\":%u,\"other_share\":%.4f,\"exc_samples\":%u,"
        "\"exc_share\":%.4f,\"samples_total\":%llu,\"interp_total\":%llu}",
        id, window, unsigned(total), unsigned(sum[PHASE_COUNT_INTERP]), share(sum[PHASE_COUNT_INTERP], total),
        unsigned(sum[PHASE_COUNT_NATIVE]), share(sum[PHASE_COUNT_NATIVE], total), unsigned(sum[PHASE_COUNT_STATIC]),
        share(sum[PHASE_COUNT_STATIC], total), unsigned(sum[PHASE_COUNT_GPU]), share(sum[PHASE_COUNT_GPU], total),
        unsigned(other), share(other, total), unsigned(sum[PHASE_COUNT_EXC]), share(sum[PHASE_COUNT_EXC], total),
        (unsigned long long)phase_sampler_samples_all(), (unsigned long long)phase_sampler_interp_all());
}

void cmd_phase_hot(int id, const char *request) {
    const int top = command_clamp(json_get_int(request, "top", 20), 1, kHotTop);
    char set[16];
    if (!json_get_str(request, "set", set, sizeof set)) std::snprintf(set, sizeof set, "native");
    // The first letter alone decides: a set beginning with "s" selects the static table and
    // anything else the native one. The reply names the table used, not the text received.
    const int table = set[0] == 's' ? PHASE_HOT_STATIC : PHASE_HOT_NATIVE;
    uint32_t kept_addr[kHotTop];
    uint64_t kept_count[kHotTop];
    int kept = 0;
    for (uint32_t i = 0; i < PHASE_HOT_ENTRIES; ++i) {
        uint32_t addr = 0;
        const uint64_t count = phase_sampler_hot_entry(table, i, &addr);
        // Address 0 marks an entry with nothing to list.
        if (addr == 0) continue;
        // The arrays are kept sorted by falling count. Once full, a newcomer must beat the last
        // entry strictly, so on a tie the one found earlier stays. top is at least 1, so kept - 1
        // is a valid index here.
        if (kept == top) {
            if (count <= kept_count[kept - 1]) continue;
            --kept;  // the smallest is displaced
        }
        int at = kept;
        // Moves smaller counts down by one to open the place. With top 3 and counts 9, 5, 2, a new
        // 7 drops the 2, shifts the 5 and leaves 9, 7, 5.
        while (at > 0 && kept_count[at - 1] < count) {
            kept_addr[at] = kept_addr[at - 1];
            kept_count[at] = kept_count[at - 1];
            --at;
        }
        kept_addr[at] = addr;
        kept_count[at] = count;
        ++kept;
    }
    // Shares are taken against the table's whole total, not the sum of the listed entries, so they
    // need not add up to 1.
    const uint64_t phase_total = phase_sampler_hot_total(table);
    char buf[4608];
    size_t pos = 0;
    reply_text_put(buf, sizeof buf, &pos,
                   "{\"id\":%d,\"ok\":true,\"set\":\"%s\",\"phase_samples_total\":%llu,\"hash_drops\":%llu,\"top\":[",
                   id, table == PHASE_HOT_STATIC ? "static" : "native", (unsigned long long)phase_total,
                   (unsigned long long)phase_sampler_hot_drops(table));
    // Stopping at 4000 leaves 608 bytes for the entry in progress and the closing brackets. With
    // very long counts the list may end before top entries, but it still closes properly.
    for (int i = 0; i < kept && pos < 4000; ++i)
        reply_text_put(buf, sizeof buf, &pos, "%s{\"addr\":\"0x%08X\",\"samples\":%llu,\"share\":%.4f}", i ? "," : "",
                       kept_addr[i], (unsigned long long)kept_count[i], share(kept_count[i], phase_total));
    reply_text_put(buf, sizeof buf, &pos, "]}");
    debug_server_send_line(buf);
}

void cmd_pace_state(int id, const char *) {
    SioPaceState p{};
    sio_get_pace_state(&p);
    // A number outside the three known owners is reported as "unknown" and not as one of them.
    const char *owner = p.bus_owner == 0 ? "none" : p.bus_owner == 1 ? "card" : p.bus_owner == 2 ? "pad" : "unknown";
    // Several keys differ from the field behind them: tx_buffered is byte_buffered, ack_active is
    // pulse_pending, and two counters come from reserved1 and reserved2. The arguments follow the
    // keys by position, so a new key needs its argument at the same place.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"sio_model\":\"%s\",\"sio_quantum_cycles\":%llu,\"timing_active\":%d,"
        "\"shift_active\":%llu,\"shift_remaining\":%llu,\"tx_buffered\":%llu,\"ack_active\":%llu,"
        "\"ack_remaining\":%llu,\"bus_owner\":\"%s\",\"bus_byte_index\":%llu,\"tx_writes_buffered\":%llu,"
        "\"tx_writes_dropped_busy\":%llu,\"tx_writes_dropped_cross_device\":%llu,\"tx_buffer_promoted\":%llu,"
        "\"tx_buffer_promoted_during_card\":%llu,\"pad_byte_processed_in_card_data\":%llu,"
        "\"cross_device_pad_during_card\":%llu}\n",
        id, p.timing_model ? "cycle_paced" : "access_legacy", (unsigned long long)p.quantum,
        int(sio_get_timing_active()), (unsigned long long)p.shift_active, (unsigned long long)p.shift_remaining,
        (unsigned long long)p.byte_buffered, (unsigned long long)p.pulse_pending, (unsigned long long)p.ack_remaining,
        owner, (unsigned long long)p.bus_byte_index, (unsigned long long)p.bytes_buffered,
        (unsigned long long)p.bytes_dropped, (unsigned long long)p.reserved1, (unsigned long long)p.promotions,
        (unsigned long long)p.promotions_during_card, (unsigned long long)p.pad_bytes_during_card_data,
        (unsigned long long)p.reserved2);
}

}  // extern "C"
