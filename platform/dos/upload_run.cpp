// The GF1 upload's run on the 386 (portUploadRun, platform/platform.h): for
// each byte the five port writes of gf1PokeDramAt, in their order, with
// their values, in a loop written by hand.
//
// No port of the card fits the 8-bit immediate of `out`, and each of the
// five writes goes to another port than the one before, so a byte costs
// five writes and five changes of DX at the least. What stays: the
// register numbers and the address's bits 16..19 go out by outsb from a
// table of eight bytes' worth, the address's low bits are one lea from the
// run's first, and the data byte is loaded and flipped; eight bytes a
// round, so the loop's own cost is shared by eight.
#include <stdint.h>

#include "gf1/gf1.h"
#include "platform/platform.h"

namespace {

constexpr int bytesPerRound = 8;
static_assert(gf1DataLow == gf1RegisterSelect + 1 && gf1DataHigh == gf1RegisterSelect + 2 &&
                  gf1DramData == gf1DataHigh + 2,
              "the loop steps DX between the card's ports by these distances");

// What outsb sends for one byte: the register of the address's bits 0..15,
// the register of bits 16..19, then those bits.
struct ByteSelects {
    uint8_t lowRegister, highRegister, high;
};
ByteSelects roundSelects[bytesPerRound];

}  // namespace

bool portUploadRun(uint16_t port, uint16_t low, uint8_t high, const uint8_t* bytes, uint16_t count,
                   uint8_t flip) {
    for (ByteSelects& s : roundSelects) s = {gf1RegDramLow, gf1RegDramHigh, high};
    uint16_t rounds = uint16_t(count / bytesPerRound);
    uint16_t rest = uint16_t(count % bytesPerRound);
    // ECX: the rounds after the first in its high word (a round without one
    // to follow borrows from it), the bytes past the rounds in CH, the flip
    // in CL.
    uint32_t counts = uint32_t(rounds - 1) << 16 | uint32_t(rest) << 8 | flip;
    uint16_t registerSelect = uint16_t(port + gf1RegisterSelect);
    asm volatile(R"(
    testw   %[rounds], %[rounds]
    jz      3f
1:  movw    $%c[selects], %%si
    .irp    k, 0, 1, 2, 3, 4, 5, 6, 7
    outsb                               # the register of bits 0..15
    incw    %%dx
    leaw    \k(%%di), %%ax
    outw    %%ax, %%dx                  # the byte's address, bits 0..15
    decw    %%dx
    outsb                               # the register of bits 16..19
    addw    $2, %%dx
    outsb                               # bits 16..19
    addw    $2, %%dx
    movb    \k(%%bx), %%al
    xorb    %%cl, %%al
    outb    %%al, %%dx                  # the byte, flipped
    subw    $4, %%dx
    .endr
    addw    $8, %%bx
    addw    $8, %%di
    subl    $0x10000, %%ecx
    jnc     1b
3:  testb   %%ch, %%ch
    jz      5f
4:  movw    $%c[selects], %%si
    outsb
    incw    %%dx
    movw    %%di, %%ax
    outw    %%ax, %%dx
    decw    %%dx
    outsb
    addw    $2, %%dx
    outsb
    addw    $2, %%dx
    movb    (%%bx), %%al
    xorb    %%cl, %%al
    outb    %%al, %%dx
    subw    $4, %%dx
    incw    %%bx
    incw    %%di
    decb    %%ch
    jnz     4b
5:
)"
                 : "+d"(registerSelect), "+b"(bytes), "+D"(low), "+c"(counts)
                 : [rounds] "r"(rounds), [selects] "i"(roundSelects)
                 : "ax", "si", "memory", "cc");
    return true;
}
