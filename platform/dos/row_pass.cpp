// The row reader's decoding of one packed row (readEntries in
// sequencer/row_reader.cpp) written by hand for the 386 (see row_pass.h).
// It follows the compiled reader entry by entry: the same ChannelState
// comes of every row, which bench/dos/port_stream_test.cpp holds through
// the port accesses that follow from it.
//
// SI is the read position in the pattern segment (FS), DI the offset where
// reading stops; a byte past it reads as 0 and moves nothing. Where five
// bytes or more are left, an entry's data is read by lodsb with no test;
// closer to the stop, each byte is tested. BX is the entry's channel, CL
// its head.
#include "platform/dos/row_pass.h"

#include <stddef.h>

#include "loader/s3m_format.h"
#include "player/player_data.h"
#include "sequencer/command_list.h"
#include "sequencer/divide48.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_position.h"

// The longest entry's data: a note and its instrument, a volume, a command
// and its info.
constexpr int longestEntryData = 5;
// dosReadEntries compares the bytes left after an entry's head with this number before it takes
// the path without tests. Were an entry able to carry more, lodsb could run past the stop on that
// path. The sum must agree with the last byte of rpEntrySize, the 5 that an entry with all three
// parts announces.
static_assert(longestEntryData == 2 + 1 + 2);

// The note a note byte names (octave x 12 + semitone), or 0xFF where that
// lies past the period table and nothing starts. Worked out when the song
// starts, so that its 256 bytes lie in the program's uninitialised data.
struct NoteTable {
    // The reader indexes this with the whole note byte, zero-extended, so 256 entries spare it a
    // range check. The note cut byte is compared before the lookup, so its entry here has no
    // effect on a cut.
    uint8_t of[256];
};
// Constant evaluation lets the assertion below check the mapping at build time, while
// dosPrepareInstruments calls the same function at run time to fill the table. Byte 0x4A, for
// example, gives 4 x 12 + 10 = 58.
static constexpr uint8_t noteOfByte(int byte) {
    // The low half of the byte is not held to 0..11: 0x0C gives 12, the same note as 0x10. Only
    // the sum is judged, in the next line.
    int note = (byte >> 4) * 12 + (byte & 0x0F);
    // The assertion below pins noteCount to 96, as 95 is accepted and 96 is not. A valid note
    // therefore never equals 0xFF, and the reader's one unsigned comparison with the note count
    // rejects the marker. Byte 0x7F gives 7 x 12 + 15 = 99 and becomes 0xFF.
    return note < noteCount ? uint8_t(note) : 0xFF;
}
// These cases fix both edges of the table, the carry of a large low half into the next octave, and
// a high byte, 0xFE, whose sum of 194 must be refused and not stored as a note.
static_assert(noteOfByte(0x00) == 0 && noteOfByte(0x7B) == 95 && noteOfByte(0x80) == 0xFF &&
              noteOfByte(0x0C) == 12 && noteOfByte(0xFE) == 0xFF);

extern "C" {
// C linkage gives the names the assembly uses as they stand. This table is defined in C++ below,
// while the three arrays after it get their storage in the assembly's .bss, so a change of their
// type or length has to be made in both places.
extern NoteTable rowPassNotes;
// The index is the instrument number itself, hence one entry more than there are slots. Entry 0
// stays zero and serves the numbers above the last slot, for which the reader sets EDX to 0.
// Instrument byte 0 never gets that far: it keeps what the channel has.
extern uint32_t dosInstrumentStartWords[instrumentSlots + 1];
// The reader copies this word for samples without a loop too. There it does no harm, because the
// voice pass writes the loop start only where the channel's looped flag is 1, and otherwise writes
// the note's own start a second time.
extern uint32_t dosInstrumentLoopStartWords[instrumentSlots + 1];
// A single end word covers both kinds of sample, so the voice pass writes its end registers from
// the same array whether the sample loops or not.
extern uint32_t dosInstrumentEndWords[instrumentSlots + 1];
}
// Until dosPrepareInstruments has run this holds the zeros of the start-up code, and every note
// byte but the cut would read as note 0. The table must be filled before the first row is read.
NoteTable rowPassNotes;

// The notes of the note bytes, and the card address words of each
// instrument's sample (see the .bss below), from the card paragraphs the
// upload gave the samples: a note start's addresses are these with the
// channel's sample offset added, as startNote (sequencer/voice_update.cpp)
// works them out.
extern "C" void dosPrepareInstruments() {
    // The counter is an int because a byte-wide one would wrap from 255 to 0 and never end the
    // loop.
    for (int byte = 0; byte < 256; ++byte) rowPassNotes.of[byte] = noteOfByte(byte);
    // Counting starts at 1 so that entry 0 of the three arrays keeps the zeros it got at start-up,
    // which the reader relies on for numbers that name no record.
    for (int number = 1; number <= instrumentSlots; ++number) {
        // Instrument 1 is record 0. The assembly applies the same shift by one when it adds the
        // table's address less one record size to number x record size, so instrument 3 reaches
        // record 2 in both.
        const SampleSlot& slot = playerData.sampleTable[number - 1];
        // A paragraph is 16 bytes, so paragraph 0x0123 is card address 0x1230. A 16-bit paragraph
        // gives an address of at most 20 bits, which leaves room for the shift by 9 below.
        uint32_t sample = uint32_t(slot.dataParagraph) * 16;
        // Address 0x1230 becomes 0x00246000: 0x0024 for the high register and 0x6000 for the low
        // one. The shift can be done before the sample offset is known, since the reader adds the
        // offset shifted by 9 as well. Offset 0x100 adds 0x20000 and gives 0x00266000, with a
        // carry between the halves handled by the one 32-bit addition.
        dosInstrumentStartWords[number] = sample << 9;
        // The loop start is counted from the sample's first byte, so the two are added before the
        // shift: 0x1230 + 0x40 = 0x1270 gives 0x0024E000.
        dosInstrumentLoopStartWords[number] = (sample + slot.loopBegin) << 9;
        // A loop end of 0 means the sample does not loop, and its length gives the end instead.
        // The reader sets the channel's looped flag by the same test, and the two must stay in
        // step or a voice would loop to the wrong end. With loop end 0 and length 0x800, address
        // 0x1A30 gives 0x00346000.
        dosInstrumentEndWords[number] = (sample + (slot.loopEnd != 0 ? slot.loopEnd : slot.length)) << 9;
    }
}

// For a quotient that does not fit 32 bits (never for the periods the
// reader sets; kept so the result is the same whatever).
extern "C" uint32_t rowPassDivide(uint32_t low, uint16_t high, uint32_t divisor) {
    // The reader comes here when the numerator's high word is not below the period, as then the
    // quotient would need more than 32 bits and divl would raise a divide error. The arguments
    // arrive in EAX, EDX and ECX, so the caller saves ECX around the call: CL still holds the
    // entry's head, which is tested for a volume and a command afterwards.
    return divide48(low, high, divisor);
}

// Nothing calls this function. The attribute makes the compiler emit it all the same, because its
// body carries the .set lines that give the assembly below its addresses and constants. The
// symbols take effect when the text is assembled, so the function never has to run.
[[gnu::used]] static void rowPassSymbols() {
    // playerData is one global object, so the addresses of its members are link-time constants, as
    // the "i" operands require.
    PlayerData& d = playerData;
    // The symbols are bare addresses and carry no type. The assembly supplies the width itself:
    // byte arrays are indexed by BX, word arrays by EBX x 2 and doubleword arrays by EBX x 4. A
    // member of PlayerData whose element type changes needs its moves and scales changed below.
    // GCC allows 30 operands in one asm statement, so the 48 symbols are split over two.
    asm(".set rpChannelMap, %c0\n\t"
        ".set rpVolume, %c1\n\t"
        ".set rpOutputVolume, %c2\n\t"
        ".set rpMasterVolume, %c3\n\t"
        ".set rpVolumeTable, %c4\n\t"
        ".set rpSampleTable, %c5\n\t"
        ".set rpSampleAddr, %c6\n\t"
        ".set rpSampleLength, %c7\n\t"
        ".set rpLoopBegin, %c8\n\t"
        ".set rpLoopEnd, %c9\n\t"
        ".set rpLooped, %c10\n\t"
        ".set rpFreqNumeratorLow, %c11\n\t"
        ".set rpFreqNumeratorHigh, %c12\n\t"
        ".set rpNoteCut, %c13\n\t"
        ".set rpNoteTrigger, %c14\n\t"
        ".set rpActive, %c15\n\t"
        ".set rpNote, %c16\n\t"
        ".set rpPeriodTable, %c17\n\t"
        ".set rpPeriod, %c18\n\t"
        ".set rpBasePeriod, %c19\n\t"
        ".set rpFreqValue, %c20\n\t"
        ".set rpCommand, %c21\n\t"
        ".set rpLastCommand, %c22\n\t"
        ".set rpInfo, %c23\n\t"
        ".set rpArpStep, %c24\n\t"
        ".set rpVibratoPos, %c25\n\t"
        ".set rpSampleOffset, %c26"
        :
        : "i"(d.channelMap), "i"(d.volume), "i"(d.outputVolume), "i"(&d.masterVolume),
          "i"(d.volumeTable), "i"(d.sampleTable), "i"(d.sampleAddr), "i"(d.sampleLength),
          "i"(d.loopBegin), "i"(d.loopEnd), "i"(d.looped), "i"(d.freqNumeratorLow),
          "i"(d.freqNumeratorHigh), "i"(d.noteCut), "i"(d.noteTrigger), "i"(d.active),
          "i"(d.note), "i"(d.periodTable), "i"(d.period), "i"(d.basePeriod), "i"(d.freqValue),
          "i"(d.command), "i"(d.lastCommand), "i"(d.info), "i"(d.arpStep), "i"(d.vibratoPos),
          "i"(d.sampleOffset));
    // Slot offsets follow the structure by themselves, but the width of each load does not.
    // rpCommandsRemembering is a mask with bit n for command n. The reader compares the command
    // with rpCommandCount before it tests that mask, because btl takes a register index modulo 32
    // and command 33 would otherwise be looked up as command 1.
    asm(".set rpSlotSize, %c0\n\t"
        ".set rpSlotParagraph, %c1\n\t"
        ".set rpSlotLength, %c2\n\t"
        ".set rpSlotLoopBegin, %c3\n\t"
        ".set rpSlotLoopEnd, %c4\n\t"
        ".set rpSlotVolume, %c5\n\t"
        ".set rpSlotNumeratorLow, %c6\n\t"
        ".set rpSlotNumeratorHigh, %c7\n\t"
        ".set rpInstruments, %c8\n\t"
        ".set rpEntriesPerRow, %c9\n\t"
        ".set rpEntryChannel, %c10\n\t"
        ".set rpEntryNote, %c11\n\t"
        ".set rpEntryVolume, %c12\n\t"
        ".set rpEntryCommand, %c13\n\t"
        ".set rpNoteCutByte, %c14\n\t"
        ".set rpNoteCount, %c15\n\t"
        ".set rpMaxVolume, %c16\n\t"
        ".set rpChannelOff, %c17\n\t"
        ".set rpCommandCount, %c18\n\t"
        ".set rpCommandsRemembering, %c19\n\t"
        ".set rpLongestEntryData, %c20"
        :
        : "i"(sizeof(SampleSlot)), "i"(offsetof(SampleSlot, dataParagraph)),
          "i"(offsetof(SampleSlot, length)), "i"(offsetof(SampleSlot, loopBegin)),
          "i"(offsetof(SampleSlot, loopEnd)), "i"(offsetof(SampleSlot, volume)),
          "i"(offsetof(SampleSlot, freqNumeratorLow)), "i"(offsetof(SampleSlot, freqNumeratorHigh)),
          "i"(instrumentSlots), "i"(entriesPerRow), "i"(s3mEntryChannel), "i"(s3mEntryNote),
          "i"(s3mEntryVolume), "i"(s3mEntryCommand), "i"(s3mNoteCut), "i"(noteCount),
          "i"(maxVolume), "i"(channelOff), "i"(commandCount), "i"(commandsRemembering),
          "i"(longestEntryData));
}

// An entry's parts are handled in an order that matters. The instrument comes before the note,
// since it sets the numerator from which the note's frequency is divided, and the note byte waits
// in CH meanwhile. The volume column follows and replaces the instrument's own volume. Only BL is
// written while EBX is zero above it, because the scaled addresses use all of EBX. Below full
// master volume, a volume of 48 under a master volume of 32 gives 1536, shifted right by 6, 24, as
// the index into volumeTable.
asm(R"(
    .pushsection .rodata
# What an instrument number naming no record reads as.
rpEmptySlot:
    .skip   rpSlotSize
# The data bytes an entry head announces, by its three top bits.
rpEntrySize:
    .byte   0, 2, 1, 3, 2, 4, 3, 5
    .popsection
    .pushsection .bss
rpEntries:
    .skip   2
# The row's note starts and cuts as its entries set them: no fewer than the
# voice pass finds (a channel's second entry may set its own again, the
# song's end clears them), so a pass whose budget this fits needs no test
# of its groups (voice_pass.cpp).
    .globl dosRowEvents
dosRowEvents:
    .skip   1
    .balign 4
# Bit c for each channel c whose level the reading worked out (cleared by
# the caller before it reads).
    .globl dosRowLevels
dosRowLevels:
    .skip   4
    .balign 4
    .globl dosPositionWords, dosLoopStartWords, dosEndWords
# Per channel: the card address where its note starts (its sample and its
# sample offset, which the command pass sets too), of the sample's loop
# start (where it loops) and of its loop end or its end, shifted left by 9
# as the address registers take them: the high word goes to the high
# register, the low word to the low one (a note start's, voice_pass.cpp).
dosPositionWords:
    .skip   4 * 32
dosLoopStartWords:
    .skip   4 * 32
dosEndWords:
    .skip   4 * 32
# The same words of each instrument's sample without an offset, by
# instrument number 1..100; 0 for the numbers that name no record.
# Worked out when the song starts (dosPrepareInstruments).
    .globl dosInstrumentStartWords, dosInstrumentLoopStartWords, dosInstrumentEndWords
dosInstrumentStartWords:
    .skip   4 * (rpInstruments + 1)
dosInstrumentLoopStartWords:
    .skip   4 * (rpInstruments + 1)
dosInstrumentEndWords:
    .skip   4 * (rpInstruments + 1)
    .popsection

# The next data byte into AL, with no test: five or more are left.
.macro rpFastByte
    lodsb   %fs:(%si), %al
.endm

# The next data byte into AL, or 0 at the stop.
.macro rpCheckedByte
    xorb    %al, %al
    cmpw    %si, %di
    je      .LrpStop\@
    movb    %fs:(%si), %al
    incw    %si
.LrpStop\@:
.endm

# The level channel BX sounds at: its volume scaled by the master volume,
# through volumeTable (computeOutputVolume); the channel marked in
# dosRowLevels.
.macro rpOutputVolume
    movzbl  %al, %eax                   # the volume, just stored
    cmpb    $rpMaxVolume, rpMasterVolume
    je      .LrpLevel\@                 # at the full master volume the volume is the index
    mulb    rpMasterVolume
    shrw    $6, %ax
    cmpw    $rpMaxVolume, %ax
    jbe     .LrpLevel\@
    movw    $rpMaxVolume, %ax
.LrpLevel\@:
    movb    rpVolumeTable(%eax), %al
    movb    %al, rpOutputVolume(%bx)
    btsl    %ebx, dosRowLevels
.endm

# An entry's data for channel BX, head CL, each byte fetched by `byte`:
# readNote, the volume, readCommand. Then the next entry.
.macro rpEntryData byte
    testb   $rpEntryNote, %cl
    jz      .LrpNoNote\@
    \byte
    movb    %al, %ch                    # the note byte
    \byte
    testb   %al, %al
    jz      .LrpSameInstrument\@
    # takeInstrument: the record of instruments 1..100 and its card
    # addresses, else the empty one's (EDX 0).
    xorl    %edx, %edx
    movl    $rpEmptySlot, %ebp
    cmpb    $rpInstruments, %al
    ja      .LrpSlot\@
    movzbl  %al, %edx
    imull   $rpSlotSize, %edx, %ebp
    addl    $rpSampleTable - rpSlotSize, %ebp
.LrpSlot\@:
    movb    rpSlotVolume(%ebp), %al
    cmpb    $rpMaxVolume, %al
    jbe     .LrpVolumeFits\@
    movb    $rpMaxVolume, %al
.LrpVolumeFits\@:
    movb    %al, rpVolume(%bx)
    rpOutputVolume
    movw    rpSlotParagraph(%ebp), %ax
    movw    %ax, rpSampleAddr(,%ebx,2)
    movw    rpSlotLength(%ebp), %ax
    movw    %ax, rpSampleLength(,%ebx,2)
    movw    rpSlotLoopBegin(%ebp), %ax
    movw    %ax, rpLoopBegin(,%ebx,2)
    movw    rpSlotLoopEnd(%ebp), %ax
    movw    %ax, rpLoopEnd(,%ebx,2)
    testw   %ax, %ax
    setnz   rpLooped(%bx)
    movl    rpSlotNumeratorLow(%ebp), %eax
    movl    %eax, rpFreqNumeratorLow(,%ebx,4)
    movw    rpSlotNumeratorHigh(%ebp), %ax
    movw    %ax, rpFreqNumeratorHigh(,%ebx,2)
    movzwl  rpSampleOffset(,%ebx,2), %eax
    shll    $9, %eax                    # the offset's part of the address words
    addl    dosInstrumentStartWords(,%edx,4), %eax
    movl    %eax, dosPositionWords(,%ebx,4)
    movl    dosInstrumentLoopStartWords(,%edx,4), %eax
    movl    %eax, dosLoopStartWords(,%ebx,4)
    movl    dosInstrumentEndWords(,%edx,4), %eax
    movl    %eax, dosEndWords(,%ebx,4)
.LrpSameInstrument\@:
    cmpb    $rpNoteCutByte, %ch
    jne     .LrpNotCut\@
    movb    $1, rpNoteCut(%bx)
    incb    dosRowEvents
    movb    $0, rpNoteTrigger(%bx)
    jmp     .LrpNoNote\@
.LrpNotCut\@:
    movzbl  %ch, %eax
    movb    rowPassNotes(%eax), %al
    cmpb    $rpNoteCount, %al
    jae     .LrpNoNote\@                # past the table: nothing starts
    movb    $1, rpNoteTrigger(%bx)
    incb    dosRowEvents
    movb    $1, rpActive(%bx)
    movb    $0, rpNoteCut(%bx)
    movb    %al, rpNote(%bx)
    movzbl  %al, %eax
    movl    rpPeriodTable(,%eax,4), %ebp
    movl    %ebp, rpPeriod(,%ebx,4)
    movl    %ebp, rpBasePeriod(,%ebx,4)
    # computeFreq: one divide where the quotient fits.
    movl    rpFreqNumeratorLow(,%ebx,4), %eax
    movzwl  rpFreqNumeratorHigh(,%ebx,2), %edx
    cmpl    %ebp, %edx
    jae     .LrpSlowDivide\@
    divl    %ebp
    jmp     .LrpDivided\@
.LrpSlowDivide\@:
    pushl   %ecx
    movl    %ebp, %ecx
    calll   rowPassDivide
    popl    %ecx
.LrpDivided\@:
    movl    %eax, rpFreqValue(,%ebx,4)
.LrpNoNote\@:
    testb   $rpEntryVolume, %cl
    jz      .LrpNoVolume\@
    \byte
    cmpb    $rpMaxVolume, %al
    jbe     .LrpColumnFits\@
    movb    $rpMaxVolume, %al
.LrpColumnFits\@:
    movb    %al, rpVolume(%bx)
    rpOutputVolume
.LrpNoVolume\@:
    testb   $rpEntryCommand, %cl
    jz      rpNextEntry
    \byte
    movb    %al, %dh                    # the command
    \byte
    movb    %dh, rpCommand(%bx)
    # Info 0 repeats the info of the same command where it remembers.
    testb   %al, %al
    jnz     .LrpNewInfo\@
    cmpb    rpLastCommand(%bx), %dh
    jne     .LrpNewInfo\@
    cmpb    $rpCommandCount, %dh
    jae     .LrpNewInfo\@
    movzbl  %dh, %edx
    movl    $rpCommandsRemembering, %ebp
    btl     %edx, %ebp
    jc      rpNextEntry
.LrpNewInfo\@:
    movb    %al, rpInfo(%bx)
    movb    $0, rpArpStep(%bx)
    movb    $0, rpVibratoPos(%bx)
    jmp     rpNextEntry
.endm

    .text
    .globl dosReadEntries
dosReadEntries:                         # AX the offset, DX the bytes left
    pushl   %ebp
    pushl   %esi
    pushl   %edi
    pushl   %ebx
    movw    %ax, %si
    movw    %ax, %di
    addw    %dx, %di                    # the stop
    movw    $0, rpEntries
    movb    $0, dosRowEvents
    xorl    %ebx, %ebx
rpNextEntry:
    cmpw    %si, %di
    je      rpDone                      # past the stop: the row ends
    movb    %fs:(%si), %cl
    testb   %cl, %cl
    jz      rpRowEnd
    cmpw    $rpEntriesPerRow, rpEntries
    je      rpDone                      # a 33rd entry: left unread
    incw    %si
    incw    rpEntries
    movb    %cl, %bl
    andb    $rpEntryChannel, %bl
    cmpb    $rpChannelOff, rpChannelMap(%bx)
    je      rpSkipEntry
    movw    %di, %ax
    subw    %si, %ax
    cmpw    $rpLongestEntryData, %ax
    jb      rpNearStop
    rpEntryData rpFastByte
rpNearStop:
    rpEntryData rpCheckedByte

# An unplayed channel's entry: its data passed over, up to the stop.
rpSkipEntry:
    movb    %cl, %al
    shrb    $5, %al
    movzbl  %al, %eax
    movzbw  rpEntrySize(%eax), %ax
    movw    %di, %dx
    subw    %si, %dx
    cmpw    %dx, %ax
    jbe     1f
    movw    %dx, %ax
1:  addw    %ax, %si
    jmp     rpNextEntry

rpRowEnd:
    incw    %si
rpDone:
    movw    %si, %ax
    popl    %ebx
    popl    %edi
    popl    %esi
    popl    %ebp
    retl
)");
