// The program's entry after the start-up code: each program built on
// platform/dos defines it.
#pragma once

extern "C" void programMain();
