// The program's first instructions, in 8086 code: everything after them
// uses the 386's 32-bit registers. On an earlier processor the launcher
// does without the music: it keeps its 64 KB, runs "main.pcx" with its own
// command line and exits with code 0, touching neither the card nor the
// timer. On a 386 or later it goes on into the start-up code, which the
// linker script places right behind.
//
// The processor is told by the FLAGS register: on the 8086, 8088 and 80186
// bits 12 to 15 always read 1; on the 80286 in real mode they always read
// 0; a 386 lets a program set the I/O privilege level and nested-task bits
// (12 to 14) and clear them again.
#include "launcher/launcher.h"

// The constants the assembly below needs, as symbols.
[[gnu::used]] static void cpuGuardSymbols() {
    asm(".set guardBlockParagraphs, %c0\n\t"
        ".set guardCommandTail, %c1\n\t"
        ".set guardFirstFcb, %c2\n\t"
        ".set guardSecondFcb, %c3\n\t"
        ".set guardChildName, %c4"
        :
        : "i"(launcherBlockParagraphs), "i"(pspCommandTail), "i"(pspFirstFcb),
          "i"(pspSecondFcb), "i"(childProgramName));
}

// Only instructions of the 8086, and only short jumps, up to the 386's
// branch: an earlier processor must be able to decode every instruction it
// meets. DOS enters a .COM program with CS = DS = ES = SS = its PSP.
asm(R"(
    .pushsection .bss
guardSavedSp:   .skip 2
    .popsection

    .pushsection .text.guard, "ax"
cpuGuard:
    pushfw
    popw    %dx                         # FLAGS as DOS left them
    movw    %dx, %ax
    andw    $0x0FFF, %ax                # try to clear bits 12 to 15
    pushw   %ax
    popfw
    pushfw
    popw    %ax
    andw    $0xF000, %ax
    cmpw    $0xF000, %ax
    je      guardBefore386              # they stay set: 8086, 8088, 80186
    movw    %dx, %ax
    orw     $0x7000, %ax                # try to set bits 12 to 14
    pushw   %ax
    popfw
    pushfw
    popw    %ax
    pushw   %dx
    popfw
    testw   $0x7000, %ax
    jz      guardBefore386              # they stay clear: 80286
    jmp     guardDone

guardBefore386:
    pushw   %dx
    popfw
    movw    %cs, %ax
    movw    %ax, %es
    movw    $guardBlockParagraphs, %bx
    movb    $0x4A, %ah                  # resize the block to 64 KB
    int     $0x21

    movw    %cs, %ax                    # the load-and-execute parameter
    movw    $guardSecondFcb, %bx        # block, built on the stack from its
    pushw   %ax                         # last word down: the three far
    pushw   %bx                         # pointers into the PSP, then the
    movw    $guardFirstFcb, %bx         # environment segment 0 (a copy of
    pushw   %ax                         # the launcher's)
    pushw   %bx
    movw    $guardCommandTail, %bx
    pushw   %ax
    pushw   %bx
    xorw    %bx, %bx
    pushw   %bx
    movw    %sp, %bx                    # ES:BX, with ES = SS = CS
    movw    %sp, %cs:guardSavedSp
    movw    $guardChildName, %dx        # DS:DX
    movw    $0x4B00, %ax
    int     $0x21
    cli                                 # DOS may have changed every segment
    movw    %cs, %ax                    # register and the stack
    movw    %ax, %ss
    movw    %cs:guardSavedSp, %sp
    sti
    movw    %ax, %ds
    movw    $0x4C00, %ax                # exit code 0
    int     $0x21
guardHalt:
    jmp     guardHalt

guardDone:
    .popsection
)");
