// The debug server's memory watches and trace range lists: the eight byte
// watchpoints, the watched-write and MMIO-read range lists, and the live
// hooks (the RAM read watch into the frame-read capture, the watch check
// and the write-trace hook).
#include <cstdio>

#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "debug/command_keys.h"
#include "debug/debug_server_start.h"
#include "debug/debug_stores.h"
#include "debug/frame_history.h"
#include "debug/memory_commands.h"
#include "debug/reply_text.h"

namespace {

// Drops the top three address bits, so the cached and uncached views of RAM meet at one physical
// address: 0x80010000 and 0xA0010000 both become 0x00010000.
constexpr uint32_t kPhysical = 0x1FFFFFFFu;

void reply_ok(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }

// "lo" and "hi" read as physical addresses; false when an error was sent.
bool range_keys(int id, const char *request, uint32_t *lo, uint32_t *hi) {
    if (!command_hex_key(request, "lo", lo)) {
        command_reply_error(id, "missing lo");
        return false;
    }
    // When this key is missing, *lo has already been written but not masked, so callers must drop
    // both values on false.
    if (!command_hex_key(request, "hi", hi)) {
        command_reply_error(id, "missing hi");
        return false;
    }
    *lo &= kPhysical;
    *hi &= kPhysical;
    // Equal bounds are let through; cmd_wtrace_range uses them to empty its list.
    return true;
}

void list_ranges(int id, const DebugTraceRange *ranges, int count) {
    // An entry with a two-digit slot takes at most 48 characters including its comma, so 96 per
    // range leaves ample room, and the extra 128 bytes hold the header and the close.
    char buf[96 * DEBUG_WTRACE_RANGES + 128];
    size_t pos = 0;
    reply_text_put(buf, sizeof buf, &pos, "{\"id\":%d,\"ok\":true,\"count\":%d,\"ranges\":[", id, count);
    for (int i = 0; i < count; ++i)
        reply_text_put(buf, sizeof buf, &pos, "%s{\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", i ? "," : "", i,
                       ranges[i].lo, ranges[i].hi);
    reply_text_put(buf, sizeof buf, &pos, "]}");
    debug_server_send_line(buf);
}

}  // namespace

extern "C" {

// The bounds are half-open: a read at s_rwatch_lo is recorded, one at s_rwatch_hi is not, and
// equal bounds record nothing.
void debug_server_trace_ram_read_watch(uint32_t physical, uint32_t value, const uint8_t *) {
    if (physical < s_rwatch_lo || physical >= s_rwatch_hi) return;
    debug_server_rec_append(4, physical, value, 0, 0);
}

// Compares each watched byte with the value seen at the previous check, so a byte that changes and
// changes back in between goes unreported. While the check is held off, last stays as it was, and
// a lasting change is reported once checks resume.
void debug_server_check_watchpoints(void) {
    if (debug_server_fmv_quiet() || !debug_server_is_connected()) return;
    for (DebugWatchSlot &slot : s_watchpoints) {
        if (!slot.active) continue;
        uint8_t now = 0;
        // An address that cannot be read is passed over with its slot still active and its last
        // value kept.
        if (memory_peek_guest(slot.address, &now, 1) != 1 || now == slot.last) continue;
        debug_server_send_fmt("{\"event\":\"watchpoint\",\"addr\":\"0x%08X\",\"old\":\"0x%02X\",\"new\":\"0x%02X\","
                              "\"frame\":%llu}",
                              slot.address, slot.last, now, (unsigned long long)s_frame_count);
        // The new value becomes the baseline, so one change gives one event: 0x05 to 0x07 is
        // reported once, and then 0x07 is the value to differ from.
        slot.last = now;
    }
}

void debug_server_trace_write_check(void) {}

void cmd_watch(int id, const char *request) {
    uint32_t addr = 0;
    if (!command_hex_key(request, "addr", &addr)) {
        command_reply_error(id, "missing addr");
        return;
    }
    // Takes the lowest free slot. Watching an address twice uses two slots, as no search for
    // duplicates is made.
    int slot = 0;
    while (slot < DEBUG_WATCHPOINTS && s_watchpoints[slot].active) ++slot;
    if (slot == DEBUG_WATCHPOINTS) {
        command_reply_error(id, "all watchpoint slots full (max 8)");
        return;
    }
    // The current byte is read before the slot is claimed. It serves as the baseline, so the first
    // check does not report a change that never happened, and an unreadable address uses up no
    // slot.
    uint8_t last = 0;
    if (memory_peek_guest(addr, &last, 1) != 1) {
        command_reply_error(id, kCommandNotMemory);
        return;
    }
    s_watchpoints[slot] = DebugWatchSlot{addr, last, 1};
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, slot, addr);
}

void cmd_unwatch(int id, const char *request) {
    uint32_t addr = 0;
    if (!command_hex_key(request, "addr", &addr)) {
        command_reply_error(id, "missing addr");
        return;
    }
    for (DebugWatchSlot &slot : s_watchpoints) {
        // Addresses are compared as stored, without masking, so the request must name the same
        // address view as the watch did. Only the first match is freed; a duplicate needs a second
        // request.
        if (slot.active && slot.address == addr) {
            slot.active = 0;
            reply_ok(id);
            return;
        }
    }
    command_reply_error(id, "watchpoint not found");
}

void cmd_wtrace_add(int id, const char *request) {
    // Tested before the keys are read, so a full list is reported even when the request lacks its
    // bounds.
    if (s_wtrace_range_count >= DEBUG_WTRACE_RANGES) {
        command_reply_error(id, "max ranges reached (64)");
        return;
    }
    uint32_t lo = 0, hi = 0;
    if (!range_keys(id, request, &lo, &hi)) return;
    const int slot = s_wtrace_range_count++;
    s_wtrace_ranges[slot] = DebugTraceRange{lo, hi};
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, slot, lo, hi);
}

void cmd_wtrace_range(int id, const char *request) {
    uint32_t lo = 0, hi = 0;
    if (!range_keys(id, request, &lo, &hi)) return;
    // Replaces the whole list: with the count at 1, ranges in higher slots no longer apply.
    s_wtrace_ranges[0] = DebugTraceRange{lo, hi};
    // The comparison is made on masked addresses, so 0x80000000 and 0xA0000000 count as equal and
    // empty the list.
    s_wtrace_range_count = lo == hi ? 0 : 1;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, lo, hi);
}

void cmd_wtrace_del(int id, const char *request) {
    const int slot = json_get_int(request, "slot", -1);
    if (slot < 0 || slot >= s_wtrace_range_count) {
        command_reply_error(id, "invalid slot");
        return;
    }
    // Closes the gap so that the active ranges stay in slots 0 to count - 1. Deleting slot 1 of
    // four moves old slots 2 and 3 to 1 and 2, so slot numbers a client noted earlier may be
    // stale.
    for (int i = slot; i + 1 < s_wtrace_range_count; ++i) s_wtrace_ranges[i] = s_wtrace_ranges[i + 1];
    --s_wtrace_range_count;
    reply_ok(id);
}

void cmd_wtrace_disarm_all(int id, const char *) {
    // Only the count is cleared. The old entries stay in the array but are out of reach until an
    // add overwrites them.
    s_wtrace_range_count = 0;
    reply_ok(id);
}

void cmd_wtrace_ranges(int id, const char *) { list_ranges(id, s_wtrace_ranges, s_wtrace_range_count); }

void cmd_rtrace_arm(int id, const char *request) {
    // This list has its own count and limit, separate from the write-trace ranges, so filling one
    // leaves the other untouched.
    if (s_mmio_rtrace_range_count >= DEBUG_MMIO_RTRACE_RANGES) {
        command_reply_error(id, "max ranges reached");
        return;
    }
    uint32_t lo = 0, hi = 0;
    if (!range_keys(id, request, &lo, &hi)) return;
    const int slot = s_mmio_rtrace_range_count++;
    s_mmio_rtrace_ranges[slot] = DebugTraceRange{lo, hi};
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, slot, lo, hi);
}

// Sent in pieces: the header, each range, the close.
void cmd_rtrace_ranges(int id, const char *) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"ranges\":[", id, s_mmio_rtrace_range_count);
    for (int i = 0; i < s_mmio_rtrace_range_count; ++i)
        debug_server_send_fmt("%s{\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", i ? "," : "", i,
                              s_mmio_rtrace_ranges[i].lo, s_mmio_rtrace_ranges[i].hi);
    debug_server_send_line("]}");
}

}  // extern "C"
