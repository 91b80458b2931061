// The densest modules the format allows a 386SX-16 to meet, made with the
// module builder: single rows that start many notes at once, and songs with
// every channel full on every row.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/s3m/module_builder.h"

namespace dosbench {

struct CraftedModule {
    enum class Kind {
        Row,    // one row starting many notes, then rows that only sound
        Dense,  // every channel full on every row
    };
    std::string file;  // the module's file name
    std::string what;  // what it holds, for the table
    Kind kind;
    s3m::ModuleBuilder module;
};

std::vector<CraftedModule> craftedModules();

// Each module as a file in `folder` (made if missing); their paths, in the
// order of craftedModules().
std::vector<std::filesystem::path> writeCraftedModules(const std::filesystem::path& folder);

}  // namespace dosbench
