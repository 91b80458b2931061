#include "platform/host/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {
bool held[3] = {};
}

void holdClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor: this one, as every one below it is open.
        int placeholder = open("/dev/null", O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (placeholder < 0) return;
        if (placeholder != fd) {
            close(placeholder);
            return;
        }
        held[fd] = true;
    }
}

bool isPlaceholder(int fd) { return fd >= 0 && fd <= 2 && held[fd]; }

}  // namespace host
