/* A function whose result depends only on its arguments and a table in RAM,
 * for the data-shard tests: table_lookup reads keys (bytes) and table
 * entries (halfwords and a word), writes a result buffer (words and bytes)
 * and returns a checksum, with a multiply left in HI/LO and a helper call
 * that puts a stack frame below sp. main calls it once and prints the sum.
 * Mailbox: result[0] = the sum. */
#include <stdint.h>

#include "mailbox.h"
#include "tty.h"

uint8_t table_keys[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
uint16_t table_values[16] = {0x0101, 0x0202, 0x0404, 0x0808, 0x1010, 0x2020, 0x4040, 0x8080,
                             0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888};
uint32_t table_salt = 0x5A5A1234u;
uint32_t table_out[16];
uint8_t table_out_low[16];

/* Kept a call of its own so that table_lookup saves ra and its registers. */
__attribute__((noinline)) uint32_t table_mix(uint32_t value, uint32_t key) {
    return (value ^ (table_salt >> (key & 7))) + key;
}

__attribute__((noinline)) uint32_t table_lookup(uint32_t first, uint32_t count, uint32_t scale, uint32_t bias) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t key = table_keys[(first + i) & 15];
        const uint32_t value = table_mix(table_values[key] * scale + bias, key);
        table_out[i & 15] = value;
        table_out_low[i & 15] = (uint8_t)value;
        sum += value;
    }
    return sum;
}

int main(void)
{
    const uint32_t sum = table_lookup(2, 12, 3, 7);
    mailbox_set_result(0, sum);
    tty_printf("table_lookup %x\n", sum);
    return 0;
}
