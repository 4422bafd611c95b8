// Serial port 0's snapshot record: 545 little-endian bytes, no header
// (machine snapshot section 13), in five sub-sections for the per-section
// digests:
//
//   0   10  registers: TX byte, RX byte, STAT, MODE, CTRL, BAUD
//   10  24  the pad: analog, connected (u8), state, selected slot (i32),
//           reply bytes 0-7, reply length, reply index, command,
//           configuration mode (u8), mode request (i16, -1 none)
//   34 437  the card: step, slot (i32), command (u8), sector (u16), the two
//           sector bytes (u8), the 128-byte buffer, data index (i32),
//           checksum, FLAG (u8); the parked records of slots 0 and 1 (the
//           same fields without the slot, 143 bytes each); the active
//           device (i32)
//   471 58  the transfer: model active, shift active (i32), shifting byte
//           (u8), shift remaining, byte buffered (i32), buffered byte (u8),
//           the shift's and the buffer's interrupt enables, pulse pending,
//           acknowledge remaining, the pulse's interrupt enable, bus owner,
//           bus byte index, access countdown armed, access countdown,
//           STAT reads that still see the acknowledge (i32)
//   529 16  the next interrupt's source, slot, delay, card step (u8) and
//           byte sequence (u32); the rumble map (6), small and large motor
//
// The older 537-byte form ends before the rumble fields. A record is read
// whole into a copy and checked before anything live changes.
#include "devices/sio_state.h"

namespace {

constexpr uint32_t kSectionEnds[5] = {10, 34, 471, 529, SIO_SNAPSHOT_BYTES};

// Everything the record holds.
struct Image {
    SioState sio;
    McTransaction mc;
    int32_t mc_slot;
    McTransaction parked[2];
};

// A cursor over the record: the same visit writes and reads it.
struct Cursor {
    uint8_t *out = nullptr;
    const uint8_t *in = nullptr;
    uint32_t pos = 0;

    template <class T>
    void field(T &value) {
        static_assert(sizeof(T) <= 4, "the record holds bytes, halfwords and words");
        if (out) {
            const uint32_t v = uint32_t(value);
            for (uint32_t i = 0; i < sizeof(T); ++i) out[pos + i] = uint8_t(v >> (8 * i));
        } else if (in) {
            uint32_t v = 0;
            for (uint32_t i = 0; i < sizeof(T); ++i) v |= uint32_t(in[pos + i]) << (8 * i);
            value = T(v);
        }
        pos += sizeof(T);
    }
    void bytes(uint8_t *p, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) field(p[i]);
    }
};

void visit_card(Cursor &c, McTransaction &t, int32_t *slot) {
    c.field(t.state);
    if (slot) c.field(*slot);
    c.field(t.cmd);
    c.field(t.sector);
    c.field(t.sector_msb);
    c.field(t.sector_lsb);
    c.bytes(t.data, MC_SECTOR_BYTES);
    c.field(t.data_idx);
    c.field(t.checksum);
    c.field(t.flag);
}

// The mode request goes as a sign-extended halfword.
void visit_type_req(Cursor &c, int8_t &req) {
    uint16_t wide = uint16_t(int16_t(req));
    c.field(wide);
    const int16_t v = int16_t(wide);
    req = v >= -128 && v <= 127 ? int8_t(v) : int8_t(-1);
}

// All but the rumble fields (the older form's whole record).
void visit_common(Cursor &c, Image &m) {
    SioState &s = m.sio;
    SioPad &p = s.pad;
    c.field(s.tx_data);
    c.field(s.rx_data);
    c.field(s.stat);
    c.field(s.mode);
    c.field(s.ctrl);
    c.field(s.baud);

    c.field(p.analog);
    c.field(p.connected);
    c.field(p.state);
    c.field(s.selected_slot);
    c.bytes(p.response, 8);
    c.field(p.response_len);
    c.field(p.response_idx);
    c.field(p.cmd);
    c.field(p.in_config);
    visit_type_req(c, p.type_req);

    visit_card(c, m.mc, &m.mc_slot);
    visit_card(c, m.parked[0], nullptr);
    visit_card(c, m.parked[1], nullptr);
    c.field(s.active_device);

    c.field(s.timing_active);
    c.field(s.shift_active);
    c.field(s.shift_byte);
    c.field(s.shift_remaining);
    c.field(s.tx_buffered);
    c.field(s.tx_buffer);
    c.field(s.shift_ack_irq_en);
    c.field(s.tx_buffer_ack_irq_en);
    c.field(s.pending_ack);
    c.field(s.ack_remaining);
    c.field(s.pending_ack_irq_en);
    c.field(s.bus_owner);
    c.field(s.bus_byte_index);
    c.field(s.irq_pending);
    c.field(s.irq_countdown);
    c.field(s.ack_visible_reads);

    c.field(s.irq_meta.source);
    c.field(s.irq_meta.slot);
    c.field(s.irq_meta.delay);
    c.field(s.irq_meta.card_state);
    c.field(s.irq_meta.byte_seq);
}

void visit_rumble(Cursor &c, SioPad &p) {
    c.bytes(p.rumble_map, 6);
    c.field(p.rumble_small);
    c.field(p.rumble_large);
}

Image live_image() { return Image{g_sio, g_mc, g_mc_slot, {g_mc_slots[0], g_mc_slots[1]}}; }

// The card's data index points into its 128-byte buffer (128 = every byte
// sent), and its slot picks a parked record and a card.
inline bool data_index_fits(const McTransaction &t) { return t.data_idx >= 0 && t.data_idx <= MC_SECTOR_BYTES; }

// The record into a copy of the live state, checked, with what a restore
// derives from it; false when it cannot be restored.
bool parse(const uint8_t *data, uint32_t length, Image &m) {
    if (!data || (length != SIO_SNAPSHOT_BYTES && length != SIO_SNAPSHOT_BYTES_NO_RUMBLE)) return false;
    m = live_image();
    Cursor c;
    c.in = data;
    visit_common(c, m);
    SioPad &p = m.sio.pad;
    if (length == SIO_SNAPSHOT_BYTES) {
        visit_rumble(c, p);
    } else {
        // Before the rumble fields existed, every pad had the standard map:
        // the small motor first, the large one second.
        static const uint8_t kStandardMap[6] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
        for (int i = 0; i < 6; ++i) p.rumble_map[i] = kStandardMap[i];
        p.rumble_small = p.rumble_large = 0;
    }

    if (!data_index_fits(m.mc) || !data_index_fits(m.parked[0]) || !data_index_fits(m.parked[1])) return false;
    if (m.mc_slot != 0 && m.mc_slot != 1) return false;

    const int32_t slot = m.sio.selected_slot;
    p.active_logical = slot == 0 || slot == 1 ? slot : -1;
    if (p.response_len > 8) {
        p.state = 0;
        p.response_len = p.response_idx = p.cmd = 0;
    }
    return true;
}

}  // namespace

extern "C" {

uint32_t sio_snapshot_bytes(void) { return SIO_SNAPSHOT_BYTES; }

void sio_snapshot_write(uint8_t *out) {
    if (!out) return;
    Image m = live_image();
    Cursor c;
    c.out = out;
    visit_common(c, m);
    visit_rumble(c, m.sio.pad);
}

int sio_snapshot_validate(const uint8_t *data, uint32_t length) {
    Image m;
    return parse(data, length, m) ? 1 : 0;
}

int sio_snapshot_read(const uint8_t *data, uint32_t length) {
    Image m;
    if (!parse(data, length, m)) return 0;
    g_sio = m.sio;
    g_mc = m.mc;
    g_mc_slot = m.mc_slot;
    g_mc_slots[0] = m.parked[0];
    g_mc_slots[1] = m.parked[1];
    g_sio_trace_seq = m.sio.irq_meta.byte_seq;
    return 1;
}

void sio_snapshot_section_ends(uint32_t out[5]) {
    if (!out) return;
    for (int i = 0; i < 5; ++i) out[i] = kSectionEnds[i];
}

}  // extern "C"
