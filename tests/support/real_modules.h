// Real S3M modules from Debian's game data packages, fetched once per build
// folder with apt-get download and never kept in the repository.
#pragma once

#include <filesystem>
#include <vector>

namespace test {

// Every S3M module (by its signature, whatever the file's name) of the
// packages pachi-data, penguin-command, gl-117-data and pingus-data, sorted;
// empty when they cannot be fetched.
std::vector<std::filesystem::path> realModules();

}  // namespace test
