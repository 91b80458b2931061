// The interrupt-8 entry. The timer interrupts whatever runs: the launcher,
// DOS or the child, on any stack and with any segments. The entry keeps the
// interrupted stack to the three words the CPU pushed, saves every register
// the compiled code may change on a stack of its own inside the program,
// gives the handler the program's segments and a clear direction flag, and
// leaves every register as it found it. Interrupts stay disabled throughout,
// so the entry is never re-entered; the end of interrupt is the handler's.
#include "sequencer/sequencer.h"

extern "C" void dosTickBody() { tickHandler(); }

asm(R"(
    .pushsection .bss
    .balign 4
tickStackBottom:    .skip 1024
tickStackTop:
tickSavedStack:     .skip 6                 # ESP, then SS: the operand of lss
    .balign 4
tickSavedEax:       .skip 4
    .popsection

    .text
    .globl dosTickEntry
dosTickEntry:
    movl    %eax, %cs:tickSavedEax
    movl    %esp, %cs:tickSavedStack
    movw    %ss, %cs:tickSavedStack+4
    movw    %cs, %ax
    movw    %ax, %ss                        # the CPU holds interrupts off for
    movl    $tickStackTop, %esp             # the instruction after mov ss
    movl    %cs:tickSavedEax, %eax
    pushal
    pushw   %ds
    pushw   %es
    pushw   %fs
    pushw   %gs
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    cld
    calll   dosTickBody
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popal
    lssl    %cs:tickSavedStack, %esp
    iretw
)");
