// Nimbor's entry with a shorter idle spell: nimbor_under_test <idle ms> [command line...].

#include "fetcher/Nimbor.h"
#include "runtime/String.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    uint32_t idle_ms = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    std::string command_line;
    for (int i = 2; i < argc; ++i) {
        if (i > 2)
            command_line += ' ';
        command_line += argv[i];
    }
    Nimbor nimbor(idle_ms);
    return nimbor.run(from_utf8(command_line));
}
