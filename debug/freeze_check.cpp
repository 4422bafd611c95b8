// freeze_check: one 8,192-byte diagnostic snapshot of a run that seems
// stuck: the execution core's and the serial port's freeze counters, the
// clocks, and a histogram of the functions entered last.
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "core/psx_precise_slice.h"
#include "core/psx_runtime.h"
#include "core/traps.h"
#include "debug/debug_json.h"
#include "debug/debug_server_io.h"
#include "debug/debug_stores.h"
#include "debug/reply_text.h"
#include "debug/trace_commands.h"
#include "devices/sio.h"
#include "devices/sio_diag.h"

namespace {

// Builds one reply from counters that other modules keep and from the tail of the function-entry
// ring. The handler walks the last window entries from oldest to newest, feeding each function to
// a 16-entry table and tracking the lowest and highest address, then sorts the table. After that
// it collects the core and serial port values, writes all fixed fields into a stack buffer and
// appends the histogram last, where it can be cut short without spoiling the JSON.
constexpr size_t kReply = 8192;
// An entry is at most 41 characters, so one begun at 8,127 ends by 8,168 and leaves room for the
// closing brackets and the terminator.
constexpr size_t kEntriesStop = 8127;  // entries stop once the text passes this
constexpr int kHistEntries = 16;

struct HistEntry {
    uint32_t func, count;
};

// Counts the function in the table: raised, or a free entry, or with all
// taken the first entry of the smallest count when that count is 1.
void hist_count(HistEntry *hist, int *used, uint32_t func) {
    // A linear search is enough for 16 entries, and it keeps each function in the table once.
    for (int i = 0; i < *used; ++i)
        if (hist[i].func == func) {
            ++hist[i].count;
            return;
        }
    if (*used < kHistEntries) {
        hist[(*used)++] = {func, 1};
        return;
    }
    // The strict comparison keeps the first of several equal counts.
    int smallest = 0;
    for (int i = 1; i < kHistEntries; ++i)
        if (hist[i].count < hist[smallest].count) smallest = i;
    // A function counted twice or more is never pushed out. If all 16 entries stand at 2 or above,
    // a new function is dropped; if one stands at 1, it is replaced. Counts can therefore be too
    // low: a function pushed out and seen again starts over at 1.
    if (hist[smallest].count == 1) hist[smallest] = {func, 1};
}

// Highest count first, equal counts in table order.
void hist_sort(HistEntry *hist, int used) {
    // An insertion sort. Only strictly smaller counts are shifted, which leaves equal ones in
    // their order.
    for (int i = 1; i < used; ++i) {
        const HistEntry e = hist[i];
        int j = i - 1;
        while (j >= 0 && hist[j].count < e.count) {
            hist[j + 1] = hist[j];
            --j;
        }
        hist[j + 1] = e;
    }
}

}  // namespace

extern "C" {

void cmd_freeze_check(int id, const char *request) {
    int window = json_get_int(request, "window", 256);
    window = window < 1 ? 1 : window > 65536 ? 65536 : window;

    HistEntry hist[kHistEntries];
    int used = 0;
    uint32_t fmin = 0, fmax = 0;
    // Without the ring the total is 0, so the loop below does not run and the null pointer is not
    // read.
    const uint64_t total = s_fn_entry ? s_fn_entry_seq : 0;
    uint64_t held = total < DEBUG_FN_RECORDS ? total : DEBUG_FN_RECORDS;
    // Limited by what the ring still holds as well as by the request, so the reply's recent_total
    // can be smaller than its window.
    const uint64_t recent = held < uint64_t(window) ? held : uint64_t(window);
    for (uint64_t k = 0; k < recent; ++k) {
        // With 1,000 entries counted and 256 recent, k runs over entries 744 to 999; the remainder
        // turns each number into its slot.
        const uint32_t func = s_fn_entry[(total - recent + k) % DEBUG_FN_RECORDS].func;
        hist_count(hist, &used, func);
        // The first entry sets both bounds, since their starting 0 would otherwise stay the
        // minimum. With no entries both are reported as 0.
        if (k == 0 || func < fmin) fmin = func;
        if (k == 0 || func > fmax) fmax = func;
    }
    hist_sort(hist, used);

    uint64_t checks = 0, dispatches = 0, cooldown = 0, entries = 0, reentry = 0;
    int in_exc = 0;
    psx_get_freeze_diag(&checks, &dispatches, &in_exc, &cooldown, &entries, &reentry);
    int sio_pending = 0, sio_countdown = 0, sio_card = 0;
    uint16_t sio_stat = 0, sio_ctrl = 0;
    // The same call write_history uses for two of these values; here all five are wanted.
    sio_get_freeze_diag(&sio_pending, &sio_countdown, &sio_stat, &sio_ctrl, &sio_card);
    const DirtyRamPcZeroRecord &pz = g_dirty_ram_pczero;

    char buf[kReply];
    size_t pos = 0;
    // The arguments follow the order of the keys in the format, so a new field has to be added at
    // the same place in both. The paused, step_count, run_to and client_connected keys are fixed
    // zeros in the text and take no argument.
    reply_text_put(
        buf, kReply, &pos,
        "{\"id\":%d,\"ok\":true,\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"total_checks\":%llu,"
        "\"dispatch_count\":%llu,\"in_exception\":%d,\"post_exception_cooldown\":%llu,\"exception_entries\":%llu,"
        "\"exception_reentry_blocks\":%llu,\"sio_irq_pending\":%d,\"sio_irq_countdown\":%d,\"sio_stat\":\"0x%04X\","
        "\"sio_ctrl\":\"0x%04X\",\"sio_card_active\":%d,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\","
        "\"async_rfe_resume_pc\":\"0x%08X\",\"dirty_safe_resume_pc\":\"0x%08X\",\"async_rfe_set\":%d,"
        "\"async_rfe_fire\":%llu,\"reach_dirty\":%llu,\"reach_traps\":%llu,\"reach_async\":%u,"
        "\"dirty_ram_blocks\":%llu,\"dirty_ram_insns\":%llu,\"dirty_ram_aborts\":%llu,\"dirty_ram_guard_yields\":%llu,"
        "\"slice_fired\":%llu,\"slice_irq_taken\":%llu,\"slice_block\":\"0x%08X\",\"slice_first_pc\":\"0x%08X\","
        "\"slice_first_insn\":\"0x%08X\",\"slice_committed\":%llu,\"slice_istat\":\"0x%08X\","
        "\"slice_imask\":\"0x%08X\",\"slice_sr\":\"0x%08X\",\"slice_entry_deliverable\":%d,\"fn_entry_total\":%llu,"
        "\"sio_irq_total\":%u,\"sio_byte_seq\":%u,\"mc_max_state\":%u,\"mc_aborts\":%u,\"mc_read_done\":%u,"
        "\"tx_writes\":%u,\"psx_cycle_count\":%llu,\"frame_count\":%llu,\"paused\":0,\"step_count\":0,\"run_to\":0,"
        "\"client_connected\":0,\"window\":%d,\"recent_func_min\":\"0x%08X\",\"recent_func_max\":\"0x%08X\","
        "\"recent_total\":%llu,\"pczero_count\":%llu,\"pczero_addr\":\"0x%08X\",\"pczero_ra\":\"0x%08X\","
        "\"pczero_in_exc\":%u,\"pczero_async_rfe\":\"0x%08X\",\"pczero_dirty_safe\":\"0x%08X\",\"nestgate_depth\":%llu,"
        "\"nestgate_rfepend\":%llu,\"nestgate_escreason\":%llu,\"nestgate_iec\":%llu,\"hist\":[",
        id, g_debug_current_func_addr, g_debug_last_store_pc, (unsigned long long)checks,
        (unsigned long long)dispatches, in_exc, (unsigned long long)cooldown, (unsigned long long)entries,
        (unsigned long long)reentry, sio_pending, sio_countdown, sio_stat, sio_ctrl, sio_card, i_stat, i_mask,
        g_async_rfe_resume_pc, g_dirty_safe_resume_pc, g_async_rfe_resume_pc != 0,
        (unsigned long long)g_async_rfe_fire_count, (unsigned long long)g_sentinel_reach_dirty,
        (unsigned long long)g_sentinel_reach_traps, g_sentinel_reach_async, (unsigned long long)g_dirty_ram_blocks_run,
        (unsigned long long)g_dirty_ram_insns_run, (unsigned long long)g_dirty_ram_aborts,
        (unsigned long long)g_dirty_ram_guard_yields, (unsigned long long)g_slice_fired,
        (unsigned long long)g_slice_irq_taken, g_slice_last_block, g_slice_last_first_pc, g_slice_last_first_insn,
        (unsigned long long)g_slice_last_committed, g_slice_last_istat, g_slice_last_imask, g_slice_last_sr,
        g_slice_entry_deliverable, (unsigned long long)total, sio_get_irq_ring(nullptr, nullptr), sio_get_seq(),
        sio_get_mc_max_state(), sio_get_mc_abort_count(), sio_get_mc_read_done(), sio_get_tx_writes(),
        (unsigned long long)psx_get_cycle_count(), (unsigned long long)s_frame_count, window, fmin, fmax,
        (unsigned long long)recent, (unsigned long long)g_pczero_count, pz.target, pz.ra, pz.in_exception,
        pz.async_resume_pc, pz.safe_resume_pc, (unsigned long long)g_nestgate_depth,
        (unsigned long long)g_nestgate_rfepend, (unsigned long long)g_nestgate_escreason,
        (unsigned long long)g_nestgate_iec);
    // Entries go out highest count first, so if the text grows too long it is the least frequent
    // functions that are left out.
    for (int i = 0; i < used && pos <= kEntriesStop; ++i)
        reply_text_put(buf, kReply, &pos, "%s{\"func\":\"0x%08X\",\"count\":%u}", i ? "," : "", hist[i].func,
                       hist[i].count);
    reply_text_put(buf, kReply, &pos, "]}");
    debug_server_send_line(buf);
}

}  // extern "C"
