// --info: what a module's author needs to know about the module as this
// player plays it, as lines of text or as one JSON object (--json, whose
// fields man/muzak-render.1.in documents).
#pragma once

#include <string>
#include <vector>

#include "tools/render/compatibility.h"
#include "tools/render/module_info.h"
#include "tools/render/song_scan.h"

namespace render {

// Raised when a field of the JSON changes its meaning or goes.
constexpr int infoJsonSchema = 1;

std::string infoText(const ModuleInfo& module, const SongScan& scan, const std::vector<Finding>& findings);
// `fileName` as the command line gave it.
std::string infoJson(const ModuleInfo& module, const SongScan& scan, const std::vector<Finding>& findings,
                     const std::string& fileName);

}  // namespace render
