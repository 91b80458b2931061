// The inputs a fuzzer has found, kept in fuzz/regressions/NAME once their
// fault was mended, for the tests to replay.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test {

// The files of fuzz/regressions/NAME (its note aside), by name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> fuzzerFindings(const std::string& fuzzer);

}  // namespace test
