/* Serial port 0: the controller and memory-card port.
 *
 * The five registers at 0x1F801040-0x1F80104F (JOY_DATA, JOY_STAT,
 * JOY_MODE, JOY_CTRL, JOY_BAUD; every other address of the bus window
 * 0x1F801040-0x1F80105F reads 0 and ignores writes), a cycle-paced model of
 * the byte exchange, the routing of every shifted byte to the pad or a
 * memory card, one pad on port 1 (digital, analog and configuration mode,
 * rumble) and the entry points through which the host puts buttons and
 * sticks into it.
 *
 * Timing: a byte written to JOY_DATA with TX enabled takes 1,088 cycles on
 * the wire; the addressed device's answer is then readable and, when the
 * device acknowledges, its /ACK pulse arrives 170 cycles later and raises
 * interrupt 7 when JOY_CTRL bit 12 was set at the write or is set at the
 * pulse. The bus brings the devices up to the current cycle before every
 * access, so the model is exact at each register access; the device service
 * walks it with sio_advance and asks sio_cycles_to_irq for its next event.
 *
 * Emulation thread only; no locks. All C linkage. */
#ifndef PSX_DEVICES_SIO_H
#define PSX_DEVICES_SIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIO_REG_DATA 0x1F801040u
#define SIO_REG_STAT 0x1F801044u
#define SIO_REG_MODE 0x1F801048u
#define SIO_REG_CTRL 0x1F80104Au
#define SIO_REG_BAUD 0x1F80104Eu

/* JOY_STAT bits. */
#define SIO_STAT_TX_READY 0x0001u
#define SIO_STAT_RX_READY 0x0002u
#define SIO_STAT_TX_IDLE 0x0004u
#define SIO_STAT_ACK 0x0080u /* the device pulls /ACK */
#define SIO_STAT_IRQ 0x0200u
#define SIO_STAT_RESET 0x0005u

/* JOY_CTRL bits. */
#define SIO_CTRL_TX_ENABLE 0x0001u
#define SIO_CTRL_SELECT 0x0002u /* /JOY asserted */
#define SIO_CTRL_ACK 0x0010u    /* clears STAT bits 7 and 9 */
#define SIO_CTRL_RESET 0x0040u
#define SIO_CTRL_ACK_IRQ_ENABLE 0x1000u
#define SIO_CTRL_PORT2 0x2000u

/* Cycles of one byte on the wire, and from its end to the /ACK pulse. */
#define SIO_BYTE_CYCLES 1088
#define SIO_ACK_DELAY_CYCLES 170

/* ---- bus and scheduler ------------------------------------------------------------ */

/* The port at power-on: registers, transfer, routing, an unplugged digital
 * pad at rest, idle cards with FLAG 0x08 (the host's legacy and multitap
 * settings stay; start-up applies them after this). */
void sio_init(void);
uint32_t sio_read(uint32_t address);
/* width 1, 2 or 4; a register takes the low 8, 16 or 32 bits given. */
void sio_write(uint32_t address, uint32_t value, int width);
/* Walks the model by elapsed guest cycles (0 does nothing). */
void sio_advance(uint32_t cycles);
/* Cycles until the next serial event; 0xFFFFFFFF when the mask lacks bit 7
 * or nothing is due. */
uint32_t sio_cycles_to_irq(uint32_t irq_mask);
/* With a positive count walks like sio_advance; either way then counts the
 * access countdown down once (the bus calls it with 0 before every I_STAT
 * read). */
void sio_tick(uint32_t cycles);
/* Walks 64 cycles and counts the access countdown down once. */
void sio_tick_quantum(void);

/* Register values without side effects. */
uint16_t sio_peek_stat(void);
uint16_t sio_peek_ctrl(void);
uint8_t sio_peek_rx_data(void);

/* ---- the pad, from the host (port 0 = port 1; other ports are ignored) ------------ */

void sio_set_pad_state_slot(int port, uint16_t buttons); /* active low */
void sio_set_pad_state(uint16_t buttons);
void sio_set_pad_sticks(int port, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
/* The mode as it is now (a pending mode request is dropped) and the sticks. */
void sio_set_pad_analog(int port, int analog, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
/* A mode change applied at the start of the next exchange, unless the pad
 * is in configuration mode or the game locked the mode. */
void sio_request_pad_type(int port, int analog);
/* Unplugging stops both motors. */
void sio_set_pad_connected(int port, int connected);
void sio_connect_pad(int port);
/* Without configuration support only command 0x42 is answered; clearing it
 * also leaves configuration mode and stops both motors. */
void sio_set_pad_config_capable(int port, int capable);
/* The fixed legacy configuration replies; changing it leaves configuration
 * mode. */
void sio_set_legacy_cfg(int flag);
int sio_get_legacy_cfg(void);

/* Both 0 unless port 0 holds a connected pad; null pointers are skipped. */
void sio_get_pad_rumble(int port, uint8_t *small_motor, uint8_t *large_motor);
uint16_t sio_get_pad_buttons(void);
uint16_t sio_get_pad_buttons_slot(int port);     /* 0xFFFF for other ports */
int sio_get_pad_connected(int port);
int sio_get_pad_analog(int port);
void sio_get_pad_sticks(int port, uint8_t out[4]); /* 80 80 80 80 for other ports */

/* The pad in the state every netplay peer shares: plugged in, digital,
 * centred, nothing pressed, configuration supported, idle, motors off. */
void sio_netplay_canonicalize_session_pads(int flag);

/* No multitap is emulated: the setters do nothing, the getters answer 0,
 * except the multitap-analog setting, which is stored for the host. */
void sio_set_multitap(int on);
int sio_get_multitap(void);
void sio_set_multitap_port(int port);
int sio_get_multitap_port(void);
int sio_pad_on_multitap(int player);
void sio_set_multitap_analog(int flag);
int sio_get_multitap_analog(void);

/* ---- queries of other modules ----------------------------------------------------- */

/* 1 while the card protocol or either slot's parked card state is busy. */
int sio_card_protocol_active(void);
/* Netplay's vblank present: 1 while a card transaction keeps progressing
 * and ten NTSC frames have not passed since the trace sequence last moved. */
int sio_hold_present_for_card(void);
/* Advances once per routed byte. */
uint32_t sio_get_seq(void);
/* Each output only when given. */
void sio_get_freeze_diag(int *pending, int *countdown, uint16_t *stat, uint16_t *ctrl, int *card_active);
/* Every I_MASK write (the memory-card hand-off audit). */
void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask);

/* ---- snapshot (machine snapshot section 13) --------------------------------------- */

#define SIO_SNAPSHOT_BYTES 545u
/* The older form, without the rumble map and motors. */
#define SIO_SNAPSHOT_BYTES_NO_RUMBLE 537u

uint32_t sio_snapshot_bytes(void);
/* The 545-byte little-endian record; nothing without a buffer. */
void sio_snapshot_write(uint8_t *out);
/* 1 when the record would be restored (545 or 537 bytes that pass the
 * checks), 0 otherwise. */
int sio_snapshot_validate(const uint8_t *data, uint32_t length);
/* 1 after a restore; 0 for a null buffer, another length or a record that
 * fails the checks, with the live port unchanged. */
int sio_snapshot_read(const uint8_t *data, uint32_t length);
/* The end offsets of the five sub-sections, for per-section digests. */
void sio_snapshot_section_ends(uint32_t out[5]);

#ifdef __cplusplus
}
#endif

#endif
