// The loader on real S3M modules from Debian's game data packages: each one
// loads, its samples stand in card memory and its patterns in the buffer.
// The file is read here on its own, without the loader's code.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "launcher/launcher.h"
#include "player/player_data.h"
#include "support/loader_harness.h"
#include "support/real_modules.h"

namespace fs = std::filesystem;

namespace {

// A path that cannot be opened gives an empty vector instead of an error, because the stream
// iterator is then at its end from the start.
std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A little-endian word of the file; 0 past its end.
uint16_t word(const std::vector<uint8_t>& file, std::size_t at) {
    if (at + 2 > file.size()) return 0;
    // The shift binds tighter than the OR, so the bytes 34 12 give 0x1234.
    return uint16_t(file[at] | file[at + 1] << 8);
}

std::vector<uint8_t> fileBytes(const std::vector<uint8_t>& file, std::size_t at, std::size_t n) {
    // A start past the end gives nothing and a long count is cut at the end, so a damaged pointer
    // cannot make the test read outside the vector.
    if (at >= file.size()) return {};
    n = std::min(n, file.size() - at);
    return {file.begin() + long(at), file.begin() + long(at + n)};
}

class RealModules : public ::testing::Test {
protected:
    // The module list is fetched once for the suite and shared through the static pointer, which
    // TearDownTestSuite frees.
    static void SetUpTestSuite() { modules = new std::vector<fs::path>(test::realModules()); }
    static void TearDownTestSuite() { delete modules; }
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so an empty list is reported as
        // skipped and not as a pass over no modules.
        if (modules->empty())
            GTEST_SKIP() << "no S3M modules: the Debian packages could not be fetched";
    }
    static std::vector<fs::path>* modules;
};
std::vector<fs::path>* RealModules::modules = nullptr;

TEST_F(RealModules, EveryModuleLoadsItsSamplesIntoCardMemoryAndItsPatternsIntoTheBuffer) {
    int grown = 0;
    for (const auto& path : *modules) {
        SCOPED_TRACE(path.string());
        const auto file = readFile(path);
        auto r = test::loadModule(file);
        const PlayerData& d = playerData;
        ASSERT_EQ(r.result, 0);

        const uint16_t orders = word(file, 0x20), instruments = word(file, 0x22),
                       patterns = word(file, 0x24);
        // These two stop the test on failure, since both counts index fixed tables below.
        ASSERT_LE(instruments, instrumentSlots);
        ASSERT_LE(patterns, patternSlots);
        EXPECT_EQ(d.orderCount, orders);
        EXPECT_EQ(d.instrumentCount, instruments);
        EXPECT_EQ(d.patternCount, patterns);
        EXPECT_EQ(d.initialSpeed, file[0x31]);
        EXPECT_EQ(d.initialTempo, file[0x32]);
        for (int ch = 0; ch < channelCount; ++ch) {
            // Settings 0 to 7 map to 0 and 8 to 15 to 1. A setting with its high bit set, such as
            // 0x80, maps to 0xFF.
            uint8_t s = file[0x40 + ch];
            EXPECT_EQ(d.channelMap[ch], s < 8 ? 0 : s < 16 ? 1 : 0xFF) << ch;
        }
        EXPECT_EQ(std::vector<uint8_t>(d.orderList, d.orderList + orders),
                  fileBytes(file, 0x60, orders));

        // Samples: each at its card paragraph, XOR 0x7F, one after another.
        uint32_t cardEnd = 0;
        for (int i = 0; i < instruments; ++i) {
            SCOPED_TRACE("instrument " + std::to_string(i));
            // The instrument pointers follow the order list and count paragraphs: 0x0123 leads to
            // file offset 0x1230.
            std::size_t header = word(file, 0x60 + orders + 2 * i) * 16u;
            if (header >= file.size() || file[header] != 1) continue;
            uint16_t length = word(file, header + 0x10);
            const SampleSlot& slot = d.sampleTable[i];
            ASSERT_EQ(slot.length, length);
            EXPECT_EQ(slot.freqNumeratorLow, word(file, header + 0x20) * 42u);
            // An empty sample takes no card room, so its slot holds no card address to check and
            // cardEnd stays.
            if (length == 0) continue;
            uint32_t at = uint32_t(slot.dataParagraph) * 16;
            // A sample starts 1 to 16 bytes above the previous end: the first at 16, one after an
            // end of 1016 at 1024, one after an end of 32 at 48.
            EXPECT_GT(at, cardEnd);
            EXPECT_LE(at, cardEnd + 16);
            auto expected = fileBytes(file, word(file, header + 0x0E) * 16u, length);
            for (auto& b : expected) b ^= 0x7F;
            EXPECT_EQ(test::cardBytes(at, expected.size()), expected);
            cardEnd = at + length;
        }
        ASSERT_LE(cardEnd, 1u << 20) << "the samples fit the card";

        // Patterns: each segment leads to the pattern's packed data; a
        // parapointer of 0 marks a pattern the module leaves out.
        uint32_t blockSize = d.patternBlockEnd - d.patternBlockStart;
        for (int p = 0; p < patterns; ++p) {
            SCOPED_TRACE("pattern " + std::to_string(p));
            // The pattern pointers come after both earlier lists: with 10 orders and 5 instruments
            // they start at 0x60 + 10 + 10 = 0x74.
            uint16_t pointer = word(file, 0x60 + orders + 2 * instruments + 2 * p);
            uint32_t at = uint32_t(d.patternTable[p]) * 16;
            bool inside = at >= d.patternBlockStart && at < d.patternBlockEnd;
            if (pointer == 0) {
                EXPECT_FALSE(inside);
                continue;
            }
            ASSERT_TRUE(inside);
            // The leading word counts itself, so the comparison starts at the word and not behind
            // it.
            std::size_t packed = word(file, pointer * 16u);
            EXPECT_EQ(test::conventionalBytes(d.patternTable[p], packed),
                      fileBytes(file, pointer * 16u, packed));
        }
        // Up to 0x7F00 bytes fit the launcher's block as it stands. A larger one takes exactly one
        // resize, the growth, with nothing given back afterwards.
        if (blockSize > 0x7F00) {
            ++grown;
            ASSERT_EQ(r.resizes.size(), 1u);
            EXPECT_GE((pspSegment() + uint32_t(r.resizes[0])) * 16, d.patternBlockEnd);
        } else {
            EXPECT_TRUE(r.resizes.empty());
        }
    }
    RecordProperty("modules", int(modules->size()));
    RecordProperty("grownBlocks", grown);
    std::printf("%zu modules, %d with a pattern block above 0x7F00 bytes\n", modules->size(),
                grown);
}

}  // namespace
