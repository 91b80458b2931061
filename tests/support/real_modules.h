// Real S3M modules for tests, taken from Debian game data packages at test
// time and never kept in the repository.
#pragma once

#include <filesystem>
#include <vector>

namespace test {

// The Debian packages whose S3M modules the tests load.
const std::vector<const char*>& modulePackages();

// Every S3M file (found by the "SCRM" signature at 0x2C, whatever its name)
// in those packages, sorted by path. The packages are fetched with
// `apt-get download` into a cache folder ($MUZAK_MODULE_CACHE, else one in
// the build folder) and unpacked with `dpkg-deb -x`, once, under a file lock
// so that test programs running side by side share the work. Empty when the
// packages cannot be had; tests then skip.
std::vector<std::filesystem::path> realModules();

// True when `path` holds an S3M module's signature.
bool isS3m(const std::filesystem::path& path);

}  // namespace test
