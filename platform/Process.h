#pragma once
// Starting other programs without a shell: the arguments reach the program exactly as given,
// so no text from outside can become a command.

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// Starts `program` with `arguments` (argv[1] onwards) and the current environment, in a
// session of its own (so without a controlling terminal: closing the terminal that started the
// caller does not end it). A program name without '/' is looked up in PATH. The child is
// waited for in the background, so it never lingers as a zombie. True when the program was
// started.
bool spawn_program(const std::string& program, const std::vector<std::string>& arguments);

// The same, for a caller that waits itself: the child's process id, or -1.
pid_t start_process(const std::string& program, const std::vector<std::string>& arguments);

// Waits for a child of start_process: its exit code, 128 + the signal that ended it, or -1.
int wait_process(pid_t pid);

}
