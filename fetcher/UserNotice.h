#pragma once
// What the fetcher tells a person who started it by hand. Weather starts it with no terminal
// and reads only the forecast files, and the exit code stays 0 whatever happened; a person at
// a terminal would otherwise see nothing at all when a fetch fails.

#include "runtime/String.h"

// Writes "Nimbor: " + text as one line on standard error, only when standard error is a
// terminal. The log gets the same text in every case.
void tell_user(const String& text);

// Where to look for more, to end such a line: the log file and how to switch the log on.
String where_to_look();
