// The int 21h call. Written in assembly because it must survive DOS
// changing every segment register and the stack.
#include "platform/dos/dos_call.h"

#include <stddef.h>

#include "platform/dos/cpu.h"

static_assert(offsetof(DosRegisters, eax) == 0 && offsetof(DosRegisters, ebx) == 4 &&
                  offsetof(DosRegisters, ecx) == 8 && offsetof(DosRegisters, edx) == 12 &&
                  offsetof(DosRegisters, esi) == 16 && offsetof(DosRegisters, edi) == 20 &&
                  offsetof(DosRegisters, ebp) == 24 && offsetof(DosRegisters, eflags) == 28 &&
                  offsetof(DosRegisters, ds) == 32 && offsetof(DosRegisters, es) == 34,
              "the assembly below uses these offsets");

DosRegisters dosRegisters(uint16_t ax) {
    DosRegisters r = {};
    r.eax = ax;
    r.eflags = flagCarry | flagInterrupt | 0x0002;  // bit 1 always reads 1
    r.ds = r.es = getDs();
    return r;
}

// The caller's stack (ESP, then SS: the operand of lss) and EAX and ES as
// DOS returned them are kept in the code segment, the only one that DOS cannot
// change under us. Not re-entrant; the interrupt handler never calls DOS.
asm(R"(
    .pushsection .bss
    .balign 4
dosCallStack:   .skip 6
    .balign 4
dosCallEax:     .skip 4
dosCallEs:      .skip 2
    .popsection

    .text
    .globl dosCall
dosCall:
    pushal                              # the compiler's callee-saved registers
    movl    %esp, %cs:dosCallStack
    movw    %ss, %cs:dosCallStack+4
    movl    36(%esp), %esi              # the DosRegisters
    pushl   28(%esi)                    # eflags
    pushw   32(%esi)                    # ds
    movl    0(%esi), %eax
    movl    4(%esi), %ebx
    movl    8(%esi), %ecx
    movl    12(%esi), %edx
    movl    20(%esi), %edi
    movl    24(%esi), %ebp
    movw    34(%esi), %es
    movl    16(%esi), %esi
    popw    %ds
    popfl
    int     $0x21
    movl    %eax, %cs:dosCallEax        # mov and lss leave the flags alone
    movw    %es, %cs:dosCallEs
    lssl    %cs:dosCallStack, %esp
    pushfl
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    pushl   %edi
    movl    44(%esp), %edi              # 4 edi + 4 flags + 32 pushal + 4 return
    movl    %cs:dosCallEax, %eax
    movl    %eax, 0(%edi)
    movl    %ebx, 4(%edi)
    movl    %ecx, 8(%edi)
    movl    %edx, 12(%edi)
    movl    %esi, 16(%edi)
    popl    20(%edi)
    movl    %ebp, 24(%edi)
    popl    28(%edi)
    movw    %cs:dosCallEs, %ax
    movw    %ax, 34(%edi)
    popal
    retl
)");
