/* A CPU-bound mix of the kinds of work a game's code does, for the CPU
 * speed benchmark (bench/cpu_speed) and the differential tests: per round
 *   - an array of 4,096 words filled from a multiplicative generator
 *     (MULTU) and sorted by a recursive quicksort (calls and returns
 *     through jal/jr, a stack frame per level);
 *   - a sieve of Eratosthenes over 64 KiB of bytes (byte stores and loads);
 *   - a table-driven CRC-32 of the sieve (byte loads, table word loads);
 *   - four products of 16x16 matrices of halfwords (halfword loads, MULT
 *     and MFLO, word stores) and a DIV and a DIVU of every product term;
 * the working set (about 90 KiB in .bss) is far larger than the scratchpad.
 * Each round prints "round N: XXXXXXXX" (its checksum) through the BIOS
 * putchar; the last line is "cpu_mix: done XXXXXXXX", the checksum of all
 * rounds. Interrupts stay masked throughout, so every way of running it
 * ends at the same cycle.
 * Mailbox: result[0] = the final checksum, result[1] = primes below 65,536
 * in the last round (6,542), result[2] = rounds. */
#include <stdint.h>

#include "mailbox.h"
#include "tty.h"

#define ROUNDS 32
#define SORT_WORDS 4096
#define SIEVE_BYTES 65536
#define N 16

static uint32_t crc_table[256];
static int32_t sort_buf[SORT_WORDS];
static uint8_t sieve[SIEVE_BYTES];
static int16_t mat_a[N][N], mat_b[N][N];
static int32_t mat_c[N][N];
static uint32_t rng_state;

static uint32_t rng(void)
{
    rng_state = rng_state * 1103515245u + 12345u;
    return rng_state;
}

static void crc_init(void)
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[i] = c;
    }
}

static uint32_t crc32(const uint8_t *p, uint32_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    while (n--) c = crc_table[(c ^ *p++) & 0xFFu] ^ (c >> 8);
    return ~c;
}

/* noipa: a real call per level, not a loop the compiler made of it. */
__attribute__((noipa)) static void quicksort(int32_t *a, int lo, int hi)
{
    while (lo < hi) {
        const int32_t pivot = a[lo + ((hi - lo) >> 1)];
        int i = lo, j = hi;
        while (i <= j) {
            while (a[i] < pivot) i++;
            while (a[j] > pivot) j--;
            if (i <= j) {
                const int32_t t = a[i];
                a[i] = a[j];
                a[j] = t;
                i++;
                j--;
            }
        }
        /* Recurse into the smaller side, loop on the larger. */
        if (j - lo < hi - i) {
            quicksort(a, lo, j);
            lo = i;
        } else {
            quicksort(a, i, hi);
            hi = j;
        }
    }
}

static uint32_t sort_round(void)
{
    for (int i = 0; i < SORT_WORDS; i++) sort_buf[i] = (int32_t)rng();
    quicksort(sort_buf, 0, SORT_WORDS - 1);
    uint32_t sum = 0;
    for (int i = 0; i < SORT_WORDS; i++) {
        if (i && sort_buf[i - 1] > sort_buf[i]) psx_fail(2);
        sum = sum * 31u + (uint32_t)sort_buf[i];
    }
    return sum;
}

static uint32_t sieve_round(void)
{
    for (uint32_t i = 0; i < SIEVE_BYTES; i++) sieve[i] = 1;
    sieve[0] = sieve[1] = 0;
    for (uint32_t i = 2; i * i < SIEVE_BYTES; i++) {
        if (!sieve[i]) continue;
        for (uint32_t k = i * i; k < SIEVE_BYTES; k += i) sieve[k] = 0;
    }
    uint32_t primes = 0;
    for (uint32_t i = 0; i < SIEVE_BYTES; i++) primes += sieve[i];
    return primes;
}

static uint32_t matrix_round(uint32_t seed)
{
    for (int i = 0; i < N; i++) {
        for (int j = 0; j < N; j++) {
            mat_a[i][j] = (int16_t)((rng() >> 16) & 0x1FF) - 256;
            mat_b[i][j] = (int16_t)((rng() >> 16) & 0x1FF) - 256;
        }
    }
    uint32_t sum = seed;
    for (int pass = 0; pass < 4; pass++) {
        for (int i = 0; i < N; i++) {
            for (int j = 0; j < N; j++) {
                int32_t acc = 0;
                for (int k = 0; k < N; k++) acc += (int32_t)mat_a[i][k] * (int32_t)mat_b[k][j];
                mat_c[i][j] = acc;
            }
        }
        for (int i = 0; i < N; i++) {
            for (int j = 0; j < N; j++) {
                const int32_t c = mat_c[i][j];
                const int32_t q = c / (i + 2 * j + 3);
                const uint32_t u = (uint32_t)c % (uint32_t)(j + 7);
                sum = sum * 33u + (uint32_t)q + u;
                /* The next pass multiplies a matrix made of this one. */
                mat_a[i][j] = (int16_t)(q & 0x3FF) - 512;
            }
        }
    }
    return sum;
}

int main(void)
{
    crc_init();
    rng_state = 0x2545F491u;
    tty_printf("cpu_mix: %d rounds\n", ROUNDS);
    uint32_t total = 0, primes = 0;
    for (int round = 1; round <= ROUNDS; round++) {
        uint32_t sum = sort_round();
        primes = sieve_round();
        sum ^= primes;
        sum = sum * 17u + crc32(sieve, SIEVE_BYTES);
        sum = matrix_round(sum);
        tty_printf("round %d: %08x\n", round, sum);
        total = (total << 5 | total >> 27) ^ sum;
    }
    tty_printf("cpu_mix: done %08x\n", total);
    mailbox_set_result(0, total);
    mailbox_set_result(1, primes);
    mailbox_set_result(2, ROUNDS);
    return primes == 6542 ? 0 : 1;
}
