// The command pass (sequencer/commands.cpp) written by hand for the 386
// (see command_pass.h). The commands that act on the song itself (speed
// and tempo, position jump, pattern break) stay compiled: they are rare and
// call much of the sequencer; the rest follow their routines in
// commands.cpp access for access, which bench/dos/port_stream_test.cpp
// holds through the state each interrupt leaves.
//
// A fact of the system the compiled pass tests and this one need not: a
// channel that is not played never has a command (the row reader passes
// over its entries); so the pass starts at the highest group of eight
// with a played channel (worked out in voice_pass.cpp).
#include "platform/dos/command_pass.h"

#include <stddef.h>

#include "player/player_data.h"
#include "sequencer/command_list.h"
#include "sequencer/divide48.h"
#include "sequencer/sequencer.h"

// The routine table below lists the commands by number, as the format
// numbers them; these are the ones the pass acts on.
static_assert(commandRoutineCount == 16);
// Command n goes through entry n of a table: the pass takes one from the number and calls through
// 4(%esi,%eax,4), which is the table's address plus 4 * n. For command 4, AL is 3 and the address
// is the table + 16, cpVolumeSlide on an ordinary tick. The .long entries are placed by hand, so a
// renumbered command would reach another command's routine; this stops the build instead. A new
// number here needs its entry moved in both cpFirstTickTable and cpRoutineTable.
static_assert(commandSpeed == 1 && commandPositionJump == 2 && commandPatternBreak == 3 &&
              commandVolumeSlide == 4 && commandPortamentoDown == 5 && commandPortamentoUp == 6 &&
              commandVibrato == 8 && commandArpeggio == 10 && commandSampleOffset == 15);
// The check above fixes the numbers of the known commands; this one fixes the set. The lambda runs
// while compiling, so it adds nothing to the program, and it needs commandActedOn to be usable in
// a constant expression. If commandActedOn takes in a further command, the build stops until that
// command is listed here, which is the moment to give it a routine in the tables.
static_assert([] {
    // The loop begins at 0, so "no command" must also be one that commandActedOn turns down. The
    // pass agrees: decb makes 0 into 255, and the unsigned compare with 15 passes over it. The
    // same compare turns away 16 and up (16 becomes 15), so numbers past the table never index it
    // and need no test here.
    for (uint8_t command = 0; command < commandRoutineCount; ++command) {
        // These nine are the commands whose entry in cpRoutineTable is something other than
        // cpNothing. The list is a second copy kept by hand, as the compiler cannot read the
        // assembly's table, so the two have to be changed together. Vibrato belongs here although
        // its entry in cpFirstTickTable is cpNothing: it acts on the row's other ticks.
        bool listed = command == commandSpeed || command == commandPositionJump ||
                      command == commandPatternBreak || command == commandVolumeSlide ||
                      command == commandPortamentoDown || command == commandPortamentoUp ||
                      command == commandVibrato || command == commandArpeggio ||
                      command == commandSampleOffset;
        // Comparing the two answers for inequality catches a difference either way: a command
        // acted on but without a routine here, and one listed here that commandActedOn no longer
        // takes. For command 7 listed is false, so a commandActedOn(7) that gave true would return
        // false here and fail the assertion.
        if (listed != commandActedOn(command)) return false;
    }
    // Reached only when all sixteen numbers agree, since the first that differs has already
    // returned.
    return true;
}());

// cpReady's three arrays lie as period, basePeriod and freqValue do.
static_assert(channelCount == 32, "cpReady holds 32 channels");
// cpStep writes its three results through cpPeriod, cpBasePeriod and cpFreqValue, each with ESI
// added. With ESI 0 they land in the channel's own fields; with ESI = cpReady - cpPeriod, as
// dosPrepareCommands sets it, they land in cpReady, which works only if the three arrays follow
// each other without a gap. For channel 5 the period goes to cpReady + 20, the base period to +
// 148 and the frequency value to + 276, and cpFineReady reads them back from there by the fixed
// steps of 128 and 256. A field put between the arrays would break that match.
static_assert(offsetof(PlayerData, basePeriod) == offsetof(PlayerData, period) + 4 * channelCount &&
              offsetof(PlayerData, freqValue) == offsetof(PlayerData, basePeriod) + 4 * channelCount);

// A quotient past 32 bits, kept as divide48 gives it.
extern "C" uint32_t commandPassDivide(uint32_t low, uint16_t high, uint32_t divisor) {
    // cpFrequency comes here only when the numerator's high part is not below the divisor, which
    // is when the quotient needs more than 32 bits and divl would raise the divide fault. With
    // high 2 and divisor 2, for instance, the quotient is at least 2^32. The macro leaves low in
    // EAX, high in EDX and the divisor in ECX and makes the call without moving them, so the
    // parameters' order and the build's register convention must stay in step with it. The result
    // comes back in EAX, where divl would have left its quotient.
    return divide48(low, high, divisor);
}

// Nothing calls this function. It exists so that its asm statements can take C++ constants and
// addresses as operands and turn them into assembler symbols for the file-scope block below. The
// used attribute matters: without it the compiler may drop an uncalled static function, and every
// cp symbol it defines would go with it. The .set directives only define symbols and produce no
// instructions.
[[gnu::used]] static void commandPassSymbols() {
    // The "i" constraint accepts only values known by link time, so the reference has to name the
    // one global object, whose address is fixed. A pointer passed in or a local copy would not do.
    // The arrays among the operands stand for the address of their first element, while the single
    // values tickCounter, speed and masterVolume need the & to give an address.
    PlayerData& d = playerData;
    // %c prints an operand as a bare constant, without the $ of an immediate, which is the form
    // .set needs. Operands are matched by position alone, so one added in the middle shifts the
    // number of each one after it; adding at the end leaves the rest as they are. Each array
    // symbol is the address of channel 0's element, and the routines scale the channel by the
    // element's size: channel 3 is at cpInfo + 3, cpSampleAddr + 6 and cpPeriod + 12. Changing a
    // field's type therefore means changing the scale and the operand size wherever the assembly
    // uses it.
    asm(".set cpCommand, %c0\n\t"
        ".set cpInfo, %c1\n\t"
        ".set cpTickCounter, %c2\n\t"
        ".set cpSpeed, %c3\n\t"
        ".set cpVolume, %c4\n\t"
        ".set cpOutputVolume, %c5\n\t"
        ".set cpMasterVolume, %c6\n\t"
        ".set cpVolumeTable, %c7\n\t"
        ".set cpPeriod, %c8\n\t"
        ".set cpBasePeriod, %c9\n\t"
        ".set cpFreqValue, %c10\n\t"
        ".set cpFreqNumeratorLow, %c11\n\t"
        ".set cpFreqNumeratorHigh, %c12\n\t"
        ".set cpFreqChanged, %c13\n\t"
        ".set cpVibratoPos, %c14\n\t"
        ".set cpSineTable, %c15\n\t"
        ".set cpArpeggioOn, %c16\n\t"
        ".set cpArpX, %c17\n\t"
        ".set cpArpY, %c18\n\t"
        ".set cpArpFreqX, %c19\n\t"
        ".set cpArpFreqY, %c20\n\t"
        ".set cpNote, %c21\n\t"
        ".set cpPeriodTable, %c22\n\t"
        ".set cpSampleOffsets, %c23\n\t"
        ".set cpSampleAddr, %c24"
        :
        : "i"(d.command), "i"(d.info), "i"(&d.tickCounter), "i"(&d.speed), "i"(d.volume),
          "i"(d.outputVolume), "i"(&d.masterVolume), "i"(d.volumeTable), "i"(d.period),
          "i"(d.basePeriod), "i"(d.freqValue), "i"(d.freqNumeratorLow),
          "i"(d.freqNumeratorHigh), "i"(d.freqChanged), "i"(d.vibratoPos), "i"(d.sineTable),
          "i"(d.arpeggioOn), "i"(d.arpX), "i"(d.arpY), "i"(d.arpFreqX), "i"(d.arpFreqY),
          "i"(d.note), "i"(d.periodTable), "i"(d.sampleOffset), "i"(d.sampleAddr));
    // These symbols are plain numbers, not addresses, so the assembly uses them with a $ or inside
    // expressions. cpMaxPeriod - cpMinPeriod is the width for cpBoundPeriod's single unsigned
    // compare, which needs the minimum to be the smaller of the two. cpLastNote is the last index
    // of periodTable, where an arpeggio reaching past the table is held. The four command numbers
    // form the bit mask in dosPrepareCommands, 1 << 10 | 1 << 5 | 1 << 6 | 1 << 4 = 0x470, so each
    // must stay below 16 to fit DI. With the list above there are 35 operands, more than the 30
    // GCC allows in one asm statement.
    asm(".set cpChannels, %c0\n\t"
        ".set cpRoutines, %c1\n\t"
        ".set cpMaxVolume, %c2\n\t"
        ".set cpMinPeriod, %c3\n\t"
        ".set cpMaxPeriod, %c4\n\t"
        ".set cpLastNote, %c5\n\t"
        ".set cpArpeggioNumber, %c6\n\t"
        ".set cpPortamentoDownNumber, %c7\n\t"
        ".set cpPortamentoUpNumber, %c8\n\t"
        ".set cpVolumeSlideNumber, %c9"
        :
        : "i"(channelCount), "i"(commandRoutineCount), "i"(maxVolume), "i"(minPeriod),
          "i"(maxPeriod), "i"(noteCount - 1), "i"(commandArpeggio), "i"(commandPortamentoDown),
          "i"(commandPortamentoUp), "i"(commandVolumeSlide));
}

// dosPrepareCommands fills cpReady and points cpTable at the first tick's table; the next
// dosCommandPass takes that table and at once puts cpRoutineTable back, so prepared values serve
// one pass. Channels run downwards, eight at a time, and a group whose command bytes are all zero
// is skipped. Routines must keep EBX, the channel, and ESI, the table. Example: a volume slide
// with info 0x4F on volume 62 gives 66, held to 64; cpSlideAhead stores it with 0x80 in the next
// byte, and cpSlideReady then sets the volume and clears the command so that it acts once.
asm(R"(
    .pushsection .rodata
    .balign 4
# By command number, up to the last one acted on (0, no command, is
# passed over before the table): one table for the tick that begins a row,
# one for the others, so that no routine tests which tick it is on.
cpFirstTickTable:
    .long   cpNothing                   # no command
    .long   cpSpeedOrTempo              # A
    .long   cpPositionJump              # B
    .long   cpPatternBreak              # C
    .long   cpSlideReady                # D
    .long   cpFirstPortamento           # E
    .long   cpFirstPortamento           # F
    .long   cpNothing                   # G
    .long   cpNothing                   # H: not on the first tick
    .long   cpNothing                   # I
    .long   cpArpeggio                  # J
    .long   cpNothing                   # K
    .long   cpNothing                   # L
    .long   cpNothing                   # M
    .long   cpNothing                   # N
    .long   cpSampleOffset              # O
cpRoutineTable:
    .long   cpNothing                   # no command
    .long   cpSpeedOrTempo              # A
    .long   cpPositionJump              # B
    .long   cpPatternBreak              # C
    .long   cpVolumeSlide               # D
    .long   cpPortamentoDown            # E
    .long   cpPortamentoUp              # F
    .long   cpNothing                   # G
    .long   cpVibrato                   # H
    .long   cpNothing                   # I
    .long   cpArpeggio                  # J
    .long   cpNothing                   # K
    .long   cpNothing                   # L
    .long   cpNothing                   # M
    .long   cpNothing                   # N
    .long   cpSampleOffset              # O
    .popsection

# The level channel BX sounds at (computeOutputVolume), CL its volume. At
# the full master volume, as until the fade, the volume is the index.
.macro cpOutputVolume
    movzbl  %cl, %eax
    cmpb    $cpMaxVolume, cpMasterVolume
    je      .LcpFull\@
    movzbl  cpMasterVolume, %eax
    mulb    cpVolume(%bx)
    shrw    $6, %ax
    cmpw    $cpMaxVolume, %ax
    jbe     .LcpLevel\@
    movw    $cpMaxVolume, %ax
.LcpLevel\@:
.LcpFull\@:
    movb    cpVolumeTable(%eax), %al
    movb    %al, cpOutputVolume(%bx)
.endm

# EAX bounded to the periods a slide or the vibrato may set (one unsigned
# test for both bounds where it lies between them); uses ECX.
.macro cpBoundPeriod
    leal    -cpMinPeriod(%eax), %ecx
    cmpl    $cpMaxPeriod - cpMinPeriod, %ecx
    jbe     .LcpInBounds\@
    movl    $cpMaxPeriod, %eax
    testl   %ecx, %ecx
    jns     .LcpInBounds\@
    movl    $cpMinPeriod, %eax
.LcpInBounds\@:
.endm

# EAX the card's frequency value for channel BX's numerator over the
# period in ECX (divide48).
.macro cpFrequency
    movzwl  cpFreqNumeratorHigh(,%ebx,2), %edx
    movl    cpFreqNumeratorLow(,%ebx,4), %eax
    cmpl    %ecx, %edx
    jae     .LcpSlow\@
    divl    %ecx
    jmp     .LcpDone\@
.LcpSlow\@:
    calll   commandPassDivide
.LcpDone\@:
.endm

    .pushsection .data
    .balign 4
# The routine table of the next pass: the first tick's where a row was read
# since the last one. A row is read only where the tick counter is 1, and
# the pass after is the one that begins it: its counter goes to 0 and is
# set to the speed. A tick that begins a row stays so through its pass (a
# speed command sets the counter with the speed; the song's end clears the
# commands after it).
cpTable:
    .long   cpRoutineTable
    .popsection

    .pushsection .bss
    .balign 4
# What dosPrepareCommands worked out, by channel: in the 32 dwords from
# cpReady an arpeggio's first frequency value or a fine portamento's
# period, in the next 32 the arpeggio's second or the base period, in the
# next the arpeggio's offsets or the portamento's frequency value (the
# order of period, basePeriod and freqValue in PlayerData).
cpReady:
    .skip   3 * 4 * 32
    .popsection

    .text
    .globl dosCommandPass
dosCommandPass:
    pushl   %ebx
    pushl   %esi
    movl    cpTable, %esi
    movl    $cpRoutineTable, cpTable    # till the next row's reading
    movzwl  dosTopOfEight, %ebx         # the highest channel of a group of 8
    testw   %bx, %bx
    js      cpPassDone
cpGroup:
    movl    cpCommand-7(%bx), %eax
    orl     cpCommand-3(%bx), %eax
    jz      cpNoCommands
    .rept   8
    movzbl  cpCommand(%bx), %eax        # read one by one: one may end the others
    decb    %al                         # none (0) and those past the table pass
    cmpb    $cpRoutines - 1, %al
    jae     1f
    calll   *4(%esi,%eax,4)
1:  decw    %bx
    .endr
    jmp     cpNextGroup
cpNoCommands:
    subw    $8, %bx
cpNextGroup:
    jns     cpGroup
cpPassDone:
    popl    %esi
    popl    %ebx
cpNothing:
    retl

# Each routine: BX the channel; those that need the info load it to DL.

cpSpeedOrTempo:
    movb    cpInfo(%bx), %dl
    movb    %bl, %al
    jmp     dosSpeedOrTempo
cpPositionJump:
    movb    cpInfo(%bx), %dl
    movb    %bl, %al
    jmp     dosPositionJump
cpPatternBreak:
    movb    cpInfo(%bx), %dl
    movb    %bl, %al
    jmp     dosPatternBreak

# 0xFF sets 64; x0 slides up and 0y down on every tick; xF slides up and Fy
# down once; any other form does nothing. On the row's first tick the
# volume comes worked out by the row's reading (cpSlideAhead, cpSlideReady).
cpVolumeSlide:
    movb    cpInfo(%bx), %dl
    movb    cpVolume(%bx), %cl
    cmpb    $0xFF, %dl
    je      cpVolumeFull
    movb    %dl, %al
    shrb    $4, %al                     # up
    andb    $0x0F, %dl                  # down
    jz      cpSlideUp
    cmpb    $0x0F, %dl
    je      cpFineUp
    testb   %al, %al
    jz      cpSlideDown
    cmpb    $0x0F, %al
    jne     cpNothing
    movb    $0, cpCommand(%bx)          # fine: once
cpSlideDown:
    subb    %dl, %cl
    jnc     cpSetVolume
    xorb    %cl, %cl
    jmp     cpSetVolume
cpFineUp:
    movb    $0, cpCommand(%bx)
cpSlideUp:
    addb    %al, %cl
    cmpb    $cpMaxVolume, %cl
    jbe     cpSetVolume
cpVolumeFull:
    movb    $cpMaxVolume, %cl
cpSetVolume:
    movb    %cl, cpVolume(%bx)
    cpOutputVolume
    retl
cpSlideReady:
    movw    cpReady(,%ebx,4), %cx
    testb   %ch, %ch
    jz      cpSetVolume
    jns     cpNothing
    movb    $0, cpCommand(%bx)
    jmp     cpSetVolume

# The volume channel BX's slide (info DL) makes on the row's first tick, as
# cpVolumeSlide would make it, to cpReady: the volume, and in the byte
# after 0, 0x80 where the slide ends there, or 1 where it does nothing.
cpSlideAhead:
    movb    cpVolume(%bx), %cl
    xorb    %ch, %ch
    cmpb    $0xFF, %dl
    je      6f
    movb    %dl, %al
    shrb    $4, %al                     # up
    andb    $0x0F, %dl                  # down
    jz      2f
    cmpb    $0x0F, %dl
    je      1f
    testb   %al, %al
    jz      3f
    incb    %ch                         # 1: does nothing
    cmpb    $0x0F, %al
    jne     5f
    movb    $0x80, %ch
3:  subb    %dl, %cl
    jnc     5f
    xorb    %cl, %cl
    jmp     5f
1:  movb    $0x80, %ch
2:  addb    %al, %cl
    cmpb    $cpMaxVolume, %cl
    jbe     5f
6:  movb    $cpMaxVolume, %cl
5:  movw    %cx, cpReady(,%ebx,4)
    retl

# Fx: four units a step, once; Ex: one unit, once; otherwise four units a
# step on every tick but the first. Down makes the period grow. A fine
# step's period, base period and frequency value come worked out by the
# row's reading where it went ahead (dosPrepareCommands).
cpPortamentoUp:
    movb    $1, %ch
    jmp     cpPortamento
cpPortamentoDown:
    xorb    %ch, %ch
cpPortamento:
    movb    cpInfo(%bx), %dl
    cmpb    $0xE0, %dl
    jb      cpSlide
cpFineReady:
    movb    $0, cpCommand(%bx)          # fine: once
    movl    cpReady(,%ebx,4), %eax
    movl    %eax, cpPeriod(,%ebx,4)
    movl    cpReady+128(,%ebx,4), %eax
    movl    %eax, cpBasePeriod(,%ebx,4)
    movl    cpReady+256(,%ebx,4), %eax
    movl    %eax, cpFreqValue(,%ebx,4)
    movb    $1, cpFreqChanged(%bx)
    retl
# On the other ticks the coarse step acts; its stores are the channel's
# own (ESI 0; the pass keeps its table there).
cpSlide:
    pushl   %esi
    xorl    %esi, %esi
    movzbl  %dl, %eax
    shll    $2, %eax
    calll   cpStep
    popl    %esi
    retl
# A fine step's period, base period and frequency value, stored from ESI on
# (0: the channel's own).
cpFine:
    movzbl  %dl, %eax
    andb    $0x0F, %al
    cmpb    $0xF0, %dl
    jb      cpStep
    shll    $2, %eax
    jmp     cpStep
# On the first tick only a fine step acts.
cpFirstPortamento:
    cmpb    $0xE0, cpInfo(%bx)
    jae     cpFineReady
    retl
cpStep:
    testb   %ch, %ch
    jz      4f
    negl    %eax
4:  movl    %eax, %edx                  # the amount
    addl    cpBasePeriod(,%ebx,4), %eax
    cpBoundPeriod
    movl    %eax, cpBasePeriod(%esi,%ebx,4)
    movl    cpPeriod(,%ebx,4), %eax
    addl    %edx, %eax
    cpBoundPeriod
    movl    %eax, cpPeriod(%esi,%ebx,4)
    movl    %eax, %ecx
    cpFrequency
    movl    %eax, cpFreqValue(%esi,%ebx,4)
    movb    $1, cpFreqChanged(%bx)
    retl

# Not on the first tick: the position steps on by the speed nibble; the
# sine's first half lowers the period, its second half raises it.
cpVibrato:
    movb    cpInfo(%bx), %dl
    movb    %dl, %al
    shrb    $4, %al
    shlb    $2, %al
    addb    cpVibratoPos(%bx), %al
    movb    %al, cpVibratoPos(%bx)
    movb    %al, %ch                    # the position
    shrb    $2, %al
    andl    $31, %eax
    movzbl  cpSineTable(%eax), %eax
    andl    $0x0F, %edx                 # the depth
    imull   %edx, %eax
    shrl    $5, %eax                    # x 4 >> 7
    testb   $0x80, %ch
    jnz     1f
    negl    %eax
1:  addl    cpBasePeriod(,%ebx,4), %eax
    cpBoundPeriod
    movl    %eax, cpPeriod(,%ebx,4)
    movb    $1, cpFreqChanged(%bx)
    movl    %eax, %ecx
    cpFrequency
    movl    %eax, cpFreqValue(,%ebx,4)
    retl

# The frequency values of the arpeggio's two offsets, once per row: each
# of the note that many semitones above the channel's, or of the table's
# highest note past it.
# The note and the offset add up in a byte: notes are below 96, offsets
# below 16.
.macro cpArpeggioFrequency offset
    movb    \offset, %al
    addb    cpNote(%bx), %al
    movzbl  %al, %eax
    cmpl    $cpLastNote, %eax
    jbe     .LcpInTable\@
    movl    $cpLastNote, %eax
.LcpInTable\@:
    movl    cpPeriodTable(,%eax,4), %ecx
    cpFrequency
.endm
cpArpeggio:
    movb    $1, cpArpeggioOn(%bx)
    movb    $0, cpCommand(%bx)
    movw    cpReady+256(,%ebx,4), %ax
    movb    %al, cpArpX(%bx)
    movb    %ah, cpArpY(%bx)
    movl    cpReady(,%ebx,4), %eax
    movl    %eax, cpArpFreqX(,%ebx,4)
    movl    cpReady+128(,%ebx,4), %eax
    movl    %eax, cpArpFreqY(,%ebx,4)
    retl
# The two frequency values of channel BX's arpeggio, from its info, to
# cpReady and the 32 dwords after; its two offsets to the next 32, X in
# the low byte, Y in the next.
cpArpeggioAhead:
    movb    cpInfo(%bx), %al
    shrb    $4, %al
    movb    %al, cpReady+256(,%ebx,4)
    cpArpeggioFrequency %al
    movl    %eax, cpReady(,%ebx,4)
    movb    cpInfo(%bx), %al
    andb    $0x0F, %al
    movb    %al, cpReady+257(,%ebx,4)
    cpArpeggioFrequency %al
    movl    %eax, cpReady+128(,%ebx,4)
    retl

# Where the row was read an interrupt ahead of its tick: the arpeggios'
# frequency values, the fine portamentos' periods and frequency values and
# the volume slides' volumes worked out now, into cpReady, for the tick's
# pass to copy on the tick that begins the row (the only one an arpeggio
# or a fine portamento acts on). Nothing between the two changes what they
# are worked out from: a row's reading alone sets a channel's note,
# instrument, period and volume, and the fade's master volume is applied
# by the tick's pass itself. Every row's reading comes here, so each of
# those commands finds its values on that tick. DI: the commands' bits, a
# mask that a command past 15 may pass, to be turned away by the tests
# after.
    .globl dosPrepareCommands
dosPrepareCommands:
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    movl    $cpFirstTickTable, cpTable
    movl    $cpReady, %esi
    subl    $cpPeriod, %esi
    movw    $1 << cpArpeggioNumber | 1 << cpPortamentoDownNumber | 1 << cpPortamentoUpNumber | 1 << cpVolumeSlideNumber, %di
    movzwl  dosTopOfEight, %ebx
    testw   %bx, %bx
    js      3f
1:  movb    cpCommand(%bx), %al
    btw     %ax, %di                    # by the low four bits of AL
    jnc     4f
    movb    cpInfo(%bx), %dl
    cmpb    $cpVolumeSlideNumber, %al
    jne     6f
    calll   cpSlideAhead
    jmp     4f
6:  cmpb    $cpArpeggioNumber, %al
    jne     2f
    calll   cpArpeggioAhead
    jmp     4f
2:  cmpb    $0xE0, %dl
    jb      4f
    xorb    %ch, %ch
    cmpb    $cpPortamentoDownNumber, %al
    je      5f
    cmpb    $cpPortamentoUpNumber, %al
    jne     4f
    incb    %ch
5:  pushw   cpFreqChanged(%bx)          # the tick's to set
    calll   cpFine
    popw    cpFreqChanged(%bx)
4:  decw    %bx
    jns     1b
3:  popl    %edi
    popl    %esi
    popl    %ebx
    retl

# The offset, and where it changes, the card address where the channel's
# note starts from it (row_pass.cpp's dosPositionWords).
cpSampleOffset:
    movb    $0, cpCommand(%bx)
    movzbl  cpInfo(%bx), %edx
    shll    $8, %edx
    cmpw    %dx, cpSampleOffsets(,%ebx,2)
    je      cpNothing
    movw    %dx, cpSampleOffsets(,%ebx,2)
    movzwl  cpSampleAddr(,%ebx,2), %eax
    shll    $4, %eax
    addl    %edx, %eax
    shll    $9, %eax
    movl    %eax, dosPositionWords(,%ebx,4)
    retl
)");
