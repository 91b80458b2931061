// Division of a 48-bit numerator by a 32-bit divisor with 32-bit arithmetic
// only: the DOS build has no runtime routines for 64-bit division.
#pragma once

#include <stdint.h>

// (high:low) / divisor, rounded down, cut to its low 32 bits; 0 for a
// divisor of 0.
inline uint32_t divide48(uint32_t low, uint16_t high, uint32_t divisor) {
    if (divisor == 0) return 0;
    if (divisor <= 0xFFFF) {
        // Long division in 16-bit digits: each partial dividend is below
        // divisor x 65536, so it fits 32 bits. The top digit's quotient lies
        // above bit 31 and is dropped.
        uint32_t rest = high % divisor;
        uint32_t part = rest << 16 | low >> 16;
        uint32_t upper = part / divisor;
        part = (part % divisor) << 16 | (low & 0xFFFF);
        return upper << 16 | part / divisor;
    }
    // A divisor above 16 bits exceeds the numerator's top 16 bits, so the
    // quotient has 32 bits at most: restoring division, one bit at a time.
    uint32_t rest = high;
    uint32_t quotient = 0;
    for (int bit = 31; bit >= 0; --bit) {
        bool carry = rest & 0x80000000u;
        rest = rest << 1 | (low >> bit & 1);
        quotient <<= 1;
        if (carry || rest >= divisor) {
            rest -= divisor;
            quotient |= 1;
        }
    }
    return quotient;
}
