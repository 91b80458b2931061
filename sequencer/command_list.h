// The tracker's commands, by the number a pattern entry stores (1 is A,
// 26 is Z), and what this player does with each: whether the command pass
// acts on it, and whether an info byte of 0 repeats the command's last info
// (the row reader's parameter memory). The routine table, the row reader,
// the module report, the module builder and the tests all take their
// command numbers and rules from here.
#pragma once

#include <stdint.h>

enum Command : uint8_t {
    commandNone = 0,
    commandSpeed,                         // A  speed, or from 0x20 the tempo
    commandPositionJump,                  // B
    commandPatternBreak,                  // C
    commandVolumeSlide,                   // D
    commandPortamentoDown,                // E
    commandPortamentoUp,                  // F
    commandTonePortamento,                // G
    commandVibrato,                       // H
    commandTremor,                        // I
    commandArpeggio,                      // J
    commandVibratoVolumeSlide,            // K
    commandTonePortamentoVolumeSlide,     // L
    commandChannelVolume,                 // M
    commandChannelVolumeSlide,            // N
    commandSampleOffset,                  // O
    commandPanningSlide,                  // P
    commandRetrigger,                     // Q
    commandTremolo,                       // R
    commandSpecial,                       // S
    commandTempo,                         // T  not acted on: A sets the tempo
    commandFineVibrato,                   // U
    commandGlobalVolume,                  // V
    commandGlobalVolumeSlide,             // W
    commandPanning,                       // X
    commandPanbrello,                     // Y
    commandMidiMacro,                     // Z
    commandCount                          // numbers from here on name no command
};

// A's info from this value on sets the tempo; below it, the speed.
constexpr uint8_t firstTempoInfo = 0x20;

// What the player does with a command, as bits.
constexpr uint8_t commandActs = 0x01;       // a routine of the command pass acts on it
constexpr uint8_t commandRemembers = 0x02;  // info 0 repeats the last info of the same command

constexpr uint8_t commandUse[commandCount] = {
    0,                                    // none
    commandActs,                          // A
    commandActs,                          // B
    commandActs,                          // C
    commandActs | commandRemembers,       // D
    commandActs | commandRemembers,       // E
    commandActs | commandRemembers,       // F
    commandRemembers,                     // G
    commandActs | commandRemembers,       // H
    commandRemembers,                     // I
    commandActs | commandRemembers,       // J
    commandRemembers,                     // K
    commandRemembers,                     // L
    0,                                    // M
    0,                                    // N
    commandActs,                          // O
    0,                                    // P
    commandRemembers,                     // Q
    0,                                    // R
    0,                                    // S
    0,                                    // T
    0,                                    // U
    0,                                    // V
    0,                                    // W
    0,                                    // X
    0,                                    // Y
    0,                                    // Z
};

// Any byte may stand in a pattern; numbers past Z are stored and do nothing.
constexpr bool commandActedOn(uint8_t command) {
    return command < commandCount && (commandUse[command] & commandActs);
}
// As bits by number, so that the row reader's test needs no table load.
constexpr uint32_t commandsRemembering = [] {
    uint32_t bits = 0;
    for (uint8_t command = 0; command < commandCount; ++command)
        if (commandUse[command] & commandRemembers) bits |= uint32_t(1) << command;
    return bits;
}();
constexpr bool commandRemembersInfo(uint8_t command) {
    return command < commandCount && (commandsRemembering >> command & 1);
}

// The letter a tracker shows for a command from A to Z.
constexpr char commandLetter(uint8_t command) { return char('A' + command - 1); }
constexpr uint8_t commandOfLetter(char letter) { return uint8_t(letter - 'A' + 1); }

// One past the highest command the pass acts on: the routine table's size.
constexpr uint8_t commandRoutineCount = [] {
    uint8_t count = 0;
    for (uint8_t command = 0; command < commandCount; ++command)
        if (commandActedOn(command)) count = uint8_t(command + 1);
    return count;
}();
