// The voice pass by hand (see voice_pass.h). It follows
// sequencer/voice_update.cpp and the GF1 sequences of gf1/gf1.h access by
// access; bench/dos/port_stream_test.cpp holds the two to each other.
//
// What makes it shorter than the compiled pass:
// - BP holds the register-select port for the whole pass; every other port
//   of the card is one lea from it, so each change of port is one
//   instruction and no register is spent on the others.
// - Register numbers and the constant values of each sequence go out with
//   outsb/outsw from a table in their order, one instruction an access.
// - BX holds the channel, which is also its voice: the per-channel arrays
//   are indexed by it and the voice select writes it straight from BL.
// - The pans' 160 bytes are worked out once, when the song starts
//   (dosPreparePasses), and go out by outsb, eight instructions a voice.
// - Four channels are tested at once for events and sound, as the compiled
//   pass does; a channel that sounds and has no event ramps inline; four
//   note starts in a row skip the tests of each channel. The passes begin
//   at the highest group of four with a played channel.
//
// Facts of the system that the compiled pass tests or works out and this
// one need not: a channel that is not played never has an event or a
// sounding voice (the row reader and the command pass pass over it), so its
// tests of channelMap are left out; a note that starts sounds and has no
// note cut (the row reader marks the one and clears the other); the voice select port, the data ports and the mix
// control lie at fixed distances from the register select; and a note
// start's addresses come worked out by the row reader (row_pass.cpp),
// which alone sets a channel's sample, and by the command pass, which
// alone sets its sample offset.
#include "platform/dos/voice_pass.h"

#include <stddef.h>

#include "gf1/gf1.h"
#include "player/player_data.h"

// The three statements in here only define assembler symbols, and the function is emitted for
// their sake without being called. If it were dropped, the names starting with vp that the code
// below takes as immediates and addresses would be undefined. The operands must stay compile-time
// or link-time constants.
[[gnu::used]] static void voicePassSymbols() {
    // The alias stands for the one global object, whose members have fixed addresses. A pointer
    // loaded at run time could not be used here, since the symbols become displacements inside the
    // instructions.
    PlayerData& d = playerData;
    // The trigger, cut, arpeggio, frequency change and active arrays must stay one byte a channel.
    // The pass reads four of them as a doubleword at BX - 3, so with BX at 31 the lowest byte is
    // channel 28 and the highest channel 31. The frequency arrays are doublewords of which the low
    // word goes to the card. The base port is read afresh at the start of each pass or piece, and
    // BP is worked out from it.
    asm(".set vpBasePort, %c0\n\t"
        ".set vpPanTable, %c1\n\t"
        ".set vpActive, %c2\n\t"
        ".set vpNoteTrigger, %c3\n\t"
        ".set vpNoteCut, %c4\n\t"
        ".set vpArpeggioOn, %c5\n\t"
        ".set vpFreqChanged, %c6\n\t"
        ".set vpOutputVolume, %c7\n\t"
        ".set vpFreqValue, %c8\n\t"
        ".set vpArpFreqX, %c9\n\t"
        ".set vpArpFreqY, %c10\n\t"
        ".set vpArpStep, %c11\n\t"
        ".set vpLooped, %c12\n\t"
        ".set vpChannelMap, %c13"
        :
        : "i"(&d.basePort), "i"(d.panTable), "i"(d.active), "i"(d.noteTrigger),
          "i"(d.noteCut), "i"(d.arpeggioOn), "i"(d.freqChanged), "i"(d.outputVolume),
          "i"(d.freqValue), "i"(d.arpFreqX), "i"(d.arpFreqY), "i"(d.arpStep), "i"(d.looped),
          "i"(d.channelMap));
    // The voice select, data and mix control ports are given as distances from the register select
    // port, because BP holds that port and each lea adds the distance to it. The delay port is
    // absolute and is loaded into DX directly. The word writes reach the low data port by incw
    // from the register select, and so rely on it being the next port. The register numbers are
    // assembled into the sequence tables, with the read flag set in those that select a register
    // to be read.
    asm(".set vpChannels, %c0\n\t"
        ".set vpRegisterSelect, %c1\n\t"
        ".set vpVoiceSelect, %c2\n\t"      // from the register select, as the lea takes them
        ".set vpDataLow, %c3\n\t"
        ".set vpDataHigh, %c4\n\t"
        ".set vpMixControl, %c5\n\t"
        ".set vpDelayPort, %c6\n\t"
        ".set vpRegVoiceControl, %c7\n\t"
        ".set vpRegFrequency, %c8\n\t"
        ".set vpRegStartHigh, %c9\n\t"
        ".set vpRegEndHigh, %c10\n\t"
        ".set vpRegRampRate, %c11\n\t"
        ".set vpRegRampStart, %c12\n\t"
        ".set vpRegRampEnd, %c13\n\t"
        ".set vpRegVolume, %c14\n\t"
        ".set vpRegCurrentHigh, %c15\n\t"
        ".set vpRegPan, %c16\n\t"
        ".set vpRegVolumeControl, %c17\n\t"
        ".set vpRegReset, %c18\n\t"
        ".set vpReadFlag, %c19"
        :
        : "i"(channelCount), "i"(gf1RegisterSelect),
          "i"(gf1VoiceSelect - gf1RegisterSelect), "i"(gf1DataLow - gf1RegisterSelect),
          "i"(gf1DataHigh - gf1RegisterSelect), "i"(gf1MixControl - gf1RegisterSelect),
          "i"(gf1DelayPort), "i"(gf1RegVoiceControl), "i"(gf1RegFrequency),
          "i"(gf1RegStartHigh), "i"(gf1RegEndHigh), "i"(gf1RegRampRate),
          "i"(gf1RegRampStart), "i"(gf1RegRampEnd), "i"(gf1RegVolume),
          "i"(gf1RegCurrentHigh), "i"(gf1RegPan), "i"(gf1RegVolumeControl), "i"(gf1RegReset),
          "i"(gf1ReadFlag));
    // vpKeepControl is the mask that clears the voice's interrupt enable and keeps the other
    // control bits just read; the cast brings the complement back to a byte after the promotion to
    // int. vpStop is then set on top of it in the voice control, and it also goes out unchanged to
    // the volume control to halt a ramp. vpPlayLoop and vpPlayOnce are chosen at a note start by
    // the channel's looped flag.
    asm(".set vpStop, %c0\n\t"
        ".set vpKeepControl, %c1\n\t"
        ".set vpControlRampDown, %c2\n\t"
        ".set vpControlRampUp, %c3\n\t"
        ".set vpRampRateFastest, %c4\n\t"
        ".set vpPlayOnce, %c5\n\t"
        ".set vpPlayLoop, %c6\n\t"
        ".set vpMixLineOutOnly, %c7\n\t"
        ".set vpResetRunDacNoIrq, %c8\n\t"
        ".set vpChannelOff, %c9"
        :
        : "i"(gf1Stop), "i"(uint8_t(~gf1VoiceIrqEnable)), "i"(gf1RampDown), "i"(gf1RampUp),
          "i"(gf1RampRateFastest), "i"(gf1VoicePlayOnce), "i"(gf1VoicePlayLoop),
          "i"(gf1MixLineOutOnly), "i"(gf1ResetRunDacNoIrq), "i"(channelOff));
}

// The assembler repeats the settling reads before it sees the symbols
// above, so their count stands in the code as a number.
static_assert(gf1DelayReads == 14, "vpStopVoice makes 14 settling reads");

// Tables and code are tied together by SI. Each outsb takes one byte and outsw two, so an access
// added to a macro needs its value at the same place in every table that macro runs through. In
// the note start's sequence the stop takes 8 bytes, the frequency register 1, the addresses 6, the
// voice control 1, the mix and reset 3, the ramp's opening 5, its bounds and rate with the control
// register 5, and the upward control 1, which makes 30. The direction flag must be clear and DS
// the program's segment.
asm(R"(
    .pushsection .rodata
# gf1StopVoice's registers and constant values, in their order.
vpStopSequence:
    .byte   vpRegVolume
    .word   0
    .byte   vpRegVolumeControl, vpStop
    .byte   vpRegVoiceControl | vpReadFlag, vpRegVoiceControl, vpRegVoiceControl
# gf1RampVoice's: the running ramp stopped, the volume read; then the
# ramp's bounds and rate, and its control.
vpRampSequence:
    .byte   vpRegVolume, 0, vpRegVolumeControl, vpStop, vpRegVolume | vpReadFlag
    .byte   vpRegRampStart, vpRegRampEnd, vpRegRampRate, vpRampRateFastest, vpRegVolumeControl
# A note start's, from the stop to the ramp: the stop's, the frequency
# register, the addresses (current, start, end: high and low register
# each), the voice control, the mix control's value, the chip's reset and
# the ramp's.
vpNoteStartSequence:
    .byte   vpRegVolume
    .word   0
    .byte   vpRegVolumeControl, vpStop
    .byte   vpRegVoiceControl | vpReadFlag, vpRegVoiceControl, vpRegVoiceControl
    .byte   vpRegFrequency
    .byte   vpRegCurrentHigh, vpRegCurrentHigh + 1, vpRegStartHigh, vpRegStartHigh + 1
    .byte   vpRegEndHigh, vpRegEndHigh + 1, vpRegVoiceControl
    .byte   vpMixLineOutOnly, vpRegReset, vpResetRunDacNoIrq
    .byte   vpRegVolume, 0, vpRegVolumeControl, vpStop, vpRegVolume | vpReadFlag
    .byte   vpRegRampStart, vpRegRampEnd, vpRegRampRate, vpRampRateFastest, vpRegVolumeControl
    .byte   vpControlRampUp             # upwards; a ramp down sends its own (vpRampFrom)
    .popsection
    .pushsection .bss
vpPanSequence:
    .skip   5 * 32
# The highest channel of the highest group of four with a played channel,
# and of eight (the command pass's groups); 0xFFFF where none is played:
# the passes start there, as channels that are not played have nothing to
# do.
    .globl dosTopOfEight
vpTopOfFour:
    .skip   2
dosTopOfEight:
    .skip   2
# A pass in pieces: the group where the next begins and its starts and
# cuts, the budget of each piece, and whether one is left.
vpResumeGroup:
    .skip   2
vpResumeEvents:
    .skip   2
vpPieceBudget:
    .skip   1
    .globl dosVoicePassLeft
dosVoicePassLeft:
    .skip   1
# The events of the group of four under way, a byte each: note cut, note
# start, arpeggio or frequency change.
vpGroupEvents:
    .skip   4
    .popsection

# The voice BL selected: its number three times (or `count`) to the voice
# select port. Leaves AL the voice.
.macro vpSelectVoice count=3
    leaw    vpVoiceSelect(%bp), %dx
    movb    %bl, %al
    .rept   \count
    outb    %al, %dx
    .endr
.endm

# gf1StopVoice for voice BL, SI at its sequence: volume 0 and its ramp
# stopped, then the voice stopped with its interrupt off, written twice
# with the settling reads between.
.macro vpStop
    vpSelectVoice
    movw    %bp, %dx
    outsb                               # the volume register
    incw    %dx
    outsw                               # 0
    decw    %dx
    outsb                               # the volume control
    leaw    vpDataHigh(%bp), %dx
    outsb                               # stop the ramp
    leaw    vpVoiceSelect(%bp), %dx
    outb    %al, %dx                    # AL is still the voice
    outb    %al, %dx
    outb    %al, %dx
    movw    %bp, %dx
    outsb                               # the voice control, to read
    leaw    vpDataHigh(%bp), %dx
    inb     %dx, %al
    andb    $vpKeepControl, %al
    orb     $vpStop, %al
    movb    %al, %ah
    movw    %bp, %dx
    outsb                               # the voice control
    leaw    vpDataHigh(%bp), %dx
    outb    %al, %dx
    movw    $vpDelayPort, %dx
    .rept   14
    inb     %dx, %al
    .endr
    movw    %bp, %dx
    outsb                               # the voice control again
    leaw    vpDataHigh(%bp), %dx
    movb    %ah, %al
    outb    %al, %dx
.endm

# The opening of gf1RampVoice for voice BL, SI at its sequence: the running
# ramp stopped where it is and the volume read into AL.
.macro vpRampOpening
    vpSelectVoice
    movw    %bp, %dx
    outsb                               # the volume register
    incw    %dx
    outsb                               # its low byte, 0: the high byte stays
    decw    %dx
    outsb                               # the volume control
    leaw    vpDataHigh(%bp), %dx
    outsb                               # stop the ramp
    movw    %bp, %dx
    outsb                               # the volume, to read
    leaw    vpDataHigh(%bp), %dx
    inb     %dx, %al
.endm

# gf1RampVoice for voice BL towards `target` (a byte operand): the running
# ramp stopped where it is and the volume read; where it differs from the
# target, the ramp set off towards it.
.macro vpRamp target
    movw    $vpRampSequence, %si
    vpRampOpening
    cmpb    \target, %al
    je      .LvpRamped\@
    movb    \target, %ch
    calll   vpRampFrom
.LvpRamped\@:
.endm
# gf1WriteAddress of a channel's address worked out by the row reader
# (`words`, row_pass.cpp): SI at its high register number, then the low.
.macro vpWriteWords words
    movw    %bp, %dx
    outsb                               # the high register
    incw    %dx
    movw    \words+2(,%ebx,4), %ax
    outw    %ax, %dx
    decw    %dx
    outsb                               # the low register
    incw    %dx
    movw    \words(,%ebx,4), %ax
    outw    %ax, %dx
.endm

# startNote for channel BX, inline: the voice stopped, its frequency, addresses and
# control set while it stands, the mix and the chip started, the ramp up
# from where the stop left the volume; then an arpeggio's step. SI runs
# through the note start's sequence from the stop to the ramp.
.macro vpStartNote flags=1
    .if     \flags
    movb    $0, vpNoteTrigger(%bx)
    movb    $0, vpFreqChanged(%bx)
    .endif
    movw    $vpNoteStartSequence, %si
    vpStop
    vpSelectVoice
    movw    %bp, %dx
    outsb                               # the frequency register
    incw    %dx
    movw    vpFreqValue(,%ebx,4), %ax
    outw    %ax, %dx
    vpSelectVoice 2                     # selected already: two writes suffice
    vpWriteWords dosPositionWords       # where the note starts
    cmpb    $1, vpLooped(%bx)
    jne     1f
    vpWriteWords dosLoopStartWords
    vpWriteWords dosEndWords
    movb    $vpPlayLoop, %al
    jmp     2f
1:  vpWriteWords dosPositionWords       # the start where the note starts
    vpWriteWords dosEndWords
    movb    $vpPlayOnce, %al
2:  movw    %bp, %dx
    outsb                               # the voice control
    leaw    vpDataHigh(%bp), %dx
    outb    %al, %dx
    leaw    vpMixControl(%bp), %dx
    outsb                               # line out only
    movw    %bp, %dx
    outsb                               # the reset register
    leaw    vpDataHigh(%bp), %dx
    outsb                               # run, DAC on, no interrupt
    vpRampOpening                       # a note start's voice sounds
    movb    vpOutputVolume(%bx), %ch
    cmpb    %ch, %al
    je      3f
    jb      4f
    calll   vpRampFrom
    jmp     3f
4:  movw    %bp, %dx                    # up, as after a stop it goes
    outsb                               # ramp start
    leaw    vpDataHigh(%bp), %dx
    outb    %al, %dx                    # the volume
    movw    %bp, %dx
    outsb                               # ramp end
    leaw    vpDataHigh(%bp), %dx
    movb    %ch, %al
    outb    %al, %dx                    # the target
    movw    %bp, %dx
    outsb                               # ramp rate
    leaw    vpDataHigh(%bp), %dx
    outsb                               # the fastest
    movw    %bp, %dx
    outsb                               # volume control
    leaw    vpDataHigh(%bp), %dx
    outsb                               # up
3:  cmpb    $1, vpArpeggioOn(%bx)
    jne     .LvpStarted\@
    calll   vpArpeggioStep
.LvpStarted\@:
.endm

# One channel of a group with events (updateVoice): its events if it has
# any, else its ramp if it sounds; then BX the channel below.
.macro vpChannel place
    cmpb    $0, vpGroupEvents+\place
    je      .LvpNoEvent\@
    cmpb    $1, vpNoteTrigger(%bx)
    jne     .LvpNoStart\@
    vpStartNote
    jmp     .LvpDone\@
.LvpNoStart\@:
    calll   vpVoiceEvents
    jmp     .LvpDone\@
.LvpNoEvent\@:
    cmpb    $0, vpActive(%bx)
    je      .LvpDone\@
    vpRamp  vpOutputVolume(%bx)
.LvpDone\@:
    decw    %bx
.endm

# One channel of a group without events: its ramp if it sounds.
.macro vpSoundingChannel
    cmpb    $0, vpActive(%bx)
    je      .LvpSilent\@
    vpRamp  vpOutputVolume(%bx)
.LvpSilent\@:
    decw    %bx
.endm

    .text
# The pans of all voices, 160 writes: written out in full, each byte from
# the pans' sequence.
.macro vpPans
    movw    $vpPanSequence, %si
    .rept   32
    leaw    vpVoiceSelect(%bp), %dx
    outsb
    outsb
    outsb
    movw    %bp, %dx
    outsb
    leaw    vpDataHigh(%bp), %dx
    outsb
    .endr
.endm

.macro vpEnter
    pushl   %ebp
    pushl   %esi
    pushl   %edi
    pushl   %ebx
    movw    vpBasePort, %bp
    addw    $vpRegisterSelect, %bp
.endm

.macro vpLeave
    popl    %ebx
    popl    %edi
    popl    %esi
    popl    %ebp
    retl
.endm

# A tick's whole pass: the pans, then the channels from 31 down, four at a
# time.
    .globl dosVoicePass
dosVoicePass:
    vpEnter
    vpPans
    movzwl  vpTopOfFour, %ebx
    calll   vpGroupsDown
    vpLeave

# A row's first tick, in pieces: the pans, then the groups of four from the
# top while their note starts and cuts stay within AL, the budget of a
# piece; each interrupt after it takes the next piece (the interrupt entry
# calls dosVoicePassNextPiece), until the pass is done. A piece takes at least its first group, and a group without starts
# or cuts costs nothing; where the row's starts and cuts fit the budget,
# the pass is made whole with no test of its groups.
    .globl dosVoicePassInPieces
dosVoicePassInPieces:
    vpEnter
    movb    %al, vpPieceBudget
    vpPans
    movzwl  vpTopOfFour, %ebx
    cmpb    dosRowEvents, %al
    jb      1f
    calll   vpGroupsDown
    vpLeave
1:  calll   vpPiece
    vpLeave

# The next piece for the interrupt entry, which keeps every register: its
# first group's starts and cuts were counted as the piece before ended.
    .globl dosVoicePassNextPiece
dosVoicePassNextPiece:
    movw    vpBasePort, %bp
    addw    $vpRegisterSelect, %bp
    movzwl  vpResumeGroup, %ebx
    movzbw  vpPieceBudget, %di
    subw    vpResumeEvents, %di
    jmp     2f
vpPiece:
    movzbw  vpPieceBudget, %di
    movw    %bx, vpResumeGroup          # the piece's first group
1:  testw   %bx, %bx
    js      3f
    movl    vpNoteTrigger-3(%bx), %eax  # each byte 0 or 1, and not both
    addl    vpNoteCut-3(%bx), %eax
    imull   $0x01010101, %eax, %eax     # their sum in the top byte
    shrl    $24, %eax
    subw    %ax, %di
    jns     2f
    cmpw    %bx, vpResumeGroup
    jne     4f                          # the next piece begins here
2:  calll   vpGroupWork
    jmp     1b
3:  movb    $0, dosVoicePassLeft
    retl
4:  movw    %bx, vpResumeGroup
    movw    %ax, vpResumeEvents
    movb    $1, dosVoicePassLeft
    retl

# The groups of four from BX, the highest channel of the first, down to
# channel 0; BX 0xFFFF where none is played.
vpGroupsDown:
    testw   %bx, %bx
    js      2f
1:  calll   vpGroupWork
    testw   %bx, %bx
    jns     1b
2:  retl

# One group of four, BX its highest channel; then BX four lower.
vpGroupWork:
    movl    vpNoteCut-3(%bx), %eax
    orl     vpNoteTrigger-3(%bx), %eax
    orl     vpArpeggioOn-3(%bx), %eax
    orl     vpFreqChanged-3(%bx), %eax
    jnz     vpEventGroup
    cmpl    $0, vpActive-3(%bx)
    je      vpSilentGroup
    vpSoundingChannel
    vpSoundingChannel
    vpSoundingChannel
    vpSoundingChannel
    retl
vpEventGroup:
    cmpl    $0x01010101, vpNoteTrigger-3(%bx)
    jne     vpMixedGroup
    movl    $0, vpNoteTrigger-3(%bx)    # a note starts on each of the four
    movl    $0, vpFreqChanged-3(%bx)
    .rept   4
    calll   vpStartNoteRoutine
    decw    %bx
    .endr
    retl
vpMixedGroup:
    movl    %eax, vpGroupEvents
    vpChannel 3
    vpChannel 2
    vpChannel 1
    vpChannel 0
    retl
vpSilentGroup:
    subw    $4, %bx
    retl

# What the passes work out when the song starts: the card addresses of the
# instruments' samples (row_pass.cpp), the highest groups with a played
# channel, and the bytes of the pans' 160 writes in their order, for each
# voice its number three times, the pan register and its pan.
    .globl dosPreparePasses
dosPreparePasses:
    calll   dosPrepareInstruments
    pushl   %esi
    pushl   %edi
    pushl   %ebx
    movl    $vpChannels - 1, %ebx
1:  cmpb    $vpChannelOff, vpChannelMap(%bx)
    jne     2f
    decw    %bx
    jns     1b
    jmp     3f                          # none is played: BX 0xFFFF
2:  orw     $3, %bx
    movw    %bx, vpTopOfFour
    orw     $7, %bx
    movw    %bx, dosTopOfEight
    jmp     4f
3:  movw    %bx, vpTopOfFour
    movw    %bx, dosTopOfEight
4:  popl    %ebx
    movw    $vpPanSequence, %di
    movw    $vpPanTable, %si
    xorb    %al, %al
1:  movb    %al, (%di)
    movb    %al, 1(%di)
    movb    %al, 2(%di)
    movb    $vpRegPan, 3(%di)
    movb    (%si), %ah
    movb    %ah, 4(%di)
    incw    %si
    addw    $5, %di
    incb    %al
    cmpb    $vpChannels, %al
    jb      1b
    popl    %edi
    popl    %esi
    retl

# The ramps before a row's notes (preRowStep): every channel from 31 down
# whose note starts on the next tick (its voice sounds: the row reader
# marks both) ramps towards AL, four channels passed over at once where
# none starts a note.
    .globl dosQuietRamps
dosQuietRamps:
    pushl   %ebp
    pushl   %esi
    pushl   %ebx
    movb    %al, %ch
    movw    vpBasePort, %bp
    addw    $vpRegisterSelect, %bp
    movzwl  vpTopOfFour, %ebx
    testw   %bx, %bx
    js      vpQuietDone
vpQuietGroup:
    cmpl    $0, vpNoteTrigger-3(%bx)
    je      vpNoStartsInGroup
    .rept   4
    cmpb    $1, vpNoteTrigger(%bx)
    jne     1f
    movw    $vpRampSequence, %si        # its voice sounds: the row reader marked it so
    vpRampOpening
    cmpb    %ch, %al
    je      1f
    ja      2f
    calll   vpRampFrom
    jmp     1f
2:  movb    %al, %ah                    # down, as it is from any sound
    movw    %bp, %dx
    outsb                               # ramp start
    leaw    vpDataHigh(%bp), %dx
    movb    %ch, %al
    outb    %al, %dx                    # the quiet level
    movw    %bp, %dx
    outsb                               # ramp end
    leaw    vpDataHigh(%bp), %dx
    movb    %ah, %al
    outb    %al, %dx                    # the volume
    movw    %bp, %dx
    outsb                               # ramp rate
    leaw    vpDataHigh(%bp), %dx
    outsb                               # the fastest
    movw    %bp, %dx
    outsb                               # volume control
    leaw    vpDataHigh(%bp), %dx
    movb    $vpControlRampDown, %al
    outb    %al, %dx
1:  decw    %bx
    .endr
    jmp     vpNextQuietGroup
vpNoStartsInGroup:
    subw    $4, %bx
vpNextQuietGroup:
    jns     vpQuietGroup
vpQuietDone:
    popl    %ebx
    popl    %esi
    popl    %ebp
    retl

# gf1RampVoice for the compiled code: AL the voice, DL the target.
    .globl dosRampVoice
dosRampVoice:
    pushl   %ebp
    pushl   %esi
    pushl   %ebx
    movzbl  %al, %ebx
    movb    %dl, %ch
    movw    vpBasePort, %bp
    addw    $vpRegisterSelect, %bp
    vpRamp  %ch
    popl    %ebx
    popl    %esi
    popl    %ebp
    retl

# The rest of gf1RampVoice: AL the volume read, CH the target, which
# differs; SI at the ramp's bounds. Up: from the volume to the target;
# down: from the target to the volume, the control's direction set.
vpRampFrom:
    movb    %al, %ah
    cmpb    %ch, %al
    jb      vpRampUp
    movw    %bp, %dx
    outsb                               # ramp start
    leaw    vpDataHigh(%bp), %dx
    movb    %ch, %al
    outb    %al, %dx                    # the target
    movw    %bp, %dx
    outsb                               # ramp end
    leaw    vpDataHigh(%bp), %dx
    movb    %ah, %al
    outb    %al, %dx                    # the volume
    movb    $vpControlRampDown, %ah
    jmp     vpRampRate
vpRampUp:
    movw    %bp, %dx
    outsb                               # ramp start
    leaw    vpDataHigh(%bp), %dx
    outb    %al, %dx                    # the volume
    movw    %bp, %dx
    outsb                               # ramp end
    leaw    vpDataHigh(%bp), %dx
    movb    %ch, %al
    outb    %al, %dx                    # the target
    movb    $vpControlRampUp, %ah
vpRampRate:
    movw    %bp, %dx
    outsb                               # ramp rate
    leaw    vpDataHigh(%bp), %dx
    outsb                               # the fastest
    movw    %bp, %dx
    outsb                               # volume control
    leaw    vpDataHigh(%bp), %dx
    movb    %ah, %al
    outb    %al, %dx                    # run, up or down
    retl

# A note start whose trigger and frequency change the caller has cleared.
vpStartNoteRoutine:
    vpStartNote 0
    retl

# updateVoiceEvents for channel BX with no note starting (vpChannel starts
# those): a note cut, or the ramp and then an arpeggio step or a frequency
# write.
vpVoiceEvents:
    cmpb    $0, vpNoteCut(%bx)
    jne     vpCutNote
    cmpb    $0, vpActive(%bx)
    je      1f
    vpRamp  vpOutputVolume(%bx)
1:  cmpb    $1, vpArpeggioOn(%bx)
    je      vpArpeggioStep
    cmpb    $0, vpFreqChanged(%bx)
    je      2f
    movb    $0, vpFreqChanged(%bx)
    movw    vpFreqValue(,%ebx,4), %cx
    jmp     vpWriteFrequency
2:  retl

vpCutNote:
    movb    $0, vpNoteCut(%bx)
    movb    $0, vpActive(%bx)
    jmp     vpStopVoice

# Voice BX's frequency register to CX.
vpWriteFrequency:
    vpSelectVoice
    movw    %bp, %dx
    movb    $vpRegFrequency, %al
    outb    %al, %dx
    incw    %dx
    movw    %cx, %ax
    outw    %ax, %dx
    retl

# The frequency of the arpeggio's step, then the next step: the note's, its
# first offset's, its second's, and round again.
vpArpeggioStep:
    movb    vpArpStep(%bx), %cl
    leal    vpFreqValue(,%ebx,4), %esi
    testb   %cl, %cl
    jz      1f
    leal    vpArpFreqX(,%ebx,4), %esi
    cmpb    $1, %cl
    je      1f
    leal    vpArpFreqY(,%ebx,4), %esi
1:  incb    %cl
    cmpb    $3, %cl
    jb      2f
    xorb    %cl, %cl
2:  movb    %cl, vpArpStep(%bx)
    movw    (%esi), %cx
    jmp     vpWriteFrequency

# gf1StopVoice for voice BX.
vpStopVoice:
    movw    $vpStopSequence, %si
    vpStop
    retl

)");
