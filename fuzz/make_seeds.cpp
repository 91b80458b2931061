// Writes the module fuzzer's seed corpus (see module_seeds.h) into a folder,
// with the tests' real modules, fetched as the tests fetch them where they
// can be.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/module_seeds.h"
#include "support/real_modules.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : fuzz::moduleSeeds(test::realModules()))
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return 0;
}
