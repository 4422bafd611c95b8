/* Overlay image A (OVLA.BIN), linked at OVL_BASE (overlay.ld): its entry
 * table, four leaf functions, one that calls back into the main
 * executable, and a function that rewrites another's code.
 *
 * A_VARIANT is two hand-written instructions, `jr ra` and `addiu v0, a0,
 * IMM` in its delay slot, on a 16-byte line of its own; A_PATCH stores a
 * new IMM into that second word. Built for the host (the overlay host's
 * check), A_VARIANT and A_PATCH are a model of the same: x + IMM, IMM 3
 * until patched, ovl_a_model_reset puts 3 back (as loading A again does). */
#include "overlay_host.h"

uint32_t a_mix(uint32_t a, uint32_t b)
{
    uint32_t x = a * 0x9E3779B1u + (b ^ (b >> 13));
    x ^= x << 7;
    x += (a | 1u) * (b & 0xFFFFu);
    return x ^ (x >> 16);
}

uint32_t a_sum(const uint32_t *p, uint32_t n)
{
    uint32_t s = 0;
    for (uint32_t i = 0; i < n; i++)
        s = ((s << 5) | (s >> 27)) + p[i];
    return s;
}

void a_fill(uint32_t *p, uint32_t n, uint32_t seed)
{
    for (uint32_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        p[i] = seed ^ (i << 24);
    }
}

uint32_t a_call_back(OvlCallback cb, uint32_t x)
{
    return cb(x) + cb(x ^ 0x55u) * 3u;
}

uint32_t a_dispatch(uint32_t n, uint32_t seed)
{
    uint32_t acc = seed;
    for (uint32_t i = 0; i < n; i++) {
        switch ((seed + i * 5u) & 15u) {
        case 0: acc += 0x1234u; break;
        case 1: acc ^= acc << 3; break;
        case 2: acc = acc * 5u + i; break;
        case 3: acc -= i * 9u; break;
        case 4: acc = (acc >> 2) | (acc << 30); break;
        case 5: acc ^= 0xA5A5A5A5u; break;
        case 6: acc += acc >> 5; break;
        case 7: acc = ~acc + i; break;
        case 8: acc ^= seed * 3u; break;
        case 9: acc += 77u; break;
        case 10: acc = acc * 3u - 1u; break;
        case 11: acc ^= acc >> 11; break;
        case 12: acc -= 0x1111u; break;
        case 13: acc = (acc << 4) - acc; break;
        case 14: acc ^= i << 8; break;
        default: acc += i ^ seed; break;
        }
    }
    return acc;
}

#ifdef __mips__

uint32_t a_variant(uint32_t x);
extern uint32_t a_variant_words[2]; /* a_variant's two instructions, as words */
__asm__(".section .text.a_variant,\"ax\",@progbits\n"
        ".balign 16\n"
        ".globl a_variant\n"
        ".globl a_variant_words\n"
        ".type a_variant, @function\n"
        ".set push\n"
        ".set noreorder\n"
        "a_variant:\n"
        "a_variant_words:\n"
        "    jr $ra\n"
        "    addiu $2, $4, 3\n"
        ".set pop\n"
        ".size a_variant, . - a_variant\n"
        ".previous\n");

uint32_t a_patch(uint32_t imm)
{
    volatile uint32_t *code = a_variant_words;
    const uint32_t old = code[1];
    code[1] = (old & 0xFFFF0000u) | (imm & 0x7FFFu);
    return old & 0xFFFFu;
}

__attribute__((section(".ovl_table"), used)) const uint32_t ovl_a_table[1 + A_COUNT] = {
    A_COUNT,
    (uint32_t)(uintptr_t)a_mix,
    (uint32_t)(uintptr_t)a_sum,
    (uint32_t)(uintptr_t)a_fill,
    (uint32_t)(uintptr_t)a_call_back,
    (uint32_t)(uintptr_t)a_dispatch,
    (uint32_t)(uintptr_t)a_patch,
    (uint32_t)(uintptr_t)a_variant,
};

#else

static uint32_t s_variant_imm = 3;

uint32_t a_variant(uint32_t x) { return x + s_variant_imm; }

uint32_t a_patch(uint32_t imm)
{
    const uint32_t old = s_variant_imm;
    s_variant_imm = imm & 0x7FFFu;
    return old;
}

void ovl_a_model_reset(void) { s_variant_imm = 3; }

#endif
