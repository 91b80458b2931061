// The interrupt-8 entry. The timer interrupts whatever runs: the launcher,
// DOS or the child, on any stack and with any segments. The entry keeps the
// interrupted stack to the three words the CPU pushed and leaves every
// register as it found it. Interrupts stay disabled throughout, so the entry
// is never re-entered; the end of interrupt is the handler's.
//
// Fourteen interrupts of sixteen only count subTick down (it stands above 1
// before them, and tickHandler would do nothing else): the entry does that
// itself, with AX kept in the code segment. Every other interrupt runs
// tickHandler on a stack of its own inside the program, with every register
// the compiled code may change saved there, the program's segments and a
// clear direction flag.
#include "player/player_data.h"
#include "sequencer/sequencer.h"

extern "C" void dosTickBody() { tickHandler(); }

// The PlayerData byte that the entry reads, as a symbol for the assembly.
[[gnu::used]] static void tickEntrySymbols() {
    asm(".set tickSubTick, %c0" : : "i"(&playerData.subTick));
}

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
    cmpb    $1, %cs:tickSubTick
    jbe     tickWork
    decb    %cs:tickSubTick
    movw    %ax, %cs:tickSavedEax
    movb    $0x20, %al                      # end of interrupt
    outb    %al, $0x20
    movw    %cs:tickSavedEax, %ax
    iretw

tickWork:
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
