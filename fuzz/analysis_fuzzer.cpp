// libFuzzer target: the analysis fuzzer (see analysis_run.h). Built with
// -DMUZAK_FUZZ=ON under clang, with ASan and UBSan.
#include <cstddef>
#include <cstdint>

#include "fuzz/analysis_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return fuzz::runAnalysis(data, size) ? 0 : -1;  // -1: not kept in the corpus
}
