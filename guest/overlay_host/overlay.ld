/* The overlay host's images: raw code linked at 0x80100000 (OVL_BASE),
 * the entry table first, everything the image holds in the binary (no
 * section left to be cleared at load). */
OUTPUT_ARCH(mips)
ENTRY(_ovl_start)
SECTIONS
{
    . = 0x80100000;
    _ovl_start = .;
    .table : { KEEP(*(.ovl_table)) }
    .text : { *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) *(.sdata .sdata.*) *(.sbss .sbss.*) *(.bss .bss.*) *(COMMON) }
    /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) *(.MIPS.options) }
}
