// Conventional memory of the emulated PC: 1 MB, addressed by segment and
// offset (linear = segment * 16 + offset), holding the interrupt vector
// table at 0000:0000, the BIOS data area at 0040:0000 and the launcher's
// process. A page of it costs only once it is written.
#pragma once

#include <cstdint>
#include <cstring>

#include "emu/zeroed_memory.h"
#include "platform/platform.h"

namespace host {

constexpr uint32_t conventionalSize = 0x100000;

class ConventionalMemory {
public:
    ConventionalMemory() : bytes_(conventionalSize) {}
    void clear() { bytes_.clear(); }

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    static uint32_t linear(uint16_t segment, uint16_t offset) {
        return uint32_t(segment) * 16 + offset;
    }

    // Interrupt vector `number` of the table at 0000:0000.
    FarAddress vector(uint8_t number) const {
        FarAddress v;
        std::memcpy(&v, bytes_.data() + number * 4, sizeof v);
        return v;
    }
    void setVector(uint8_t number, FarAddress handler) {
        std::memcpy(bytes_.data() + number * 4, &handler, sizeof handler);
    }

private:
    emu::ZeroedMemory bytes_;
};

}  // namespace host

inline bool operator==(FarAddress a, FarAddress b) {
    return a.segment == b.segment && a.offset == b.offset;
}
