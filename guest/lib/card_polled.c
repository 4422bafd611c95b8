/* The memory card in slot 1, polled (card_polled.h). */
#include "card_polled.h"

#include "bios.h"
#include "psx.h"
#include "sio_polled.h"
#include "string.h"

#define CARD_ADDRESS 0x81
#define CMD_READ 'R'
#define CMD_WRITE 'W'

/* One command to the card in slot 1: n bytes out, their answers in in[];
 * answers the bytes exchanged in full (0: the address went unanswered). */
static int card_command(const uint8_t *out, uint8_t *in, int n)
{
    bios_enter_critical_section();
    irq_ack(1u << IRQ_SIO0);
    JOY_MODE = 0x000D; /* 8 data bits, baud factor 1 */
    JOY_BAUD = 0x0088; /* 250 kHz */
    JOY_CTRL = JOY_CTRL_TX_ENABLE | JOY_CTRL_SELECT | JOY_CTRL_ACK_IRQ_ENABLE | JOY_CTRL_ACK_IRQ;
    int done = 0;
    while (done < n && sio_polled_exchange(out[done], &in[done], done != n - 1))
        done++;
    JOY_CTRL = 0;
    bios_exit_critical_section();
    return done;
}

/* The XOR of the sector number's two bytes and the data. */
static uint8_t checksum(uint32_t sector, const uint8_t *data)
{
    uint8_t x = (uint8_t)(sector >> 8) ^ (uint8_t)sector;
    for (int i = 0; i < CARD_SECTOR_BYTES; i++)
        x ^= data[i];
    return x;
}

static int outcome(int done, int n)
{
    if (done == n) return CARD_OK;
    return done == 0 ? CARD_NONE : CARD_FAILED;
}

int card_polled_read(uint32_t sector, uint8_t data[CARD_SECTOR_BYTES])
{
    static uint8_t out[140], in[140];
    memset(out, 0, sizeof out);
    out[0] = CARD_ADDRESS;
    out[1] = CMD_READ;
    out[4] = (uint8_t)(sector >> 8);
    out[5] = (uint8_t)sector;
    const int status = outcome(card_command(out, in, sizeof out), sizeof out);
    if (status != CARD_OK) return status;
    if (in[2] != 0x5A || in[3] != 0x5D || in[6] != 0x5C || in[7] != 0x5D || in[8] != out[4] || in[9] != out[5])
        return CARD_FAILED;
    memcpy(data, in + 10, CARD_SECTOR_BYTES);
    return in[138] == checksum(sector, data) && in[139] == CARD_END_GOOD ? CARD_OK : CARD_FAILED;
}

int card_polled_write(uint32_t sector, const uint8_t data[CARD_SECTOR_BYTES], uint8_t *end)
{
    static uint8_t out[138], in[138];
    memset(out, 0, sizeof out);
    memset(in, 0, sizeof in);
    out[0] = CARD_ADDRESS;
    out[1] = CMD_WRITE;
    out[4] = (uint8_t)(sector >> 8);
    out[5] = (uint8_t)sector;
    memcpy(out + 6, data, CARD_SECTOR_BYTES);
    out[134] = checksum(sector, data);
    const int status = outcome(card_command(out, in, sizeof out), sizeof out);
    *end = in[137];
    if (status != CARD_OK) return status;
    return in[2] == 0x5A && in[3] == 0x5D && *end == CARD_END_GOOD ? CARD_OK : CARD_FAILED;
}
