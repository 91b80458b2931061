// Start-up of a .COM program. DOS enters at PSP:0x100 with CS = DS = ES = SS
// = the PSP and the stack at the top of the segment, where the pattern
// buffer goes; the image carries no .bss and DOS clears no memory.
#include "platform/dos/start.h"

// The linker script places .text.entry first, at 0x100, and defines the
// symbols used here.
asm(R"(
    .pushsection .text.entry, "ax"
    .globl _start
_start:
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    cli
    movw    %ax, %ss
    movl    $__stack_top, %esp          # 1 KB above the program; high word 0
    sti
    cld
    movw    $__bss_start, %di           # zero the uninitialised data
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorb    %al, %al
    rep stosb
    calll   programMain
    movw    $0x4c00, %ax                # not reached: programMain ends the process
    int     $0x21
    .popsection
)");
