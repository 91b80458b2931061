// muzak: the launcher on Linux, on the emulated PC in real time. It runs in
// the current directory and prints nothing; its exit code is the launcher's.
// The music sounds on the default audio device from the moment the player
// hooks the timer until the launcher ends.
#include <vector>

#include "audio/machine_sound.h"
#include "launcher/launcher.h"
#include "platform/host/machine.h"

int main(int argc, char** argv) {
    host::Machine& machine = host::Machine::instance();
    machine.reset({host::ClockMode::RealTime, std::vector<std::string>(argv + 1, argv + argc)});
    audio::MachineSound sound(machine);
    machine.dos().setTimerHookListener([&] { sound.start(); });
    launcherMain();
    sound.stop();
    return machine.dos().exitCode();
}
