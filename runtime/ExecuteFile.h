#pragma once
// Opening a file or an address the way the desktop opens it: the device's shell execute.

#include "runtime/String.h"

// Opens `file` the way the desktop opens it (xdg-open, never a shell); "iexplore.exe" means the
// user's default browser, and `parameters` is then the address. Logs
// "execute_file(" + file + "} {" + parameters + ")".
bool execute_file(const String& file, const String& parameters);
