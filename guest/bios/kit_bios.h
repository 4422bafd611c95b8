/* The layout of the guest kit's BIOS: where the ROM keeps its parts, where
 * the kernel lives in RAM, and the kernel variables that the runtime's
 * thread and event code reads (the console's own BIOS keeps them at the same
 * addresses). Shared by the assembly and the C of the BIOS. */
#ifndef KIT_BIOS_H
#define KIT_BIOS_H

/* ROM (KSEG1). The reset code copies the kernel image into its RAM window;
 * the shell stub runs at 0x80030000, the console's shell entry. */
#define KIT_ROM_BASE          0xBFC00000
#define KIT_ROM_KERNEL        0xBFC10000  /* kernel image, copied to KIT_KERNEL_LO */
#define KIT_ROM_SHELL         0xBFC18000  /* shell stub, copied to KIT_SHELL_ENTRY */
#define KIT_ROM_SIZE          0x80000     /* 512 KiB */

/* RAM (KSEG0). */
#define KIT_KERNEL_LO         0x80000500  /* the RAM kernel window [LO, HI) */
#define KIT_KERNEL_HI         0x80008000
#define KIT_KERNEL_BYTES      0x7B00      /* KIT_KERNEL_HI - KIT_KERNEL_LO */
#define KIT_KERNEL_INIT       0x80000500  /* fixed entries at the window's start */
#define KIT_KERNEL_SHELL      0x80000508
#define KIT_SHELL_ENTRY       0x80030000
#define KIT_SHELL_BYTES       0x10

/* Kernel variables (words). */
#define KIT_VAR_PCB           0x80000108  /* address of the process control block */
#define KIT_VAR_TCB_BASE      0x80000110  /* base of the thread control blocks */
#define KIT_VAR_TCB_BYTES     0x80000114  /* their size in bytes */
#define KIT_VAR_ECB_BASE      0x80000120  /* base of the event control blocks */
#define KIT_VAR_ECB_BYTES     0x80000124  /* their size in bytes */

/* Kernel data above the window and below user RAM (0x80010000). */
#define KIT_PCB               0x80008000  /* word 0: the current thread's TCB */
#define KIT_TCBS              0x80008010
#define KIT_TCB_COUNT         8
#define KIT_TCB_BYTES         192
#define KIT_ECBS              0x80008800
#define KIT_ECB_COUNT         32
#define KIT_ECB_BYTES         28
#define KIT_EXC_SAVE          0x80009000  /* registers of the interrupted code */
#define KIT_CD_SECTOR         0x8000A000  /* the disc boot's sector buffer (2,048 bytes) */
#define KIT_KERNEL_STACK_TOP  0x8000E000  /* the stack of start-up and the shell */
#define KIT_EXC_STACK_TOP     0x8000FFF0  /* the exception handler's stack */

/* Exception save area: r0..r31 at 4 * n, then these. */
#define KIT_SAVE_HI           128
#define KIT_SAVE_LO           132
#define KIT_SAVE_RESUME       136

#endif
