// A DOS child for the launcher's test under DOSBox. It runs interruptCheck,
// waits while the music plays, counting vertical retraces (the BIOS clock
// stands still while the player holds the timer), then writes "record.bin":
// the command tail (PSP:0x80, length byte and 127 bytes), the first and
// second file control blocks (PSP:0x5C and 0x6C, 16 bytes each), the
// 16-bit result of interruptCheck, the interrupt-8 vector as it found it
// (offset, segment), the BIOS clock ticks that passed during its wait (16
// bits), its memory (the segments of its PSP, of the paragraph after its
// block, PSP:0x02, and of its environment, PSP:0x2C), and the environment
// up to its closing empty string. It exits with code 7.
#include "platform/dos/cpu.h"
#include "platform/dos/dos_call.h"
#include "platform/dos/start.h"

constexpr uint16_t displayStatusPort = 0x3DA;
constexpr uint8_t verticalRetrace = 0x08;
constexpr int waitRetraces = 4 * 70;  // about four seconds at 70 Hz
// Without a colour adapter the status port reads a constant: a wait then
// ends after this many polls, some 24 ms under DOSBox at 20,000 cycles per
// millisecond, more than a refresh of a colour display.
constexpr uint32_t pollLimit = 20000;
constexpr uint16_t biosTicksOffset = 0x046C;  // segment 0: the BIOS clock's tick count
constexpr uint8_t exitCode = 7;
constexpr uint16_t pspMemoryTop = 0x02;
constexpr uint16_t pspEnvironment = 0x2C;
// About half a second on DOSBox's 20,000 cycles per millisecond: some 400
// interrupts of the player's timer.
constexpr uint32_t interruptCheckLoops = 5000000;

static uint16_t file;

// Spins with interrupts enabled while every register holds a known value,
// then reports in one bit each what an interrupt handler changed: EAX, EBX,
// ECX, EDX, ESI, EDI, EBP (bits 0..6), DS, ES, FS, GS (7..10), the 506
// bytes below the stack beyond the three words the CPU itself pushes (11),
// the direction flag (12). 0: the interrupted program found its state as
// it left it.
extern "C" [[gnu::regparm(0)]] uint16_t interruptCheck(uint32_t loops);
asm(R"(
    .pushsection .bss
    .balign 4
checkLoops:     .skip 4
checkResult:    .skip 2
    .popsection

    .macro checkRegister register, value, bit
    cmp     $\value, \register
    je      1f
    orw     $\bit, %cs:checkResult
1:
    .endm
    .macro checkSegment register, value, bit
    movw    \register, %ax
    checkRegister %ax, \value, \bit
    .endm

    .text
    .globl interruptCheck
interruptCheck:
    pushal
    pushw   %ds
    pushw   %es
    pushw   %fs
    pushw   %gs
    movl    44(%esp), %eax              # 8 segments + 32 pushal + 4 return
    movl    %eax, %cs:checkLoops
    movw    $0, %cs:checkResult
    movw    %ss, %ax                    # fill the 512 bytes below the stack
    movw    %ax, %es
    movw    %sp, %di
    subw    $512, %di
    movw    $512, %cx
    movb    $0xA5, %al
    cld
    rep stosb
    movw    $0x1234, %ax
    movw    %ax, %ds
    movw    $0x2345, %ax
    movw    %ax, %es
    movw    $0x3456, %ax
    movw    %ax, %fs
    movw    $0x4567, %ax
    movw    %ax, %gs
    movl    $0x11111111, %eax
    movl    $0x22222222, %ebx
    movl    $0x33333333, %ecx
    movl    $0x44444444, %edx
    movl    $0x55555555, %esi
    movl    $0x66666666, %edi
    movl    $0x77777777, %ebp
    std
    sti
1:  decl    %cs:checkLoops
    jnz     1b
    pushfw
    cld
    checkRegister %eax, 0x11111111, 0x0001
    checkRegister %ebx, 0x22222222, 0x0002
    checkRegister %ecx, 0x33333333, 0x0004
    checkRegister %edx, 0x44444444, 0x0008
    checkRegister %esi, 0x55555555, 0x0010
    checkRegister %edi, 0x66666666, 0x0020
    checkRegister %ebp, 0x77777777, 0x0040
    checkSegment  %ds, 0x1234, 0x0080
    checkSegment  %es, 0x2345, 0x0100
    checkSegment  %fs, 0x3456, 0x0200
    checkSegment  %gs, 0x4567, 0x0400
    popw    %ax                         # the flags from after the loop
    testw   $0x0400, %ax
    jnz     1f
    orw     $0x1000, %cs:checkResult
1:  movw    %ss, %ax                    # below the three words of an interrupt
    movw    %ax, %es
    movw    %sp, %di
    subw    $512, %di
    movw    $506, %cx
    movb    $0xA5, %al
    repe scasb
    je      1f
    orw     $0x0800, %cs:checkResult
1:  popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popal
    movzwl  %cs:checkResult, %eax
    retl
)");

static void writeFar(uint16_t segment, uint16_t offset, uint16_t count) {
    DosRegisters r = dosRegisters(0x4000);
    r.ebx = file;
    r.ecx = count;
    r.ds = segment;
    r.edx = offset;
    dosCall(&r);
}

static uint16_t environmentLength(uint16_t segment) {
    uint16_t n = 0;
    setFs(segment);
    while (n < 0x7FFF && (fsRead8(n) != 0 || fsRead8(uint16_t(n + 1)) != 0)) ++n;
    return uint16_t(n + 2);
}

static void waitForRetraceStart() {
    uint32_t polls = pollLimit;
    while ((inb(displayStatusPort) & verticalRetrace) && --polls != 0) {
    }
    polls = pollLimit;
    while (!(inb(displayStatusPort) & verticalRetrace) && --polls != 0) {
    }
}

static uint16_t biosTicks() {
    setFs(0);
    return fsRead16(biosTicksOffset);
}

template <typename T>
static void writeNear(const T& value) {
    writeFar(getDs(), uint16_t(reinterpret_cast<uintptr_t>(&value)), sizeof value);
}

extern "C" void programMain() {
    uint16_t psp = getCs();
    static uint16_t check;
    check = interruptCheck(interruptCheckLoops);
    DosRegisters vector = dosRegisters(0x3508);
    dosCall(&vector);
    static uint16_t timerVector[2];
    timerVector[0] = uint16_t(vector.ebx);
    timerVector[1] = vector.es;
    static uint16_t ticks;
    ticks = biosTicks();
    for (int i = 0; i < waitRetraces; ++i) waitForRetraceStart();
    ticks = uint16_t(biosTicks() - ticks);

    DosRegisters r = dosRegisters(0x3C00);  // create, normal attributes
    r.edx = uint16_t(reinterpret_cast<uintptr_t>("record.bin"));
    dosCall(&r);
    if (!dosFailed(r)) {
        file = uint16_t(r.eax);
        writeFar(psp, 0x80, 128);
        writeFar(psp, 0x5C, 16);
        writeFar(psp, 0x6C, 16);
        writeNear(check);
        writeNear(timerVector);
        writeNear(ticks);
        setFs(psp);
        static uint16_t memory[3];
        memory[0] = psp;
        memory[1] = fsRead16(pspMemoryTop);
        memory[2] = fsRead16(pspEnvironment);
        writeNear(memory);
        uint16_t environment = memory[2];
        writeFar(environment, 0, environmentLength(environment));
        DosRegisters close = dosRegisters(0x3E00);
        close.ebx = file;
        dosCall(&close);
    }
    DosRegisters end = dosRegisters(0x4C00 | exitCode);
    dosCall(&end);
}
