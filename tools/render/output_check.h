// What a render's outputs may not be, told before the first frame: the
// module itself (by what it is, however it is named, standard output
// included), one file for two outputs, standard output when it is closed,
// an existing file without --force.
#pragma once

#include <string>

#include "tools/common/module_file.h"
#include "tools/common/standard_streams.h"

namespace render {

struct Outputs {
    std::string module;       // the module's name, as given
    std::string sound;        // "-" for standard output
    bool soundNamed = false;  // given with -o, not the default
    std::string trace;        // empty for none, "-" for standard output
    bool force = false;       // existing files may be replaced
};

// Why the render must not write these, in a line; empty when it may.
std::string outputRefusal(const Outputs& outputs, const tools::ModuleFile& file,
                          const tools::StandardStreams& streams);

// Why a stem of the render must not be written to `stem`, in a line; empty
// when it may. A stem is an output as the sound is, and never the sound's
// or the trace's file.
std::string stemRefusal(const Outputs& outputs, const tools::ModuleFile& file, const std::string& stem);

// Why --info or --json must not write to standard output; empty when it may.
std::string summaryRefusal(const std::string& module, const tools::ModuleFile& file,
                           const tools::StandardStreams& streams);

}  // namespace render
