// What a run of straight-line code holds: its instruction count and how many
// of its instructions carry an operand-size (66h) or address-size (67h)
// prefix, the price of 32-bit code in real mode. Decoded once per block with
// Capstone and kept, so that counting costs one lookup per executed block.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace dosbench {

struct BlockCensus {
    uint32_t instructions = 0;
    uint32_t operandPrefixed = 0;  // 66h
    uint32_t addressPrefixed = 0;  // 67h
    uint32_t eitherPrefixed = 0;
};

class BlockCensusCache {
public:
    BlockCensusCache();
    ~BlockCensusCache();
    BlockCensusCache(const BlockCensusCache&) = delete;
    BlockCensusCache& operator=(const BlockCensusCache&) = delete;

    // The census of the `size` bytes at linear `address`, decoded as 16-bit
    // code from `code` on first sight. Code never changes under the program
    // (it writes data only), so a block is decoded once.
    const BlockCensus& census(uint32_t address, uint32_t size, const uint8_t* code);

    // Census of code that did not decode to the block's full size (none
    // expected; a mismatch would make every count doubtful).
    uint64_t undecodedBlocks() const { return undecoded_; }

private:
    BlockCensus decode(uint32_t address, uint32_t size, const uint8_t* code);

    size_t handle_;  // csh
    std::unordered_map<uint64_t, BlockCensus> blocks_;
    uint64_t undecoded_ = 0;
};

}  // namespace dosbench
