// The card fuzzer's seeds and the inputs it has found (fuzz/regressions/card),
// replayed on the SSE2 and the portable mix loops: each must run clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/card_program.h"
#include "fuzz/card_seeds.h"

namespace {

TEST(CardProgram, SeedsRunClean) {
    auto seeds = fuzz::cardSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const auto& [name, bytes] : seeds) EXPECT_EQ(fuzz::runCardProgram(bytes.data(), bytes.size()), "") << name;
}

TEST(CardProgram, FuzzerFindingsRunClean) {
    const auto folder = std::filesystem::path(MUZAK_SOURCE_DIR) / "fuzz" / "regressions" / "card";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(fuzz::runCardProgram(bytes.data(), bytes.size()), "") << entry.path().filename();
    }
}

}  // namespace
