/*
 * Sets up a folder for a launcher test and reads back what happened in it. A synthesised module, a
 * child program and other files are written there first, the launcher then runs with that folder
 * as its working directory, and the text record is parsed afterwards. The run's environment
 * carries the path of that record in RECORD_FILE, the same path the parser opens. The folder lives
 * exactly as long as its object.
 */
#include "support/launcher_fixture.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "tools/s3m/module_builder.h"

namespace test {

using s3m::ModuleBuilder;
using s3m::noteByte;
using s3m::Pattern;
using s3m::Sample;

std::vector<uint8_t> demoModule() {
    ModuleBuilder module;
    module.title = "muzak demo";
    module.speed = 6;
    module.tempo = 125;
    Sample tone;
    // One sine cycle takes 50 samples, so 2000 make 40 whole cycles and the loop's end meets its
    // start without a jump. The values stay between 28 and 228, around a centre of 128.
    for (int i = 0; i < 2000; ++i)
        tone.data.push_back(uint8_t(128 + 100 * std::sin(i * 2 * M_PI / 50)));
    tone.loopBegin = 0;
    tone.loopEnd = 2000;
    tone.volume = 48;
    module.samples.push_back(tone);
    Pattern pattern;
    const int melody[] = {0, 4, 7, 12, 7, 4, 0, -5};
    for (int row = 0; row < 64; row += 4) {
        int step = melody[(row / 4) % 8];
        // The % operator keeps the sign of a negative step, hence the added 12: step -5 gives
        // semitone 7 in octave 3, and step 12 gives semitone 0 in octave 5.
        int semitone = ((step % 12) + 12) % 12;
        int octave = 4 + (step < 0 ? -1 : step / 12);
        pattern.rows[row].push_back({0, noteByte(octave, semitone), 1, {}, {}, 0});
        if (row % 16 == 0) pattern.rows[row].push_back({1, noteByte(3, 0), 1, 32, {}, 0});
    }
    module.patterns.push_back(pattern);
    module.orders = {0, 0xFF};
    return module.build();
}

LauncherFolder::LauncherFolder() : dir_(makeTempDir("muzak-launcher-")) {}

LauncherFolder::~LauncherFolder() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(dir_, ignored);
}

void LauncherFolder::writeModule(const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are flushed
    // before a launcher opens the file.
    std::ofstream(dir_ / "muzak.pcx", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void LauncherFolder::installRecordingChild() {
    std::filesystem::copy_file(std::filesystem::path(MUZAK_TEST_BIN_DIR) / "record_child",
                               dir_ / "main.pcx",
                               std::filesystem::copy_options::overwrite_existing);
}

void LauncherFolder::writeFile(const std::string& name, const std::string& contents,
                               bool executable) {
    std::ofstream(dir_ / name, std::ios::binary) << contents;
    using std::filesystem::perms;
    // Replaces the mode the umask left: 0700 for an executable, 0600 otherwise.
    std::filesystem::permissions(dir_ / name, executable ? perms::owner_all : perms::owner_read | perms::owner_write);
}

static std::string unhex(const std::string& hex) {
    std::string bytes;
    // Two digits make one byte, so "4142" becomes "AB". An odd last digit is dropped and an empty
    // string gives an empty result.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// If no record was written, the loop never runs and the defaults come back, with pid 0. Lines of
// an unknown kind are skipped.
LauncherFolder::Record LauncherFolder::record() const {
    Record r;
    std::ifstream in(recordFile());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, value;
        fields >> kind;
        std::getline(fields >> std::ws, value);
        if (kind == "arg") r.arguments.push_back(unhex(value));
        if (kind == "env") r.environment.push_back(unhex(value));
        if (kind == "fd") r.openFiles.push_back(value);
        if (kind == "pid") r.pid = std::stoi(value);
        if (kind == "ignored") r.ignoredSignals = std::stoull(value, nullptr, 16);
        if (kind == "blocked") r.blockedSignals = std::stoull(value, nullptr, 16);
    }
    // "arg" lines of empty arguments carry no hex at all.
    return r;
}

ProcessOptions LauncherFolder::options(std::vector<std::string> env) const {
    // ExecStrings lets the later of two entries with one name win, so these two override whatever
    // the caller passed for them.
    env.push_back("RECORD_FILE=" + recordFile().string());
    env.push_back("SDL_AUDIODRIVER=dummy");
    return {dir_, std::move(env), false};
}

ProcessResult LauncherFolder::runLauncher(const std::vector<std::string>& args,
                                          std::vector<std::string> env) const {
    std::vector<std::string> argv = {std::string(MUZAK_BIN_DIR) + "/muzak"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv[0], argv, options(std::move(env)));
}

}  // namespace test
