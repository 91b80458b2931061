/*
 * Reads each regular file of one fuzzer's folder whole into memory, paired with its bare file
 * name.
 */
#include "support/fuzzer_findings.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace test {

std::vector<std::pair<std::string, std::vector<uint8_t>>> fuzzerFindings(const std::string& fuzzer) {
    const auto folder = std::filesystem::path(MUZAK_SOURCE_DIR) / "fuzz" / "regressions" / fuzzer;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // A missing folder throws here; the entries come in no specified order.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        // Binary mode keeps the bytes free of line-end conversion.
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(entry.path().filename().string(),
                           std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}});
    }
    return files;
}

}  // namespace test
