// The launcher's sound: the emulated card's frames on the default audio
// device, whose callback moves the machine's time on. Where no device opens,
// the host clock moves it instead and nothing is heard; either way nothing
// is printed, unless diagnostics were asked for.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/host_clock.h"
#include "platform/host/machine.h"

namespace audio {

class MachineSound {
public:
    explicit MachineSound(host::Machine& machine) : machine_(machine), clock_(machine) {}
    MachineSound(const MachineSound&) = delete;
    MachineSound& operator=(const MachineSound&) = delete;
    ~MachineSound() { stop(); }

    void start();
    void stop();
    bool onDevice() const { return device_ != 0; }

private:
    std::string openDevice();  // why it did not open, if it did not
    static void fill(void* self, uint8_t* stream, int bytes);
    host::Machine& machine_;
    host::HostClockDriver clock_;
    uint32_t device_ = 0;
    bool started_ = false;
};

}  // namespace audio
