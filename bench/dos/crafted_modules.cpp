#include "crafted_modules.h"

#include <iterator>

namespace dosbench {

namespace {

// Channels 0 to count - 1 played, left and right in turn (settings 0..7 are
// left, 8..15 right; past 16 channels the settings repeat).
void playChannels(s3m::ModuleBuilder& m, int count) {
    m.channels.fill(0xFF);
    for (int c = 0; c < count; ++c)
        m.channels[size_t(c)] = uint8_t(c % 2 ? 8 + c / 2 % 8 : c / 2 % 8);
}

// A looped sample, longer than the sample offset the commands below set.
s3m::Sample loopedSample() {
    s3m::Sample s;
    for (int i = 0; i < 2048; ++i) s.data.push_back(uint8_t(128 + (i * 7 % 96) - 48));
    s.loopBegin = 512;
    s.loopEnd = uint32_t(s.data.size());
    return s;
}

struct EntryCommand {
    Command command;
    uint8_t info;
};

// The commands of a row that starts its notes with one, in turn by channel:
// each acts on the row's first tick, where the notes start.
constexpr EntryCommand rowCommands[] = {
    {commandVolumeSlide, 0x0F},     // a fine slide up
    {commandSampleOffset, 0x01},
    {commandArpeggio, 0x37},
    {commandPortamentoDown, 0xF2},  // a fine portamento
    {commandVolumeSlide, 0x04},     // a slide down on every tick
};

s3m::Entry noteEntry(int channel, int row) {
    return {.channel = uint8_t(channel),
            .note = s3m::noteByte(3 + (channel + row) % 3, (channel * 5 + row) % 12),
            .instrument = 1,
            .volume = {},
            .command = {},
            .info = 0};
}

s3m::Entry withVolumeAndCommand(s3m::Entry e, int row, EntryCommand command) {
    e.volume = uint8_t(32 + (e.channel * 3 + row) % 32);
    e.command = command.command;
    e.info = command.info;
    return e;
}

CraftedModule rowModule(int notes, bool volumeAndCommand, uint8_t tempo) {
    CraftedModule c;
    c.file = "row" + std::to_string(notes) + (volumeAndCommand ? "vc" : "") + "-t" +
             std::to_string(tempo) + ".s3m";
    c.what = std::to_string(notes) + " notes" +
             (volumeAndCommand ? " with volume and command" : "") + ", tempo " +
             std::to_string(tempo);
    c.kind = CraftedModule::Kind::Row;
    s3m::ModuleBuilder& m = c.module;
    m.title = c.file;
    m.tempo = tempo;
    playChannels(m, notes);
    m.samples.push_back(loopedSample());
    m.patterns.resize(1);
    // Every eighth row starts the notes; the seven between only sound.
    for (int row = 0; row < 64; row += 8)
        for (int ch = 0; ch < notes; ++ch) {
            s3m::Entry e = noteEntry(ch, row);
            if (volumeAndCommand)
                e = withVolumeAndCommand(e, row, rowCommands[size_t(ch) % std::size(rowCommands)]);
            m.patterns[0].rows[size_t(row)].push_back(e);
        }
    m.orders = {0};
    return c;
}

// Speed 3, tempo 150: a row every 50 ms, each channel with a note, a volume
// and the sample offset, or a vibrato, which acts on every tick after the
// first.
CraftedModule denseModule(int channels, bool vibrato) {
    CraftedModule c;
    c.file = "full" + std::to_string(channels) + (vibrato ? "vib" : "") + ".s3m";
    c.what = std::to_string(channels) + " channels full on every row" +
             (vibrato ? " with vibrato" : "") + ", speed 3 tempo 150";
    c.kind = CraftedModule::Kind::Dense;
    s3m::ModuleBuilder& m = c.module;
    m.title = c.file;
    m.speed = 3;
    m.tempo = 150;
    playChannels(m, channels);
    m.samples.push_back(loopedSample());
    m.patterns.resize(1);
    for (int row = 0; row < 64; ++row)
        for (int ch = 0; ch < channels; ++ch) {
            EntryCommand command = vibrato ? EntryCommand{commandVibrato, uint8_t(0x40 + (ch + row) % 8)}
                                           : EntryCommand{commandSampleOffset, 0x01};
            m.patterns[0].rows[size_t(row)].push_back(
                withVolumeAndCommand(noteEntry(ch, row), row, command));
        }
    m.orders = {0};
    return c;
}

}  // namespace

std::vector<CraftedModule> craftedModules() {
    std::vector<CraftedModule> modules;
    for (uint8_t tempo : {125, 150, 200})
        for (int notes : {8, 12, 14, 16})
            for (bool volumeAndCommand : {false, true})
                modules.push_back(rowModule(notes, volumeAndCommand, tempo));
    modules.push_back(denseModule(16, false));
    modules.push_back(denseModule(32, false));
    modules.push_back(denseModule(32, true));
    return modules;
}

std::vector<std::filesystem::path> writeCraftedModules(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> paths;
    for (const CraftedModule& c : craftedModules()) {
        paths.push_back(folder / c.file);
        c.module.write(paths.back());
    }
    return paths;
}

}  // namespace dosbench
