/* Guest executables load at 0x80010000, the start of user RAM after the
 * kernel area. The entry is _start in crt0.S, placed first. The stack and the
 * result mailbox sit at the top of the 2 MiB RAM (mailbox.h). */
OUTPUT_ARCH(mips)
ENTRY(_start)
SECTIONS
{
    . = 0x80010000;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* No gp-relative data is generated (-G0); _gp only gives crt0 and the
     * EXE header a conventional value. */
    . = ALIGN(16);
    _gp = . + 0x7FF0;
    .sdata : { *(.sdata .sdata.*) }
    . = ALIGN(4);
    __bss_start = .;
    .bss (NOLOAD) : { *(.sbss .sbss.*) *(.bss .bss.*) *(COMMON) }
    . = ALIGN(4);
    __bss_end = .;
    /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
