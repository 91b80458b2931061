// The sound files muzak-render writes, one row each: the extensions that
// choose it, its name, the rates it holds and the sample depths it can
// carry. The writer, muzak-render's options and messages, and the tests read
// this table; the manual page's list is checked against it.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace audio {

// How each point is stored.
enum class Depth { pcm16, pcm24, float32 };

struct DepthName {
    Depth depth;
    const char* option;  // as --bits takes it
    const char* words;   // as messages and --help say it
    unsigned bytes;      // a point's size in a WAV file
};
inline constexpr std::array<DepthName, 3> depths{{
    {Depth::pcm16, "16", "16-bit PCM", 2},
    {Depth::pcm24, "24", "24-bit PCM", 3},
    {Depth::float32, "32", "32-bit float", 4},
}};

enum class Container { wav, flac, oggVorbis };

struct SoundFormat {
    Container container;
    const char* name;
    std::array<const char*, 2> extensions;  // lower case; nullptr: no second one
    // Rates: at most `highestRate` Hz (0: any), and above `finestUpTo` Hz
    // only multiples of `stepAbove` (0: any).
    int highestRate;
    int finestUpTo, stepAbove;
    const char* rateRule;  // the limit in words, for the refusal
    // The depths it carries, by Depth's order; none (Vorbis codes the sound
    // itself) takes no --bits.
    std::array<bool, 3> holds;
};

inline constexpr std::array<SoundFormat, 3> soundFormats{{
    {Container::wav, "WAV", {".wav", nullptr}, 0, 0, 0, "", {true, true, true}},
    {Container::flac, "FLAC", {".flac", nullptr}, 655350, 65535, 10, "above 65535 Hz only multiples of 10",
     {true, true, false}},
    {Container::oggVorbis, "Ogg Vorbis", {".ogg", ".oga"}, 200000, 0, 0, "at most 200000 Hz", {false, false, false}},
}};

// A plain WAV file counts its sizes in 32 bits: the RIFF size holds the 36
// bytes of header that follow it besides the data. Past this the data goes
// into an RF64 file.
inline constexpr uint64_t wavDataLimit = 0xFFFFFFFFull - 36;

// The format a file name chooses by its extension (any case); "-", standard
// output, is a WAV stream, and so is /dev/null, where a render goes to be
// timed or checked. nullptr for an extension of no format.
inline const SoundFormat* formatOfPath(std::string_view path) {
    if (path == "-" || path == "/dev/null") return &soundFormats[0];
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return nullptr;
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const SoundFormat& f : soundFormats)
        for (const char* e : f.extensions)
            if (e && ext == e) return &f;
    return nullptr;
}

// ".wav, .flac or .ogg": the first extension of each format.
inline std::string extensionList() {
    std::string list;
    for (std::size_t i = 0; i < soundFormats.size(); ++i)
        list += std::string(i == 0 ? "" : i + 1 == soundFormats.size() ? " or " : ", ") + soundFormats[i].extensions[0];
    return list;
}

inline bool holdsRate(const SoundFormat& f, int rate) {
    if (f.highestRate && rate > f.highestRate) return false;
    return !(f.stepAbove && rate > f.finestUpTo && rate % f.stepAbove != 0);
}

inline bool holdsDepth(const SoundFormat& f, Depth d) { return f.holds[std::size_t(d)]; }

inline const DepthName& depthName(Depth d) { return depths[std::size_t(d)]; }

}  // namespace audio
