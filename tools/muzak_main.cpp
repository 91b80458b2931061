// muzak: the launcher on Linux, on the emulated PC in real time. It runs in
// the current directory and prints nothing; its exit code is the launcher's.
// The music sounds on the default audio device from the moment the player
// hooks the timer until the launcher ends. With MUZAK_VERBOSE set it says on
// standard error what went otherwise than planned.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/machine_sound.h"
#include "launcher/launcher.h"
#include "platform/host/child.h"
#include "platform/host/diagnostics.h"
#include "platform/host/machine.h"
#include "platform/host/signal_relay.h"
#include "platform/host/standard_descriptors.h"
#include "tools/render/file_cut.h"

namespace {

// The loader takes any file for a module; a file without the format's
// signature plays as whatever its bytes say, and one cut short with silence
// for what it lacks.
void diagnoseModule(const char* name) {
    if (!host::diagnosticsEnabled()) return;
    constexpr std::size_t signatureOffset = 0x2C;
    std::ifstream file(name, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    if (bytes.size() < signatureOffset + 4 || std::memcmp(&bytes[signatureOffset], "SCRM", 4) != 0)
        host::diagnose(std::string(name) + " is not an S3M module (no SCRM signature): playing it as one");
    else if (auto cut = render::fileCut(bytes))
        host::diagnose(std::string(name) + ": " + render::cutText(*cut));
}

}  // namespace

int main(int argc, char** argv) {
    host::holdClosedStandardDescriptors();  // before anything opens a file
    host::startSignalRelay();  // before any thread: every thread started later inherits it
    host::enableDiagnostics(host::diagnosticsRequested(std::getenv("MUZAK_VERBOSE")));
    host::Machine& machine = host::Machine::instance();
    machine.reset({host::ClockMode::RealTime, std::vector<std::string>(argv + 1, argv + argc)});
    audio::MachineSound sound(machine);
    machine.dos().setTimerHookListener([&] {
        diagnoseModule("muzak.pcx");
        sound.start();
    });
    bool childTried = false;
    machine.dos().setExecHandler([&](const char* name, const ExecParams& params) {
        childTried = true;
        host::runChild(name, params);
    });
    launcherMain();
    sound.stop();
    if (!childTried) host::diagnose("main.pcx not run: no module");
    return machine.dos().exitCode();
}
