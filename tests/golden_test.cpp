// Whole renders and port traces pinned by their hashes: muzak-render's WAV
// output and its --trace file for modules built here and for the real
// modules. Reworking the emulated PC, the card or the tools must leave every
// byte as it was; a change of the sound or of a port sequence that is meant
// shows up here and is recorded in the table with the reason in its commit.
//
// MUZAK_GOLDEN_PRINT=1 prints the table rows as the build makes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/s3m/module_builder.h"
#include "support/folder_test.h"
#include "support/process.h"
#include "support/real_modules.h"

namespace fs = std::filesystem;

namespace {

// FNV-1a, 64 bits, over a file's bytes.
uint64_t fileHash(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    uint64_t hash = 0xcbf29ce484222325ull;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash ^= uint8_t(buffer[std::size_t(i)]);
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// What one module renders to: 20 s of music and the fade at the card's rate,
// 20 s at 44,100 Hz, and the port trace of its first 3 s and fade.
struct Golden {
    std::string module;  // hash of the module file: another file is another case
    std::string wav;
    std::string wav44100;
    std::string trace;
};

// Integer-only sample shapes, so the modules are the same bytes everywhere.
s3m::Sample triangle(int period, int cycles, bool looped, uint8_t volume = 64) {
    s3m::Sample s;
    for (int i = 0; i < period * cycles; ++i) {
        int phase = i % period, half = period / 2;
        int v = phase < half ? phase * 200 / half : (period - phase) * 200 / half;
        s.data.push_back(uint8_t(28 + v));
    }
    if (looped) s.loopEnd = uint32_t(s.data.size());
    s.volume = volume;
    return s;
}

s3m::Sample saw(int period, int cycles, uint32_t loopBegin, uint32_t c2spd) {
    s3m::Sample s;
    for (int i = 0; i < period * cycles; ++i) s.data.push_back(uint8_t(i * 256 / period));
    s.loopBegin = loopBegin;
    s.loopEnd = uint32_t(s.data.size());
    s.c2spd = c2spd;
    return s;
}

// Notes on four channels over three patterns, with every command the
// player acts on, a jump back and a break into the middle of a pattern.
s3m::ModuleBuilder commandsModule() {
    s3m::ModuleBuilder m;
    m.title = "golden commands";
    m.samples = {triangle(64, 40, true), saw(37, 30, 111, 11025), triangle(20, 200, false, 40)};
    s3m::Pattern a, b, c;
    for (int row = 0; row < 64; row += 2) {
        int semitone = row % 12;
        a.rows[std::size_t(row)].push_back({0, s3m::noteByte(4, semitone), 1, {}, {}, 0});
        if (row % 8 == 0)
            a.rows[std::size_t(row)].push_back({1, s3m::noteByte(3, (row / 8) % 12), 2, 40, commandVibrato, 0x46});
        if (row % 16 == 4) a.rows[std::size_t(row)].push_back({2, s3m::noteByte(5, 0), 3, {}, commandArpeggio, 0x37});
    }
    a.rows[10].push_back({3, s3m::noteByte(2, 7), 2, 64, commandVolumeSlide, 0x0F});
    a.rows[12].push_back({3, {}, 0, {}, commandVolumeSlide, 0x08});
    a.rows[20].push_back({3, s3m::noteByte(6, 1), 1, {}, commandPortamentoDown, 0x10});
    a.rows[24].push_back({3, {}, 0, {}, commandPortamentoUp, 0xF3});
    a.rows[28].push_back({3, {}, 0, {}, commandPortamentoUp, 0xE7});
    a.rows[32].push_back({0, s3m::noteByte(4, 0), 1, 50, commandSampleOffset, 0x02});
    a.rows[40].push_back({1, {}, 0, {}, commandSpeed, 3});
    a.rows[48].push_back({1, {}, 0, {}, commandSpeed, 0x60});
    a.rows[56].push_back({2, s3m::noteCut, 0, {}, {}, 0});
    for (int row = 0; row < 64; row += 3) {
        b.rows[std::size_t(row)].push_back({0, s3m::noteByte(3 + row % 3, row % 12), 2, {}, {}, 0});
        b.rows[std::size_t(row)].push_back({1, s3m::noteByte(5, (row * 5) % 12), 1, uint8_t(row), {}, 0});
    }
    b.rows[30].push_back({2, {}, 0, {}, commandVolumeSlide, 0xF2});
    b.rows[63].push_back({3, {}, 0, {}, commandPatternBreak, 0x21});  // break to row 33 of the next pattern
    for (int row = 0; row < 64; row += 4)
        c.rows[std::size_t(row)].push_back({2, s3m::noteByte(4, row % 12), 3, {}, commandVolumeSlide, 0x0A});
    c.rows[62].push_back({0, {}, 0, {}, commandPositionJump, 1});  // back to order 1
    m.patterns = {a, b, c};
    m.orders = {0, 1, 0xFE, 2, 0xFF};
    return m;
}

// Sixteen channels at once: more than the card's fifteen voices.
s3m::ModuleBuilder wideModule() {
    s3m::ModuleBuilder m;
    m.title = "golden wide";
    for (int ch = 0; ch < 16; ++ch) m.channels[std::size_t(ch)] = uint8_t(ch % 2 ? 8 + ch / 2 : ch / 2);
    m.samples = {triangle(48, 60, true, 50), saw(100, 10, 0, 16000)};
    s3m::Pattern p;
    for (int row = 0; row < 64; row += 8)
        for (int ch = 0; ch < 16; ++ch)
            p.rows[std::size_t(row)].push_back(
                {uint8_t(ch), s3m::noteByte(2 + ch % 5, (ch * 7 + row) % 12), uint8_t(1 + ch % 2), {}, {}, 0});
    m.patterns = {p};
    m.orders = {0, 0, 0xFF};
    m.speed = 3;
    m.tempo = 150;
    return m;
}

// Expected hashes by case name; MUZAK_GOLDEN_PRINT=1 prints this table.
const std::map<std::string, Golden> goldens = {
    {"builder-commands", {"5a5d0e02fc06e35c", "ad450a917111062d", "15baa478bf500771", "19f495f53c3f8c33"}},
    {"builder-wide", {"f41e460c353ec4d7", "80756d1799eb24e4", "e655750e3cec3bf4", "d6fee9fc3e20140b"}},
    {"ambient.s3m", {"be460e1077438c2c", "75d45889f883dd4e", "8e7bc62d22c2ee86", "b5a78f30edfcbcfc"}},
    {"dark.s3m", {"c8ddd05744c483bd", "f7c0d682b19bf6c6", "86f9a01418715fbe", "330197f123ed7f88"}},
    {"electro.s3m", {"81ad929f7a801624", "eced79ce4ec4d244", "4e758a1583c3c17f", "2eb3fdfc8715dbcf"}},
    {"loser.s3m", {"b505b02ab0e8e07e", "4c3a306cb15ec7ac", "ac18f99222311890", "8f9c75b892ec0f9a"}},
    {"softtec.s3m", {"ae2826f7b67cb0f3", "3b630bf04de9aff1", "7a752b75b3589c2d", "184e8258d921ea97"}},
    {"standby.s3m", {"359043f68cf0a11f", "4233783bc95329b7", "870c6b788a72b177", "faae7e4e00b35cee"}},
    {"stars.s3m", {"66b9c0997a037e32", "9a9f124bb6d982ee", "0f4b46ecb95d4986", "36c01ddfcc9909ff"}},
    {"winner.s3m", {"443ca245b1afe4ae", "34b6317e2d6daa80", "3b3271f48039091d", "0a369338d7b65195"}},
    {"datajack.s3m", {"f4781998014e0d48", "98b1bf6744dbc500", "d5dbd2d84d39a305", "6c268469e15ed17e"}},
    {"icefront.s3m", {"f2ec0b9f31b2ea5c", "1993528ff09ded26", "1e9057f7b055c7be", "eb9b3e4b110e41d1"}},
    {"ramagard.s3m", {"ce4d25bb782a40f0", "5f75ece8092c315f", "e2c4e465cefd6fc7", "1a728601a1f3b350"}},
    {"gd-giirm.s3m", {"5be4de4e403670bd", "58fba5cef36c3589", "f9855b88dfc7836c", "1810d1213ecd658c"}},
    {"credits.s3m", {"29cea5e0fe0913e5", "98747b6827547c67", "c4666d3ebeefd726", "26e2e8e0f8bebb38"}},
    {"menu.s3m", {"261463a71bc47572", "87b64eb6753c322e", "b42bb12d3702fe7d", "aed71c7c61e21841"}},
    {"stage1.s3m", {"58e97385039e03ba", "183c3ca1a17d32c5", "3515a8cc3840a61d", "af6dcbf2dd7738d2"}},
    {"stage2.stm", {"620ece3ff672ebea", "21dbefd1ef9f7023", "798d60d7391c0463", "16b2d0c045144625"}},
    {"stage3.s3m", {"d3bf090d8b78a94e", "762f6f30389e641a", "9d3b92ba92979fce", "df495c2ec3bed91b"}},
    {"stage4.s3m", {"fdb51c6521e38752", "7c2b0d27f62e4eaf", "5bcb432dfc04a696", "753ad10cb02ddba2"}},
};

class GoldenRender : public test::FolderTest {
protected:
    GoldenRender() : FolderTest("muzak-golden-") {}

    Golden render(const fs::path& module) {
        const std::string tool = std::string(MUZAK_BIN_DIR) + "/muzak-render";
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.begin(), {tool, "--force"});
            auto r = test::run(tool, args, {dir, {}, false});
            EXPECT_TRUE(r.exitedWith(0)) << r.err;
        };
        run({"-q", "--seconds", "20", "-o", (dir / "card.wav").string(), module.string()});
        run({"-q", "--seconds", "20", "--rate", "44100", "-o", (dir / "44100.wav").string(), module.string()});
        run({"-q", "--seconds", "3", "--trace", (dir / "trace.txt").string(), "-o",
             (dir / "short.wav").string(), module.string()});
        return {hex(fileHash(module)), hex(fileHash(dir / "card.wav")), hex(fileHash(dir / "44100.wav")),
                hex(fileHash(dir / "trace.txt"))};
    }

    void check(const std::string& name, const fs::path& module) {
        Golden got = render(module);
        if (std::getenv("MUZAK_GOLDEN_PRINT"))
            std::printf("    {\"%s\", {\"%s\", \"%s\", \"%s\", \"%s\"}},\n", name.c_str(), got.module.c_str(),
                        got.wav.c_str(), got.wav44100.c_str(), got.trace.c_str());
        auto it = goldens.find(name);
        ASSERT_NE(it, goldens.end()) << name << " has no recorded hashes";
        const Golden& want = it->second;
        if (want.module != got.module) GTEST_SKIP() << name << " is not the file the hashes were recorded for";
        EXPECT_EQ(got.wav, want.wav) << name << ": the render at the card's rate changed";
        EXPECT_EQ(got.wav44100, want.wav44100) << name << ": the render at 44,100 Hz changed";
        EXPECT_EQ(got.trace, want.trace) << name << ": the port trace changed";
    }

};

TEST_F(GoldenRender, BuilderModulesRenderAsRecorded) {
    const std::pair<const char*, s3m::ModuleBuilder> cases[] = {
        {"builder-commands", commandsModule()},
        {"builder-wide", wideModule()},
    };
    for (const auto& [name, builder] : cases) {
        SCOPED_TRACE(name);
        builder.write(dir / "module.s3m");
        check(name, dir / "module.s3m");
    }
}

TEST_F(GoldenRender, RealModulesRenderAsRecorded) {
    auto modules = test::realModules();
    if (modules.empty()) GTEST_SKIP() << "the real modules cannot be fetched here";
    for (const auto& module : modules) {
        SCOPED_TRACE(module.filename().string());
        check(module.filename().string(), module);
    }
}

}  // namespace
