// The project's demo module, the one muzak-demo writes and the page offers
// when no module is given. With `large` it carries 1 MB of sample data, for
// measuring a start.
#pragma once

#include <cstdint>
#include <vector>

namespace s3m {

std::vector<uint8_t> demoModule(bool large);

}  // namespace s3m
