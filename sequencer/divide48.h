// Division of a 48-bit numerator by a 32-bit divisor. Where the quotient
// fits 32 bits it is one wide divide (platform.h's divideWide, on the 386
// one instruction); the DOS build has no runtime routines for 64-bit
// division, so a larger quotient is found with 32-bit arithmetic.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// (high:low) / divisor, rounded down, cut to its low 32 bits; 0 for a
// divisor of 0.
inline uint32_t divide48(uint32_t low, uint16_t high, uint32_t divisor) {
    if (divisor == 0) return 0;
    // Every divisor above 16 bits exceeds the numerator's top 16 bits.
    if (high < divisor) return divideWide(high, low, divisor);
    // Long division in 16-bit digits: each partial dividend is below
    // divisor x 65536, so it fits 32 bits. The top digit's quotient lies
    // above bit 31 and is dropped.
    uint32_t rest = high % divisor;
    uint32_t part = rest << 16 | low >> 16;
    uint32_t upper = part / divisor;
    part = (part % divisor) << 16 | (low & 0xFFFF);
    return upper << 16 | part / divisor;
}
