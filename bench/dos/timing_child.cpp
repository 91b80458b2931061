// A DOS child that measures how far the launcher's music has come in a given
// time. Its command line (the launcher's own) holds, in hex, the offset of
// the launcher's PlayerData in its segment; the launcher's PSP is the
// child's parent (PSP:0x16).
//
// The clock is timer channel 2, which the player leaves alone: started at
// 65,536 counts, latched and read at every poll. Each poll also reads the
// player's sixteen-step interrupt counter and its tempo: every step is one
// interrupt of the player, a sixteenth of a tick of 2.5 / tempo s. When the
// clock has run the given seconds, "timing.txt" gets the clock's counts, the
// longest stretch between two polls, and per tempo the player's interrupts;
// then the child exits with code 0.
#include <stddef.h>

#include "platform/dos/cpu.h"
#include "platform/dos/dos_call.h"
#include "platform/dos/start.h"
#include "player/player_data.h"

constexpr uint16_t pitChannel2Port = 0x42;
constexpr uint16_t pitControlPort = 0x43;
constexpr uint16_t speakerControlPort = 0x61;
constexpr uint32_t pitHz = 1193182;
constexpr uint32_t measureSeconds = 30;

static uint32_t interruptsAtTempo[256];
static char text[256 * 16 + 64];
static uint16_t textLength;

static uint16_t readChannel2() {
    outb(pitControlPort, 0x80);  // latch channel 2
    uint8_t low = inb(pitChannel2Port);
    uint8_t high = inb(pitChannel2Port);
    return uint16_t(low | high << 8);
}

static void put(const char* s) {
    while (*s) text[textLength++] = *s++;
}

static void putNumber(uint32_t n) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n);
    while (count) text[textLength++] = digits[--count];
}

static uint16_t hexArgument(uint16_t psp) {
    setFs(psp);
    uint8_t length = fsRead8(0x80);
    uint16_t value = 0;
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t c = fsRead8(uint16_t(0x81 + i));
        if (c >= '0' && c <= '9')
            value = uint16_t(value << 4 | (c - '0'));
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            value = uint16_t(value << 4 | ((c | 0x20) - 'a' + 10));
    }
    return value;
}

extern "C" void programMain() {
    uint16_t psp = getCs();
    uint16_t data = hexArgument(psp);
    setFs(psp);
    uint16_t launcher = fsRead16(0x16);
    uint16_t subTickAt = uint16_t(data + offsetof(PlayerData, subTick));
    uint16_t tempoAt = uint16_t(data + offsetof(PlayerData, tempo));

    // Channel 2's gate on, the speaker off; rate generator from 65,536.
    outb(speakerControlPort, uint8_t((inb(speakerControlPort) & 0xFC) | 0x01));
    outb(pitControlPort, 0xB4);
    outb(pitChannel2Port, 0);
    outb(pitChannel2Port, 0);

    uint16_t count = readChannel2();
    setFs(launcher);
    uint8_t subTick = fsRead8(subTickAt);
    uint32_t elapsed = 0, longestPoll = 0;
    while (elapsed < measureSeconds * pitHz) {
        uint16_t now = readChannel2();
        uint16_t passed = uint16_t(count - now);
        count = now;
        elapsed += passed;
        if (passed > longestPoll) longestPoll = passed;
        setFs(launcher);
        uint8_t s = fsRead8(subTickAt);
        uint8_t tempo = fsRead8(tempoAt);
        interruptsAtTempo[tempo] += uint8_t(subTick - s) & 15;
        subTick = s;
    }

    put("elapsed ");
    putNumber(elapsed);
    put("\r\nlongest-poll ");
    putNumber(longestPoll);
    put("\r\n");
    for (int t = 0; t < 256; ++t) {
        if (!interruptsAtTempo[t]) continue;
        put("tempo ");
        putNumber(uint32_t(t));
        put(" ");
        putNumber(interruptsAtTempo[t]);
        put("\r\n");
    }
    DosRegisters r = dosRegisters(0x3C00);  // create, normal attributes
    r.edx = uint16_t(reinterpret_cast<uintptr_t>("timing.txt"));
    dosCall(&r);
    if (!dosFailed(r)) {
        uint16_t file = uint16_t(r.eax);
        DosRegisters w = dosRegisters(0x4000);
        w.ebx = file;
        w.ecx = textLength;
        w.edx = uint16_t(reinterpret_cast<uintptr_t>(text));
        dosCall(&w);
        DosRegisters c = dosRegisters(0x3E00);
        c.ebx = file;
        dosCall(&c);
    }
    DosRegisters end = dosRegisters(0x4C00);
    dosCall(&end);
}
