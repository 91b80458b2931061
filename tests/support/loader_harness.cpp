/*
 * Loads module files through the emulated machine and reports which DOS calls the load made. One
 * file-wide playback object is shared by the functions here: it has to be created afresh before a
 * load, and stays alive afterwards so that card and conventional memory can be inspected. During a
 * load a listener on the machine's trace turns text lines into reader calls and block resizes.
 */
#include "support/loader_harness.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include <optional>

#include "platform/host/playback.h"
#include "support/process.h"

namespace test {

namespace {

std::optional<host::Playback> playback;

// The DOS lines "42 <handle> <position>" and "3f <handle> <count> <seg>:<off>"
// paired into reader calls, and the block resizes "4a <segment> <paragraphs>".
class CallRecorder {
public:
    // A seek is only remembered; the read that follows makes the entry. "42 5 200" and then "3f 5
    // 40 1234:0" give {0x200, 0x40, 0x1234, 0}. The position isn't advanced by a read, and the
    // handle is parsed but not kept.
    void take(const host::TraceEvent& event) {
        if (event.kind != host::TraceEvent::Kind::Dos) return;
        unsigned handle, position, count, segment, offset, paragraphs;
        if (std::sscanf(event.dos.c_str(), "4a %x %x", &segment, &paragraphs) == 2) {
            resizes_.push_back(uint16_t(paragraphs));
        } else if (std::sscanf(event.dos.c_str(), "42 %x %x", &handle, &position) == 2) {
            seekTo_ = position;
        } else if (std::sscanf(event.dos.c_str(), "3f %x %x %x:%x", &handle, &count, &segment,
                               &offset) == 4) {
            calls_.push_back({seekTo_, uint16_t(count), uint16_t(segment), uint16_t(offset)});
        }
    }
    std::vector<ReaderCall> calls() const { return calls_; }
    std::vector<uint16_t> resizes() const { return resizes_; }

private:
    std::vector<uint16_t> resizes_;
    uint32_t seekTo_ = 0;
    std::vector<ReaderCall> calls_;
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const ReaderCall& c) {
    char text[64];
    // Formatting into a buffer leaves the stream's own number base alone. The longest text is 27
    // characters.
    std::snprintf(text, sizeof text, "{%x, %x, %04x:%04x}", c.position, c.count, c.segment,
                  c.offset);
    return out << text;
}

ModuleFile::ModuleFile(const std::vector<uint8_t>& bytes)
    : dir_(makeTempDir("muzak-loader")), path_(dir_ / "muzak.pcx") {
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path_.string());
}

ModuleFile::~ModuleFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

host::Playback& freshPlayer() {
    // The old player is destroyed before the new one is built, so references from earlier calls
    // dangle from here on.
    playback.reset();
    return playback.emplace();
}

// Needs a player from freshPlayer(), since the optional is dereferenced unchecked.
LoadResult runLoad(const std::filesystem::path& path) {
    auto& machine = host::Machine::instance();
    CallRecorder recorder;
    machine.trace().setListener([&](const host::TraceEvent& e) { recorder.take(e); });
    LoadResult r;
    std::string error;
    bool loaded = playback->load(path, &error);
    // The listener refers to the local recorder, so it is detached before that goes out of scope.
    machine.trace().setListener(nullptr);
    // A file that can't be opened is a broken test setup and throws; other failures are an outcome
    // to check and become result 1.
    if (!loaded && error.rfind("cannot open", 0) == 0) throw std::runtime_error(error);
    r.result = loaded ? 0 : 1;
    r.calls = recorder.calls();
    r.resizes = recorder.resizes();
    return r;
}

LoadResult loadModule(const std::vector<uint8_t>& bytes) {
    freshPlayer();
    // Stays in scope until the load is over, as its destructor deletes the file.
    ModuleFile file(bytes);
    return runLoad(file.path());
}

std::vector<uint8_t> cardBytes(uint32_t address, std::size_t count) {
    auto& card = host::Machine::instance().card();
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = card.memory(uint32_t(address + i));
    return bytes;
}

// Returns a copy, so later emulation doesn't alter what a test holds.
std::vector<uint8_t> conventionalBytes(uint16_t segment, std::size_t count) {
    const uint8_t* at = host::conventional(segment, 0);
    return {at, at + count};
}

}  // namespace test
