// muzak: the launcher on Linux, on the emulated PC in real time. It runs in
// the current directory and prints nothing; its exit code is the launcher's.
#include <vector>

#include "launcher/launcher.h"
#include "platform/host/host_clock.h"
#include "platform/host/machine.h"

int main(int argc, char** argv) {
    host::Machine& machine = host::Machine::instance();
    machine.reset({host::ClockMode::RealTime, std::vector<std::string>(argv + 1, argv + argc)});
    host::HostClockDriver clock(machine);
    machine.setTimerHookListener([&] { clock.start(); });
    launcherMain();
    clock.stop();
    return machine.exitCode();
}
