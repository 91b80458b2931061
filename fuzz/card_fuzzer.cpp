// libFuzzer target: arbitrary bytes as a program of register writes, port
// accesses, card memory and short renders for the GF1 card (card_program.h),
// run on the vector and the portable mix loops side by side, against the
// reference voice, and skipped as well as rendered.
// Built with -DMUZAK_FUZZ=ON under clang, with ASan and UBSan.
#include <cstdio>
#include <cstdlib>

#include "fuzz/card_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string fault = fuzz::runCardProgram(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "card fuzzer: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
