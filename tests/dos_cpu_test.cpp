// MUZAK.COM's first instructions on the processors before the 386, which
// DOSBox does not offer. The real image runs in Unicorn's 16-bit mode with
// the DOS services it calls served here. Unicorn's FLAGS behave as a 386's;
// after each pushf the test rewrites the word it pushed as an 8086 (bits
// 12 to 15 always 1) or an 80286 in real mode (always 0) would have stored
// it. On those the program must run only 8086 instructions, run
// "main.pcx" with its command line and exit with code 0, and reach no port;
// on a 386 it goes on into the launcher, which tries to open its module.
// Then the interrupt-8 entry of the same image on its own, at each kind of
// sub-tick.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "player/player_data.h"

namespace fs = std::filesystem;

namespace {

const fs::path muzakCom = fs::path(MUZAK_BIN_DIR) / "MUZAK.COM";

constexpr uint16_t psp = 0x1000;
constexpr uint32_t memorySize = 0x100000;
constexpr uint32_t flagCarry = 0x0001;
constexpr int instructionLimit = 1'000'000;

enum class Cpu { I8086, I80286, I80386 };

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// The instruction at `code` needs a processor after the 8086: an operand- or
// address-size prefix, FS or GS, a two-byte opcode, or one of the 80186's
// additions (pusha, popa, bound, push immediate, imul immediate, ins, outs,
// shifts by an immediate count, enter, leave).
bool after8086(const uint8_t* code, uint32_t size) {
    uint32_t i = 0;
    while (i < size) {
        uint8_t b = code[i];
        if (b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0xF0 || b == 0xF2 ||
            b == 0xF3) {
            ++i;
            continue;
        }
        if (b == 0x64 || b == 0x65 || b == 0x66 || b == 0x67 || b == 0x0F) return true;
        return (b >= 0x60 && b <= 0x62) || (b >= 0x68 && b <= 0x6F) || b == 0xC0 || b == 0xC1 ||
               b == 0xC8 || b == 0xC9;
    }
    return false;
}

struct ProgramRun {
    std::vector<std::string> dos;  // "4a 1000 1000", "4b00 main.pcx", "4c 0", ...
    std::vector<uint16_t> execBlock;  // the load-and-execute parameter block, 7 words
    int portAccesses = 0;
    int laterInstructions = 0;  // instructions an 8086 does not have
    int firstLaterInstruction = -1, firstPushf = -1;
    int instructions = 0;
    std::vector<std::string> problems;
};

// The image at offset 0x100 of the PSP's segment in a real-mode PC's
// megabyte, and the engine's registers.
class ImagePc {
public:
    ImagePc(const ImagePc&) = delete;
    ImagePc& operator=(const ImagePc&) = delete;

protected:
    explicit ImagePc(const std::vector<uint8_t>& image) : mem_(memorySize) {
        uc_open(UC_ARCH_X86, UC_MODE_16, &uc_);
        uc_mem_map_ptr(uc_, 0, memorySize, UC_PROT_ALL, mem_.data());
        std::memcpy(&mem_[linear(psp, 0x100)], image.data(), image.size());
    }
    ~ImagePc() { uc_close(uc_); }

    static uint32_t linear(uint16_t segment, uint16_t offset) { return uint32_t(segment) * 16 + offset; }
    uint32_t get(int r) {
        uint32_t v = 0;
        uc_reg_read(uc_, r, &v);
        return v;
    }
    void set(int r, uint32_t v) { uc_reg_write(uc_, r, &v); }
    uint16_t word(uint32_t at) const { return uint16_t(mem_[at] | mem_[at + 1] << 8); }
    void setWord(uint32_t at, uint16_t v) {
        mem_[at] = uint8_t(v);
        mem_[at + 1] = uint8_t(v >> 8);
    }

    uc_engine* uc_ = nullptr;
    std::vector<uint8_t> mem_;
};

class OldPc : ImagePc {
public:
    OldPc(Cpu cpu, const std::vector<uint8_t>& image) : ImagePc(image), cpu_(cpu) {
        buildPsp();
        uc_hook hook;
        uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onCode), this, 1, 0);
        uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(onInterrupt), this, 1, 0);
        uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(onIn), this, 1, 0,
                    UC_X86_INS_IN);
        uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(onOut), this, 1, 0,
                    UC_X86_INS_OUT);
        for (int r : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) set(r, psp);
        set(UC_X86_REG_ESP, 0xFFFE);  // DOS: the top of the segment, a 0 word pushed
        set(UC_X86_REG_EFLAGS, 0x0202);
    }

    ProgramRun run() {
        uc_emu_start(uc_, linear(psp, 0x100), memorySize, 0, instructionLimit);
        if (run_.dos.empty() || run_.dos.back().rfind("4c", 0) != 0)
            run_.problems.push_back("the program did not end through DOS");
        return run_;
    }

private:
    std::string string(uint16_t segment, uint16_t offset) const {
        std::string s;
        for (uint32_t at = linear(segment, offset); mem_[at] && s.size() < 64; ++at) s += char(mem_[at]);
        return s;
    }
    void buildPsp() {
        mem_[linear(psp, 0)] = 0xCD;  // int 20h
        mem_[linear(psp, 1)] = 0x20;
        const char tail[] = " foo.txt /x\r";
        mem_[linear(psp, 0x80)] = uint8_t(sizeof tail - 2);
        std::memcpy(&mem_[linear(psp, 0x81)], tail, sizeof tail - 1);
    }

    // Called before each instruction: first the word that the pushf before
    // it stored, as the older processor would have stored it.
    static void onCode(uc_engine*, uint64_t address, uint32_t size, void* self) {
        auto& pc = *static_cast<OldPc*>(self);
        if (pc.pushfDone_) {
            uint32_t at = linear(uint16_t(pc.get(UC_X86_REG_SS)), uint16_t(pc.get(UC_X86_REG_ESP)));
            uint16_t flags = pc.word(at);
            if (pc.cpu_ == Cpu::I8086) pc.setWord(at, flags | 0xF000);
            if (pc.cpu_ == Cpu::I80286) pc.setWord(at, flags & 0x0FFF);
            pc.pushfDone_ = false;
        }
        const uint8_t* code = &pc.mem_[uint32_t(address)];
        int index = pc.run_.instructions++;
        if (code[0] == 0x9C) {
            pc.pushfDone_ = true;
            if (pc.run_.firstPushf < 0) pc.run_.firstPushf = index;
        }
        if (after8086(code, size)) {
            ++pc.run_.laterInstructions;
            if (pc.run_.firstLaterInstruction < 0) pc.run_.firstLaterInstruction = index;
        }
    }

    static uint32_t onIn(uc_engine*, uint32_t, int, void* self) {
        ++static_cast<OldPc*>(self)->run_.portAccesses;
        return 0xFF;
    }
    static void onOut(uc_engine*, uint32_t, int, uint32_t, void* self) {
        ++static_cast<OldPc*>(self)->run_.portAccesses;
    }

    static void onInterrupt(uc_engine* uc, uint32_t number, void* self) {
        auto& pc = *static_cast<OldPc*>(self);
        if (number != 0x21) {
            pc.run_.problems.push_back("interrupt " + hex(number));
            uc_emu_stop(uc);
            return;
        }
        pc.dosService();
    }

    void dosService() {
        uint16_t ax = uint16_t(get(UC_X86_REG_EAX)), bx = uint16_t(get(UC_X86_REG_EBX));
        uint16_t dx = uint16_t(get(UC_X86_REG_EDX));
        uint16_t ds = uint16_t(get(UC_X86_REG_DS)), es = uint16_t(get(UC_X86_REG_ES));
        bool failed = false;
        switch (ax >> 8) {
        case 0x4A:
            run_.dos.push_back("4a " + hex(es) + " " + hex(bx));
            break;
        case 0x3D:
            run_.dos.push_back("3d " + string(ds, dx));
            failed = true;  // no module here
            set(UC_X86_REG_EAX, 2);
            break;
        case 0x4B:
            run_.dos.push_back(hex(ax) + " " + string(ds, dx));
            for (int i = 0; i < 7; ++i) run_.execBlock.push_back(word(linear(es, uint16_t(bx + 2 * i))));
            // DOS 2 keeps none of the caller's segments or its stack.
            set(UC_X86_REG_SS, 0x2345);
            set(UC_X86_REG_ESP, 0x0100);
            set(UC_X86_REG_DS, 0x3456);
            set(UC_X86_REG_ES, 0x4567);
            break;
        case 0x4C:
            run_.dos.push_back("4c " + hex(ax & 0xFF));
            uc_emu_stop(uc_);
            return;
        default:
            run_.problems.push_back("DOS function " + hex(ax));
            uc_emu_stop(uc_);
            return;
        }
        uint32_t flags = get(UC_X86_REG_EFLAGS);
        set(UC_X86_REG_EFLAGS, failed ? flags | flagCarry : flags & ~flagCarry);
    }

    Cpu cpu_;
    bool pushfDone_ = false;
    ProgramRun run_;
};

std::vector<uint8_t> readImage() {
    std::ifstream in(muzakCom, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct CpuCase {
    const char* name;
    Cpu cpu;
    std::vector<std::string> dos;
};

void PrintTo(const CpuCase& c, std::ostream* out) { *out << c.name; }

class DosCpu : public ::testing::TestWithParam<CpuCase> {};

TEST_P(DosCpu, FlagsTestFirstThenTheChildWithoutMusicBeforeThe386) {
    const CpuCase& c = GetParam();
    std::vector<uint8_t> image = readImage();
    ASSERT_FALSE(image.empty()) << muzakCom;
    ProgramRun r = OldPc(c.cpu, image).run();
    EXPECT_TRUE(r.problems.empty()) << r.problems.front();
    EXPECT_EQ(r.dos, c.dos);
    EXPECT_EQ(r.firstPushf, 0) << "the program begins with the test";
    if (c.cpu == Cpu::I80386) {
        EXPECT_GT(r.firstLaterInstruction, r.firstPushf);
        return;
    }
    // Environment 0 (a copy of the launcher's), then the command tail and
    // the two file control blocks in the launcher's PSP.
    EXPECT_EQ(r.execBlock, (std::vector<uint16_t>{0, 0x80, psp, 0x5C, psp, 0x6C, psp}));
    EXPECT_EQ(r.portAccesses, 0) << "neither the card nor the timer";
    EXPECT_EQ(r.laterInstructions, 0) << "first at instruction " << r.firstLaterInstruction;
}

// On the 386 the launcher goes its own way; without a module it ends at once.
INSTANTIATE_TEST_SUITE_P(
    Processors, DosCpu,
    ::testing::Values(CpuCase{"I8086", Cpu::I8086, {"4a 1000 1000", "4b00 main.pcx", "4c 0"}},
                      CpuCase{"I80286", Cpu::I80286, {"4a 1000 1000", "4b00 main.pcx", "4c 0"}},
                      CpuCase{"I80386", Cpu::I80386, {"4a 1000 1000", "3d muzak.pcx", "4c 0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The interrupt-8 entry ---------------------------------------------

// The image's symbols from the link map: "0x0000058c    dosTickEntry".
std::map<std::string, uint16_t> mapSymbols() {
    std::ifstream in(MUZAK_DOS_MAP);
    std::map<std::string, uint16_t> symbols;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string address, name, more;
        if (words >> address >> name && !(words >> more) && address.rfind("0x", 0) == 0)
            symbols[name] = uint16_t(std::stoul(address, nullptr, 16));
    }
    return symbols;
}

struct EntryRun {
    uint8_t subTick, tickCounter;
    uint32_t rowsPlayed;
    std::vector<std::pair<uint16_t, uint8_t>> outs;  // port, value
    int instructions = 0;
    bool registersKept = true;
    std::string changed;
};

// One timer interrupt taken by the entry while the child runs: its own
// segments, stack and registers, which the entry must give back as they
// were. The handler's reads of the card find nothing (0xFF).
class EntryPc : ImagePc {
public:
    EntryPc(const std::vector<uint8_t>& image, const std::map<std::string, uint16_t>& symbols)
        : ImagePc(image), symbols_(symbols) {
        // The segment of the entry's stack, as tickEntryAddress sets it.
        uint32_t stack = psp * 16 + symbol("tickStack");
        mem_[stack + 4] = uint8_t(psp);
        mem_[stack + 5] = uint8_t(psp >> 8);
        uc_hook hook;
        uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(onCode), this, 1, 0);
        uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(onIn), this, 1, 0, UC_X86_INS_IN);
        uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(onOut), this, 1, 0, UC_X86_INS_OUT);
    }

    uint16_t symbol(const std::string& name) const {
        auto at = symbols_.find(name);
        return at == symbols_.end() ? 0 : at->second;
    }
    uint8_t& playerByte(std::size_t offset) { return mem_[psp * 16 + symbol("playerDataImage") + offset]; }

    EntryRun interrupt(uint8_t subTick, uint8_t tickCounter, uint32_t rowsPlayed, bool passLeft) {
        mem_[psp * 16 + symbol("dosVoicePassLeft")] = passLeft;
        playerByte(offsetof(PlayerData, subTick)) = subTick;
        playerByte(offsetof(PlayerData, tickCounter)) = tickCounter;
        std::memcpy(&playerByte(offsetof(PlayerData, rowsPlayed)), &rowsPlayed, 4);
        const std::vector<std::pair<int, uint32_t>> before = {
            {UC_X86_REG_EAX, 0x1234A5A5}, {UC_X86_REG_EBX, 0x2345B6B6}, {UC_X86_REG_ECX, 0x3456C7C7},
            {UC_X86_REG_EDX, 0x4567D8D8}, {UC_X86_REG_ESI, 0x5678E9E9}, {UC_X86_REG_EDI, 0x6789FAFA},
            {UC_X86_REG_EBP, 0x789A0B0B}, {UC_X86_REG_DS, 0x3000},        {UC_X86_REG_ES, 0x3100},
            {UC_X86_REG_FS, 0x3200},      {UC_X86_REG_GS, 0x3300},        {UC_X86_REG_SS, childStack}};
        for (auto [reg, value] : before) set(reg, value);
        // The frame the processor pushes: flags, CS, IP of the child's code.
        uint32_t sp = 0x1000 - 6;
        setWord(childStack * 16 + sp, childIp);
        setWord(childStack * 16 + sp + 2, childCode);
        setWord(childStack * 16 + sp + 4, 0x0002);
        set(UC_X86_REG_ESP, 0xABCD0000 | sp);
        set(UC_X86_REG_EFLAGS, 0x0002);
        set(UC_X86_REG_CS, psp);
        run_ = {};
        uc_emu_start(uc_, psp * 16 + symbol("dosTickEntry"), childCode * 16 + childIp, 0, instructionLimit);
        for (auto [reg, value] : before)
            if (get(reg) != value) run_.registersKept = false, run_.changed += " " + std::to_string(reg);
        if (get(UC_X86_REG_ESP) != (0xABCD0000 | 0x1000) || get(UC_X86_REG_CS) != childCode ||
            (get(UC_X86_REG_EFLAGS) & 0x0400))
            run_.registersKept = false, run_.changed += " sp/cs/df";
        run_.subTick = playerByte(offsetof(PlayerData, subTick));
        run_.tickCounter = playerByte(offsetof(PlayerData, tickCounter));
        std::memcpy(&run_.rowsPlayed, &playerByte(offsetof(PlayerData, rowsPlayed)), 4);
        return run_;
    }

private:
    static constexpr uint16_t childStack = 0x5000, childCode = 0x6000, childIp = 0x0200;

    static void onCode(uc_engine*, uint64_t, uint32_t, void* self) { ++static_cast<EntryPc*>(self)->run_.instructions; }
    static uint32_t onIn(uc_engine*, uint32_t, int, void*) { return 0xFF; }
    static void onOut(uc_engine*, uint32_t port, int, uint32_t value, void* self) {
        static_cast<EntryPc*>(self)->run_.outs.push_back({uint16_t(port), uint8_t(value)});
    }

    std::map<std::string, uint16_t> symbols_;
    EntryRun run_;
};

struct SubTickCase {
    const char* name;
    uint8_t subTick, tickCounter;
    uint32_t rowsPlayed;
    uint8_t subTickAfter, tickCounterAfter;
    uint32_t rowsPlayedAfter;
    bool quiet;  // only the count and the end of interrupt, in the entry itself
    // The voice pass of a row's first tick left to go on in pieces
    // (platform/dos/voice_pass.h), which an interrupt after the tick takes.
    bool passLeft = false;
};

void PrintTo(const SubTickCase& c, std::ostream* out) { *out << c.name; }

class DosTickEntry : public ::testing::TestWithParam<SubTickCase> {};

// With tickCounter at 2 no row is read (neither in the interrupt before the
// pre-row step nor in it) and a tick begins none; at 1 the row is read
// before the pre-row step and the tick begins a row (the image's speed is 0,
// so the count reloads with 0) and counts it in 32 bits, which the 16-bit
// code carries over. Every interrupt ends with the one end of interrupt, and
// leaves the child's registers, stack and direction flag as they were.
TEST_P(DosTickEntry, CountsQuietInterruptsItselfAndHandsTheOthersToTheHandler) {
    const SubTickCase& c = GetParam();
    std::vector<uint8_t> image = readImage();
    auto symbols = mapSymbols();
    ASSERT_FALSE(image.empty()) << muzakCom;
    ASSERT_TRUE(symbols.count("dosTickEntry") && symbols.count("tickStack") && symbols.count("playerDataImage") &&
                symbols.count("dosVoicePassLeft"))
        << MUZAK_DOS_MAP;
    EntryPc pc(image, symbols);
    // The image's PlayerData as the host lays it out: its initial bytes.
    ASSERT_EQ(pc.playerByte(offsetof(PlayerData, masterVolume)), 64);
    ASSERT_EQ(pc.playerByte(offsetof(PlayerData, tickCounter)), 1);

    EntryRun r = pc.interrupt(c.subTick, c.tickCounter, c.rowsPlayed, c.passLeft);
    EXPECT_EQ(r.subTick, c.subTickAfter);
    EXPECT_EQ(r.tickCounter, c.tickCounterAfter);
    EXPECT_EQ(r.rowsPlayed, c.rowsPlayedAfter);
    ASSERT_FALSE(r.outs.empty());
    EXPECT_EQ(r.outs.back(), std::make_pair(uint16_t(0x20), uint8_t(0x20)));
    EXPECT_TRUE(r.registersKept) << "changed:" << r.changed;
    if (c.quiet) {
        EXPECT_EQ(r.outs.size(), 1u);
        EXPECT_LE(r.instructions, 12);
    } else {
        EXPECT_GT(r.instructions, 20) << "the handler ran";
    }
}

INSTANTIATE_TEST_SUITE_P(SubTicks, DosTickEntry,
                         ::testing::Values(SubTickCase{"Tick", 0, 2, 7, 15, 1, 7, false},
                                           SubTickCase{"TickBeginningARow", 0, 1, 0x0000FFFF, 15, 0, 0x00010000, false},
                                           SubTickCase{"RowCountWraps", 0, 1, 0xFFFFFFFF, 15, 0, 0, false},
                                           SubTickCase{"PreRowStep", 1, 2, 7, 0, 2, 7, false},
                                           SubTickCase{"QuietWhereNoRowIsDue", 2, 2, 7, 1, 2, 7, true},
                                           SubTickCase{"ReadsTheRowBeforeThePreRowStep", 2, 1, 7, 1, 1, 7, false},
                                           SubTickCase{"QuietAfterATick", 15, 2, 7, 14, 2, 7, true},
                                           SubTickCase{"APieceOfThePassAfterATick", 15, 2, 7, 14, 2, 7, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
