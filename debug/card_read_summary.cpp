// The card read summary and the card data-write watch.
#include "debug/card_read_summary.h"

#include <cstring>

#include "core/psx_runtime.h"
#include "debug/store_observer.h"

namespace {

// Filled from the front and never wrapped, so the entries below s_read_count are in the order they
// were recorded.
CardReadRecord s_reads[CARD_READ_SUMMARY_MAX];
int s_read_count = 0;
uint64_t s_read_seq = 0;

// Only byte is compared with a store. state, index and slot are the circumstances of the arming,
// kept to be copied into the record.
struct Watch {
    int armed;
    uint8_t byte;
    uint16_t state;
    uint8_t index, slot;
};
Watch s_watch = {};

CardDataWriteRecord s_writes[CARD_DATA_WRITES_SIZE];
uint64_t s_write_seq = 0;
int s_write_head = 0;

// The flag and the store observer's registration change together here; clearing one alone would
// leave them disagreeing.
void disarm() {
    s_watch.armed = 0;
    debug_store_observer_set(DEBUG_STORE_USER_CARD_WATCH, 0);
}

}  // namespace

extern "C" {

void card_read_summary_record(int32_t slot, uint8_t command, uint16_t sector, uint8_t checksum, int32_t data_idx,
                              const uint8_t *data) {
    if (s_read_count >= CARD_READ_SUMMARY_MAX) return;  // full until the next reset
    CardReadRecord &r = s_reads[s_read_count++];
    // Clearing first leaves dest at 0 until it is set and data all zero when no sector bytes are
    // passed.
    r = CardReadRecord{};
    r.seq = s_read_seq++;
    r.cycle = psx_get_cycle_count();
    r.func = g_debug_current_func_addr;
    r.store_pc = g_debug_last_store_pc;
    r.sector = sector;
    r.slot = uint8_t(slot);
    r.command = command;
    r.checksum = checksum;
    r.data_index = uint8_t(data_idx);
    if (data) std::memcpy(r.data, data, sizeof r.data);
}

int card_read_summary_get(CardReadRecord **out) {
    if (out) *out = s_reads;
    return s_read_count;
}

void card_read_summary_reset(void) {
    std::memset(s_reads, 0, sizeof s_reads);
    s_read_count = 0;
    s_read_seq = 0;
}

void card_read_summary_set_dest(uint32_t dest) {
    if (s_read_count > 0) s_reads[s_read_count - 1].dest = dest;
}

void card_data_writes_arm(uint8_t byte, int32_t state, int32_t data_idx, int32_t slot) {
    s_watch.byte = byte;
    s_watch.state = uint16_t(state);
    s_watch.index = uint8_t(data_idx);
    s_watch.slot = uint8_t(slot);
    // The observer is switched on only when the watch goes from off to on; arming again just
    // replaces the fields above.
    if (!s_watch.armed) debug_store_observer_set(DEBUG_STORE_USER_CARD_WATCH, 1);
    s_watch.armed = 1;
}

void card_data_writes_check(uint32_t physical, uint32_t value, uint32_t width) {
    if (__builtin_expect(!s_watch.armed, 1)) return;
    // Only the low byte counts: with 0x41 armed, a stored word 0x12345641 matches.
    if (uint8_t(value) != s_watch.byte) return;
    CardDataWriteRecord &r = s_writes[s_write_head];
    r.seq = s_write_seq++;
    r.cycle = psx_get_cycle_count();
    r.addr = physical;
    r.store_pc = g_debug_last_store_pc;
    r.func = g_debug_current_func_addr;
    r.value = value;
    r.state = s_watch.state;
    r.index = s_watch.index;
    r.size = uint8_t(width);
    r.slot = s_watch.slot;
    // The mask wraps 4095 to 0 and needs the ring's size to be a power of two.
    s_write_head = int((s_write_head + 1) & (CARD_DATA_WRITES_SIZE - 1));
    // One record for each arming; later stores of the same byte are ignored until the next one.
    disarm();
}

int card_data_writes_armed(void) { return s_watch.armed; }

int card_data_writes_get(CardDataWriteRecord **out, uint64_t *total, int *head) {
    if (out) *out = s_writes;
    if (total) *total = s_write_seq;
    if (head) *head = s_write_head;
    return s_write_seq < CARD_DATA_WRITES_SIZE ? int(s_write_seq) : int(CARD_DATA_WRITES_SIZE);
}

void card_data_writes_reset(void) {
    std::memset(s_writes, 0, sizeof s_writes);
    s_write_seq = 0;
    s_write_head = 0;
    // Must come before the watch is cleared: with armed already 0 the observer would stay
    // registered.
    if (s_watch.armed) disarm();
    s_watch = Watch{};
}

}  // extern "C"
