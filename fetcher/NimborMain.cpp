// The entry of Nimbor, the background fetcher. Weather starts it without arguments (queue
// mode); "top" fetches the city in the registry value "Top".

#include "fetcher/Nimbor.h"
#include "runtime/String.h"

#include <string>

int main(int argc, char** argv)
{
    // The arguments joined as one command line, as the device hands it over.
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            command_line += ' ';
        command_line += argv[i];
    }
    Nimbor nimbor;
    return nimbor.run(from_utf8(command_line));
}
