/*
 * Turns the status from std::system into an exit code, and quotes text for use in such a command.
 */
#include "tests/support/ShellCommand.h"

#include <cstdlib>
#include <sys/wait.h>

int run_command(const std::string& command)
{
    int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shell_quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        // For example, it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}
