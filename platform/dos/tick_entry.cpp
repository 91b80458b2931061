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
// the compiled code may change saved there (it never touches GS), the
// program's segments and a clear direction flag.
#include "platform/dos/cpu.h"
#include "platform/platform.h"
#include "player/player_data.h"
#include "sequencer/sequencer.h"

// The PlayerData byte that the entry reads and the handler it calls, as
// symbols for the assembly.
[[gnu::used]] static void tickEntrySymbols() {
    asm(".set tickSubTick, %c0" : : "i"(&playerData.subTick));
    asm(".set tickBody, %c0" : : "i"(tickHandler));
}

// SS:ESP of the entry's own stack, the operand of the lss that switches to
// it: the top of the stack, and the program's segment, which is known only
// when the program runs.
struct StackPointer {
    uint32_t offset;
    uint16_t segment;
};

extern "C" void dosTickEntry();
extern "C" StackPointer tickStack;

FarAddress tickEntryAddress() {
    tickStack.segment = getCs();
    return {uint16_t(reinterpret_cast<uintptr_t>(dosTickEntry)), getCs()};
}

asm(R"(
    .pushsection .bss
    .balign 4
tickStackBottom:    .skip 1024
tickStackTop:
tickSavedStack:     .skip 6                 # ESP, then SS: the operand of lss
    .balign 2
tickSavedAx:        .skip 2
    .popsection

    .pushsection .data
    .balign 4
    .globl tickStack
tickStack:          .long tickStackTop
                    .word 0
    .popsection

    .text
    .globl dosTickEntry
dosTickEntry:
    cmpb    $1, %cs:tickSubTick
    jbe     tickWork
    decb    %cs:tickSubTick
    movw    %ax, %cs:tickSavedAx
    movb    $0x20, %al                      # end of interrupt
    outb    %al, $0x20
    movw    %cs:tickSavedAx, %ax
    iretw

tickWork:
    movl    %esp, %cs:tickSavedStack
    movw    %ss, %cs:tickSavedStack+4
    lssl    %cs:tickStack, %esp
    pushal
    pushw   %ds
    pushw   %es
    pushw   %fs
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    cld
    calll   tickBody
    popw    %fs
    popw    %es
    popw    %ds
    popal
    lssl    %cs:tickSavedStack, %esp
    iretw
)");
