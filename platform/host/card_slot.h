// The GF1 card as it sits on the bus: before each access reaches it, the
// frames the timeline owes are rendered, so that every register access meets
// the card as it would be at that moment.
#pragma once

#include "emu/gf1_card.h"
#include "emu/port_device.h"
#include "platform/host/timeline.h"

namespace host {

class CardSlot final : public emu::PortDevice {
public:
    CardSlot(emu::Gf1Card& card, Timeline& timeline) : card_(card), timeline_(timeline) {}
    // The card's ports and latches; a byte at a latch reaches the card
    // without a render, as it changes nothing the card plays.
    auto portMap() { return card_.portMap(); }
    // Most accesses find nothing owed: they go straight on, the others
    // take the way through the render.
    uint8_t read8(uint16_t port) override {
        if (timeline_.owesFrames()) [[unlikely]]
            return settledRead8(port);
        return card_.Gf1Card::read8(port);
    }
    void write8(uint16_t port, uint8_t value) override {
        if (timeline_.owesFrames()) [[unlikely]]
            return settledWrite8(port, value);
        card_.Gf1Card::write8(port, value);
    }
    void write16(uint16_t port, uint16_t value) override {
        if (timeline_.owesFrames()) [[unlikely]]
            return settledWrite16(port, value);
        card_.Gf1Card::write16(port, value);
    }

private:
    [[gnu::noinline]] uint8_t settledRead8(uint16_t port) {
        timeline_.settle();
        return card_.Gf1Card::read8(port);
    }
    [[gnu::noinline]] void settledWrite8(uint16_t port, uint8_t value) {
        timeline_.settle();
        card_.Gf1Card::write8(port, value);
    }
    [[gnu::noinline]] void settledWrite16(uint16_t port, uint16_t value) {
        timeline_.settle();
        card_.Gf1Card::write16(port, value);
    }

    emu::Gf1Card& card_;
    Timeline& timeline_;
};

}  // namespace host
