/*
 * Runs a byte string as operations on four GF1 cards that must stay in step, and builds such
 * strings for seeds and tests. runCardProgram() takes an operation byte, reads its operands
 * through Reader and applies it through Cards::all(), so that the cards differ only in how they
 * get through frames. checkRender() is where they part: one card is held against the reference
 * voice, the others against that card's output or voices. The first difference ends the run and is
 * returned as text. The CardProgramWriter methods at the end emit the layout that the switch
 * reads, so the two must change together.
 */
#include "fuzz/card_program.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "emu/gf1_card.h"
#include "fuzz/card_reference.h"

namespace fuzz {

namespace {

constexpr uint16_t base = 0x220;
// Every port of the card, and two beside it.
constexpr uint16_t ports[8] = {0x000, 0x102, 0x103, 0x104, 0x105, 0x107, 0x106, 0x101};

// Reads operands, as zeros once the program has run out.
struct Reader {
    const uint8_t* at;
    const uint8_t* end;
    bool more() const { return at < end; }
    // Does not move past the end: an operation cut short finishes with zeros for its missing
    // operands, and the run stops when more() is next asked.
    uint8_t byte() { return at < end ? *at++ : 0; }
    uint16_t word() {
        // Low byte first, in a statement of its own so that the order of the two reads is fixed:
        // 0x34, 0x12 give 0x1234.
        uint16_t low = byte();
        return uint16_t(low | byte() << 8);
    }
};

// The card under test, one with the portable mix loops, one that skips the
// frames the other two render, and one that skips and renders them in turn
// without being looked at in between, so that what a skip leaves to be
// moved later meets the register accesses and the renders that follow.
struct Cards {
    emu::Gf1Card fast{base, emu::Gf1Card::Loops::automatic};
    emu::Gf1Card portable{base, emu::Gf1Card::Loops::portable};
    emu::Gf1Card skipping{base, emu::Gf1Card::Loops::portable};
    emu::Gf1Card lagging{base, emu::Gf1Card::Loops::portable};
    // Counts the checkRender() calls of one run. Its parity decides whether `lagging` skips or
    // renders, so it restarts at 0 to make the same bytes take the same turns.
    unsigned renders = 0;
    template <typename F>
    void all(F f) {
        f(fast);
        f(portable);
        f(skipping);
        f(lagging);
    }
};

void writeWord(emu::Gf1Card& card, uint8_t reg, uint16_t value) {
    card.write8(base + emu::Gf1Port::registerSelect, reg);
    card.write16(base + emu::Gf1Port::dataLow, value);
}

std::string checkRender(Cards& cards, std::vector<float>& a, std::vector<float>& b, std::size_t frames) {
    if (std::string fault = renderAgainstReference(cards.fast, a, frames); !fault.empty()) return fault;
    // The reference check starts `a` from zeros; ones here make a sample that a render leaves
    // unwritten show up as a difference.
    b.assign(2 * frames, 1.0f);
    cards.portable.render(b.data(), frames);
    if (std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0) return "the two mix loops differ";
    cards.skipping.skip(frames);
    if (std::string fault = voicesDiffer(cards.skipping, cards.fast); !fault.empty()) return "skipped: " + fault;
    // Even counts skip and odd ones render: the run's first call leaves skipped frames behind, and
    // the second must still match `a` bit for bit. The voices of `lagging` are not compared here,
    // since looking at them between the two would spoil what this card is for.
    if (cards.renders++ % 2 == 0) {
        cards.lagging.skip(frames);
    } else {
        b.assign(2 * frames, 1.0f);
        cards.lagging.render(b.data(), frames);
        if (std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0) return "a render after a skip differs";
    }
    // The range test alone would let a NaN through, because fabs(NaN) > 1 is false.
    for (float x : a)
        if (!std::isfinite(x) || std::fabs(x) > 1.0f) return "output outside -1..1";
    for (int v = 0; v < emu::Gf1Card::voiceCount; ++v) {
        const emu::Gf1Voice& voice = cards.fast.voice(v);
        if (voice.address.position > emu::Gf1Card::positionMask) {
            char state[160];
            std::snprintf(state, sizeof state, "voice %d: position %#x outside card memory (bounds %#x..%#x, step %u, control %#x)",
                          v, voice.address.position, voice.address.low, voice.address.high, voice.address.step,
                          voice.address.control);
            return state;
        }
        if (voice.volume.position > 0xFFF) return "a volume outside 12 bits";
    }
    return {};
}

}  // namespace

// The static cards and buffers rule out concurrent calls. `frameBudget` is this call's own copy
// and counts down with each render operation.
std::string runCardProgram(const uint8_t* program, std::size_t size, std::size_t frameBudget) {
    static Cards cards;  // the same four for every run: power-on state through reset()
    cards.renders = 0;
    static std::vector<float> a, b;
    // Mutes are cleared one by one because readPort operations of an earlier run may have toggled
    // them; without that the same bytes could give another result.
    cards.all([](emu::Gf1Card& c) {
        c.reset();
        for (int v = 0; v < emu::Gf1Card::voiceCount; ++v) c.setMuted(v, false);
    });
    Reader in{program, program + size};
    while (in.more()) {
        // Three bits name exactly the eight operations, so any byte is valid and its upper five
        // bits are ignored: 0x0D is render, just as 0x05 is.
        switch (CardOp(in.byte() & 7)) {
        case selectVoice: {
            uint8_t v = in.byte();
            cards.all([&](emu::Gf1Card& c) { c.write8(base + emu::Gf1Port::voiceSelect, v); });
            break;
        }
        case writeRegister16: {
            uint8_t reg = in.byte();
            uint16_t value = in.word();
            cards.all([&](emu::Gf1Card& c) { writeWord(c, reg, value); });
            break;
        }
        case writeRegister8: {
            uint8_t reg = in.byte(), value = in.byte();
            cards.all([&](emu::Gf1Card& c) {
                c.write8(base + emu::Gf1Port::registerSelect, reg);
                c.write8(base + emu::Gf1Port::dataHigh, value);
            });
            break;
        }
        case writePort: {
            uint16_t port = uint16_t(base + ports[in.byte() & 7]);
            uint8_t value = in.byte();
            cards.all([&](emu::Gf1Card& c) { c.write8(port, value); });
            break;
        }
        case readPort: {
            // 0x82 toggles the mute of voice 2 and reads no port; 0x02 reads ports[2], base +
            // 0x103.
            uint8_t operand = in.byte();
            if (operand & 0x80) {  // a mute toggled instead
                int v = operand & 31;
                cards.all([&](emu::Gf1Card& c) { c.setMuted(v, !c.muted(v)); });
                break;
            }
            uint16_t port = uint16_t(base + ports[operand & 7]);
            const uint8_t value = cards.fast.read8(port);
            // While the values agree, all four cards get the read, so whatever it does to a card's
            // state happens to each. The chain stops early only at a difference, which ends the
            // run.
            if (cards.portable.read8(port) != value || cards.skipping.read8(port) != value ||
                cards.lagging.read8(port) != value)
                return "the cards read differently";
            break;
        }
        case render: {
            // An operand of 0 asks for 1 frame, 2047 for 2048, and 2048 wraps to 1 again. Four
            // full renders use up the default budget of 8192; later render operations then do
            // nothing, while the other operations still run.
            std::size_t frames = std::min<std::size_t>(1 + in.word() % 2048, frameBudget);
            if (frames == 0) break;
            frameBudget -= frames;
            if (std::string fault = checkRender(cards, a, b, frames); !fault.empty()) return fault;
            break;
        }
        case fillMemory: {
            uint32_t address = in.word() | uint32_t(in.byte()) << 16;
            // A count of 0 writes nothing. If the program ends inside the fill, the bytes still
            // owed are written as zeros.
            unsigned count = in.byte();
            for (unsigned i = 0; i < count; ++i) {
                uint8_t value = in.byte();
                cards.all([&](emu::Gf1Card& c) { c.setMemory(address + i, value); });
            }
            break;
        }
        case setVoice: {
            using namespace emu::Gf1Register;
            uint8_t v = in.byte(), control = in.byte();
            const uint8_t regs16[] = {frequency, startHigh, startLow, endHigh, endLow, currentHigh, currentLow, volume};
            uint16_t values[8];
            for (uint16_t& value : values) value = in.word();
            uint8_t p = in.byte(), rate = in.byte(), low = in.byte(), high = in.byte(), rampControl = in.byte();
            cards.all([&](emu::Gf1Card& c) {
                c.write8(base + emu::Gf1Port::voiceSelect, v);
                for (int i = 0; i < 8; ++i) writeWord(c, regs16[i], values[i]);
                // The two control registers come last, the voice's own after the volume's, so that
                // positions, bounds and ramp are in place before the control bytes take effect.
                // `control` is therefore written last although it is the second operand.
                for (auto [reg, value] : {std::pair{pan, p}, {rampRate, rate}, {rampStart, low}, {rampEnd, high},
                                          {volumeControl, rampControl}, {voiceControl, control}}) {
                    c.write8(base + emu::Gf1Port::registerSelect, reg);
                    c.write8(base + emu::Gf1Port::dataHigh, value);
                }
            });
            break;
        }
        }
    }
    // Whatever the program left running plays on a little.
    if (frameBudget > 0)
        if (std::string fault = checkRender(cards, a, b, std::min<std::size_t>(frameBudget, 512)); !fault.empty())
            return fault;
    // The only direct look at the voices of `lagging`, made even when the budget is spent, so that
    // a skip at the very end is checked too.
    if (std::string fault = voicesDiffer(cards.lagging, cards.fast); !fault.empty()) return "after skips: " + fault;
    return {};
}

CardProgramWriter& CardProgramWriter::memory(uint32_t address, const std::vector<uint8_t>& data) {
    // The count operand is one byte, so longer data is split: 600 bytes become fills of 255, 255
    // and 90. Empty data adds no operation.
    for (std::size_t i = 0; i < data.size(); i += 255) {
        std::size_t n = std::min<std::size_t>(255, data.size() - i);
        op(fillMemory).word((address + i) & 0xFFFF).byte((address + i) >> 16 & 0x0F).byte(unsigned(n));
        for (std::size_t k = 0; k < n; ++k) byte(data[i + k]);
    }
    return *this;
}

CardProgramWriter& CardProgramWriter::voice(uint8_t v, uint8_t control, uint16_t frequency, uint32_t start,
                                            uint32_t end, uint32_t current, uint16_t volume, uint8_t pan,
                                            uint8_t rampRate, uint8_t rampStart, uint8_t rampEnd,
                                            uint8_t volumeControl) {
    op(setVoice).byte(v).byte(control).word(frequency);
    for (uint32_t address : {start, end, current}) {
        // Whole points become the fixed-point position that the registers take in two halves, the
        // high one first: 0x00123400 goes out as 0x0012, then 0x3400. The order start, end,
        // current matches regs16 in runCardProgram().
        uint32_t position = address << emu::Gf1Fixed::fractionBits;
        word(position >> 16).word(position & 0xFFFF);
    }
    return word(volume).byte(pan).byte(rampRate).byte(rampStart).byte(rampEnd).byte(volumeControl);
}

}  // namespace fuzz
