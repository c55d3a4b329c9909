#pragma once
// Running a built program through /bin/sh, for the tests that try a tool the way a person types
// it: redirections and environment settings stay readable in the test.

#include <string>

// The exit code of the command, or -1 when it did not exit normally (a signal ended it).
int run_command(const std::string& command);

// The text as one word of the shell, whatever it holds: in single quotes, each single quote of
// its own written as '\''.
std::string shell_quoted(const std::string& text);
