// The launcher's standard input, output and error as it was started with
// them. One that was closed is held by a placeholder from the start, so that
// no file the launcher or a library opens later (the module, the sound
// device's file) can land on 0, 1 or 2, where the child would take it for
// its input or output, and diagnostics never write into such a file. The
// child gets the placeholders closed again.
#pragma once

namespace host {

// Call first in main, before anything opens a file.
void holdClosedStandardDescriptors();

// Whether descriptor `fd` (0, 1 or 2) was closed at start and is a
// placeholder now.
bool isPlaceholder(int fd);

}  // namespace host
