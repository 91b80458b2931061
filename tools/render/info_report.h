// --info: what a module's author needs to know about the module as this
// player plays it, as lines of text or as one JSON object.
#pragma once

#include <string>
#include <vector>

#include "tools/render/compatibility.h"
#include "tools/render/module_info.h"
#include "tools/render/song_scan.h"

namespace render {

std::string infoText(const ModuleInfo& module, const SongScan& scan, const std::vector<Finding>& findings);
std::string infoJson(const ModuleInfo& module, const SongScan& scan, const std::vector<Finding>& findings);

}  // namespace render
