// A module given to the page: its bytes are read as the tools read a module
// file, with the same bounds and the same words for what is not one.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "face.h"
#include "muzak_version.h"
#include "tools/render/file_cut.h"
#include "tools/s3m/demo_module.h"

namespace face {

namespace {

std::string handed;
tools::ModuleFile current;
std::string currentName;
std::string lastError;
std::string warning;

// The file a browser names is only a name: it is put where the tools read
// files from, as that name, and read back as a module file is read.
std::filesystem::path placeFor(const std::string& name) {
    std::string plain;
    for (char c : name) plain += c == '/' ? '_' : c;
    if (plain.empty() || plain == "." || plain == "..") plain = "module";
    // The tools name a file as they were given it: the name alone.
    std::filesystem::create_directories("/modules");
    std::filesystem::current_path("/modules");
    return plain;
}

}  // namespace

const char* handBack(std::string text) {
    handed = std::move(text);
    return handed.c_str();
}

const tools::ModuleFile& module() { return current; }
const std::string& moduleName() { return currentName; }

}  // namespace face

using namespace face;

FACE_EXPORT const char* muzak_version() { return handBack(muzak::version); }

// Why the last load was refused, in the tools' words.
FACE_EXPORT const char* muzak_error() { return handBack(lastError); }

// Reads the `size` bytes at `bytes` as the module file `name`. True when it
// is one the player takes; else the module held before stays, and
// muzak_error() says why. The probe's load leaves this instance's song
// stopped: muzak_begin() plays the module read.
FACE_EXPORT bool muzak_read(const char* name, const uint8_t* bytes, uint32_t size) {
    const std::filesystem::path place = placeFor(name);
    {
        std::ofstream out(place, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    }
    tools::ModuleFile file;
    std::string error;
    bool good = file.read(place.string(), &error);
    std::filesystem::remove(place);
    if (good && !file.isS3m()) {
        error = file.notS3mReason(place.string());
        good = false;
    }
    // What the loader refuses is refused here, before anything plays it.
    if (good) {
        host::Playback probe;
        if (!probe.load(file.source(), &error)) {
            error = place.string() + ": " + error;
            good = false;
        }
    }
    if (!good) {
        lastError = error;
        return false;
    }
    current = std::move(file);
    currentName = place.string();
    lastError.clear();
    const auto cut = render::fileCut(current.bytes());
    warning = cut ? currentName + ": " + render::cutText(*cut) : "";
    return true;
}

// What the tools say of the module read last as they play it on (a file cut
// short), in their words; nothing for a whole file.
FACE_EXPORT const char* muzak_warning() { return handBack(warning); }

// The demo's module, as muzak-demo writes it.
FACE_EXPORT bool muzak_demo() {
    const std::vector<uint8_t> bytes = s3m::demoModule(false);
    return muzak_read("muzak.pcx", bytes.data(), uint32_t(bytes.size()));
}

// The bytes of the module read last.
FACE_EXPORT const uint8_t* muzak_module_data() { return current.bytes().data(); }
FACE_EXPORT uint32_t muzak_module_size() { return uint32_t(current.bytes().size()); }
