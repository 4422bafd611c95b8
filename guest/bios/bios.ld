/* The guest kit's BIOS ROM (kit_bios.h): the reset code at 0xBFC00000, the
 * BEV exception vector at 0xBFC00180, the kernel image at 0xBFC10000 linked
 * for its RAM window at 0x80000500, the shell stub at 0xBFC18000 linked for
 * 0x80030000. */
OUTPUT_ARCH(mips)
ENTRY(kit_reset)
MEMORY
{
    rom    (rx)  : ORIGIN = 0xBFC00000, LENGTH = 512K
    kernel (rwx) : ORIGIN = 0x80000500, LENGTH = 0x7B00
    shell  (rx)  : ORIGIN = 0x80030000, LENGTH = 0x10
}
SECTIONS
{
    .reset 0xBFC00000 : { KEEP(*(.reset)) } > rom
    .bev 0xBFC00180 : { KEEP(*(.bev)) } > rom
    .kernel 0x80000500 : AT(0xBFC10000)
    {
        KEEP(*(.kernel.entry))
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.* .sdata .sdata.*)
        . = ALIGN(4);
    } > kernel
    .kbss (NOLOAD) :
    {
        __kbss_start = .;
        *(.sbss .sbss.* .bss .bss.* COMMON)
        . = ALIGN(4);
        __kbss_end = .;
    } > kernel
    .shell 0x80030000 : AT(0xBFC18000) { KEEP(*(.shell)) } > shell
    /* The last ROM word, so that the image is exactly 512 KiB. */
    .romend 0xBFC7FFFC : { LONG(0) } > rom
    /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
