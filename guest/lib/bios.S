# BIOS call stubs (bios.h). Each table call loads the table address into t2
# and jumps there with the function number in t1, set in the delay slot; the
# BIOS returns to ra with the result in v0.
    .set noreorder

#define BIOS_CALL(name, table, number) \
    .section .text.name, "ax";            \
    .globl name;                          \
    .type name, @function;                \
name:                                     \
    li      $t2, table;                   \
    jr      $t2;                          \
    li      $t1, number;                  \
    .size name, . - name

#define BIOS_SYSCALL(name, code)          \
    .section .text.name, "ax";            \
    .globl name;                          \
    .type name, @function;                \
name:                                     \
    li      $a0, code;                    \
    syscall;                              \
    jr      $ra;                          \
    nop;                                  \
    .size name, . - name

BIOS_SYSCALL(bios_enter_critical_section, 1)
BIOS_SYSCALL(bios_exit_critical_section, 2)

BIOS_CALL(bios_putchar, 0xA0, 0x3C)
BIOS_CALL(bios_flush_cache, 0xA0, 0x44)

BIOS_CALL(bios_set_rcnt, 0xB0, 0x02)
BIOS_CALL(bios_get_rcnt, 0xB0, 0x03)
BIOS_CALL(bios_start_rcnt, 0xB0, 0x04)
BIOS_CALL(bios_stop_rcnt, 0xB0, 0x05)
BIOS_CALL(bios_reset_rcnt, 0xB0, 0x06)
BIOS_CALL(bios_deliver_event, 0xB0, 0x07)
BIOS_CALL(bios_open_event, 0xB0, 0x08)
BIOS_CALL(bios_close_event, 0xB0, 0x09)
BIOS_CALL(bios_wait_event, 0xB0, 0x0A)
BIOS_CALL(bios_test_event, 0xB0, 0x0B)
BIOS_CALL(bios_enable_event, 0xB0, 0x0C)
BIOS_CALL(bios_disable_event, 0xB0, 0x0D)
BIOS_CALL(bios_open_thread, 0xB0, 0x0E)
BIOS_CALL(bios_close_thread, 0xB0, 0x0F)
BIOS_CALL(bios_change_thread, 0xB0, 0x10)
BIOS_CALL(bios_return_from_exception, 0xB0, 0x17)
BIOS_CALL(bios_std_out_putchar, 0xB0, 0x3D)
