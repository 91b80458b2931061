// The interrupt-8 entry. The timer interrupts whatever runs: the launcher,
// DOS or the child, on any stack and with any segments. The entry keeps the
// interrupted stack to the three words the CPU pushed and leaves every
// register as it found it. Interrupts stay disabled throughout, so the entry
// is never re-entered; the end of interrupt is the handler's.
//
// Thirteen interrupts of sixteen only count subTick down (it stands above
// rowReadSubTick before them, and tickHandler would do nothing else, but
// where the voice pass of a row's first tick goes on in pieces, which the
// entry hands to the pass itself), and the one that finds rowReadSubTick
// too where no row is due (tickCounter is not 1): the
// entry does that itself, with AX kept in the code segment, by the
// constants tickHandler counts with (sequencer/sequencer.h). Every other interrupt runs
// tickHandler on a stack of its own inside the program, with every register
// the compiled code may change saved there (it never touches GS), the
// program's segments and a clear direction flag.
#include "platform/dos/cpu.h"
#include "platform/dos/voice_pass.h"
#include "platform/platform.h"
#include "player/player_data.h"
#include "sequencer/sequencer.h"

// The PlayerData byte that the entry reads, the handler it calls and the
// quiet interrupt's constants, as symbols for the assembly.
static_assert(picCommandPort <= 0xFF, "outb takes the port as an 8-bit immediate");
[[gnu::used]] static void tickEntrySymbols() {
    asm(".set tickSubTick, %c0" : : "i"(&playerData.subTick));
    asm(".set tickBody, %c0" : : "i"(tickHandler));
    asm(".set tickRowReadSubTick, %c0" : : "i"(rowReadSubTick));
    asm(".set tickTickCounter, %c0" : : "i"(&playerData.tickCounter));
    asm(".set tickPicCommandPort, %c0" : : "i"(picCommandPort));
    asm(".set tickEndOfInterrupt, %c0" : : "i"(endOfInterrupt));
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
    cmpb    $tickRowReadSubTick, %cs:tickSubTick
    jb      tickWork
    je      tickRowDue
    cmpb    $0, %cs:dosVoicePassLeft
    jne     tickPiece
tickQuiet:
    decb    %cs:tickSubTick                 # a quiet interrupt
    movw    %ax, %cs:tickSavedAx
    movb    $tickEndOfInterrupt, %al
    outb    %al, $tickPicCommandPort
    movw    %cs:tickSavedAx, %ax
    iretw

# The row is read here where one is due (no pass is left in pieces so late).
tickRowDue:
    cmpb    $1, %cs:tickTickCounter
    je      tickWork
    jmp     tickQuiet

# The next piece of a voice pass, which is all that tickHandler would do
# but count down and end the interrupt: on the entry's stack with the
# program's DS, ES and FS untouched (the pass reads through DS alone).
tickPiece:
    movl    %esp, %cs:tickSavedStack
    movw    %ss, %cs:tickSavedStack+4
    lssl    %cs:tickStack, %esp
    pushal
    pushw   %ds
    movw    %cs, %ax
    movw    %ax, %ds
    cld
    decb    tickSubTick
    calll   dosVoicePassNextPiece
    movb    $tickEndOfInterrupt, %al
    outb    %al, $tickPicCommandPort
    popw    %ds
    popal
    lssl    %cs:tickSavedStack, %esp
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
