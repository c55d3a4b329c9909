#pragma once
// What the fetcher tells a person who started it by hand. Weather starts it with no terminal
// and reads only the forecast files, and the exit code stays 0 whatever happened; a person at
// a terminal would otherwise see nothing at all when a fetch fails.

#include "runtime/String.h"

// Writes "Nimbor: " + text as one line on standard error when standard error is a terminal,
// or in every case once tell_user_always has been called. The log gets the same text always.
void tell_user(const String& text);
// From now on tell_user writes to standard error whatever it is: `Nimbor top` is run by a
// person or a script that reads its output, never by Weather.
void tell_user_always();

// Where to look for more, to end such a line: the log file and how to switch the log on.
String where_to_look();
