// The card fuzzer's seeds and the inputs it has found (fuzz/regressions/card),
// replayed on the SSE2 and the portable mix loops: each must run clean.
#include <gtest/gtest.h>

#include "fuzz/card_program.h"
#include "fuzz/card_seeds.h"
#include "support/fuzzer_findings.h"

namespace {

TEST(CardProgram, SeedsRunClean) {
    auto seeds = fuzz::cardSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const auto& [name, bytes] : seeds) EXPECT_EQ(fuzz::runCardProgram(bytes.data(), bytes.size()), "") << name;
}

TEST(CardProgram, FuzzerFindingsRunClean) {
    for (const auto& [name, bytes] : test::fuzzerFindings("card"))
        EXPECT_EQ(fuzz::runCardProgram(bytes.data(), bytes.size()), "") << name;
}

}  // namespace
