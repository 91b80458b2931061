/*
 * Counts the instructions and size prefixes of 16-bit code blocks: census looks a block up by
 * address and size, decodes it through the Capstone handle on a miss, and keeps the result as long
 * as the object lives.
 */
#include "block_census.h"

#include <capstone/capstone.h>

#include <stdexcept>

namespace dosbench {

BlockCensusCache::BlockCensusCache() {
    csh handle;
    if (cs_open(CS_ARCH_X86, CS_MODE_16, &handle) != CS_ERR_OK)
        throw std::runtime_error("Capstone cannot decode 16-bit x86 code");
    // decode reads each instruction's detail for its prefixes; Capstone fills that in only with
    // this option on.
    cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
    handle_ = handle;
}

BlockCensusCache::~BlockCensusCache() {
    csh handle = handle_;
    cs_close(&handle);
}

const BlockCensus& BlockCensusCache::census(uint32_t address, uint32_t size, const uint8_t* code) {
    // Address in the high half, size in the low: blocks that start together but differ in length
    // stay apart.
    uint64_t key = uint64_t(address) << 32 | size;
    auto it = blocks_.find(key);
    if (it == blocks_.end()) it = blocks_.emplace(key, decode(address, size, code)).first;
    return it->second;
}

BlockCensus BlockCensusCache::decode(uint32_t address, uint32_t size, const uint8_t* code) {
    BlockCensus c;
    cs_insn* insn = nullptr;
    size_t count = cs_disasm(handle_, code, size, address, 0, &insn);
    uint32_t decoded = 0;
    for (size_t i = 0; i < count; ++i) {
        const cs_x86& x86 = insn[i].detail->x86;
        bool operand = x86.prefix[2] == X86_PREFIX_OPSIZE;
        bool addr = x86.prefix[3] == X86_PREFIX_ADDRSIZE;
        ++c.instructions;
        c.operandPrefixed += operand;
        c.addressPrefixed += addr;
        c.eitherPrefixed += operand || addr;
        decoded += insn[i].size;
    }
    if (count) cs_free(insn, count);
    // Capstone stops at the first bytes it cannot decode, so a short total marks the block; with
    // nothing decoded it still counts as one instruction.
    if (decoded != size) {
        ++undecoded_;
        if (c.instructions == 0) c.instructions = 1;
    }
    return c;
}

}  // namespace dosbench
