// The card's WebAssembly SIMD loops held to its portable loops and to the
// reference voice, as the native card tests hold the SSE2 and AVX2 loops:
// the card fuzzer's seeds and findings (fuzz/regressions/card), each run on
// both sets of loops by runCardProgram. Run by node from the page's tests.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "emu/gf1_mix.h"
#include "fuzz/card_program.h"
#include "fuzz/card_seeds.h"

int main(int argc, char** argv) {
    if (!emu::gf1Sse2Mix()) {
        std::puts("not ok - this build has no vector loops");
        return 1;
    }
    auto programs = fuzz::cardSeeds();
    if (argc > 1)
        for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
            if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            programs.emplace_back(entry.path().filename().string(),
                                  std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}});
        }
    int failed = 0;
    for (const auto& [name, bytes] : programs) {
        const std::string fault = fuzz::runCardProgram(bytes.data(), bytes.size());
        if (!fault.empty()) {
            std::printf("not ok - %s: %s\n", name.c_str(), fault.c_str());
            ++failed;
        }
    }
    std::printf("%zu programs, %d failed\n", programs.size(), failed);
    return failed ? 1 : 0;
}
