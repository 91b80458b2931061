// The module fuzzer's run (fuzz/module_run.h) outside the fuzzer: its seeds
// and the inputs it has found (fuzz/regressions/module) play clean, and the
// bound it reads from a file before running it holds the sample bytes the
// loader then uploads, for the builder's modules and the real ones, whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/module_run.h"
#include "fuzz/module_seeds.h"
#include "platform/host/playback.h"
#include "player/player_data.h"
#include "support/real_modules.h"
#include "support/fuzzer_findings.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The sample bytes the loader uploads, as its table holds them after a load.
uint32_t uploadedSampleBytes(const std::vector<uint8_t>& module) {
    host::Playback song;
    song.load(host::sourceOf(module));
    uint32_t bytes = 0;
    for (int i = 0; i < playerData.instrumentCount; ++i) bytes += playerData.sampleTable[i].length;
    return bytes;
}

TEST(ModuleRun, SeedsPlayCleanAndTheClaimedSampleBytesBoundTheUpload) {
    auto real = test::realModules();
    auto seeds = fuzz::moduleSeeds(real);
    ASSERT_GE(seeds.size(), 4u);
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        fuzz::runModule(bytes.data(), bytes.size());
        EXPECT_GE(fuzz::claimedSampleBytes(bytes.data(), bytes.size()), uploadedSampleBytes(bytes));
    }
    for (const auto& path : real) {
        SCOPED_TRACE(path.filename().string());
        auto bytes = readFile(path);
        uint32_t uploaded = uploadedSampleBytes(bytes);
        EXPECT_GT(uploaded, 0u);
        EXPECT_GE(fuzz::claimedSampleBytes(bytes.data(), bytes.size()), uploaded);
    }
}

TEST(ModuleRun, FuzzerFindingsPlayClean) {
    for (const auto& [name, bytes] : test::fuzzerFindings("module")) {
        SCOPED_TRACE(name);
        fuzz::runModule(bytes.data(), bytes.size());
    }
}

}  // namespace
