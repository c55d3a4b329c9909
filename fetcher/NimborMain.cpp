// The entry of Nimbor, the background fetcher. Weather starts it without arguments (queue
// mode); "top" fetches the city in the registry value "Top". No caller passes anything else,
// so --help, --version, --feed-server and a wrong word are answered here instead of serving
// the queue.

#include "fetcher/Nimbor.h"
#include "fetcher/WLoader.h"
#include "runtime/String.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

const char* const USAGE =
    "usage: Nimbor [top]\n"
    "The Weather program's background fetcher.\n"
    "\n"
    "Without arguments it serves the city codes waiting in the message queue\n"
    "/ORLEK.Weather.<uid> (ORLEK_QUEUE_NAME names another queue): it downloads each city's\n"
    "feed and writes downloads/_CODE.xml in the program folder, and ends when its last\n"
    "transfer is over, or after three seconds in which no code arrived. Weather starts it\n"
    "so; weather-request CODE... (build/tools/request in the build tree) does the same by\n"
    "hand.\n"
    "\n"
    "  top            fetches the one city named by the registry string Top under\n"
    "                 HKEY_CURRENT_USER\\Software\\ORLEK\\Weather, then ends\n"
    "  --feed-server  shows the address of the feed server it fetches from (below)\n"
    "  --help         shows this text\n"
    "  --version      shows the version\n"
    "\n"
    "The feed comes from the server named by the registry string FeedServer (same key;\n"
    "default http://127.0.0.1:8740, where feedgate serves it). The exit code is 0 whatever\n"
    "the fetch did. A failed fetch is told on standard error (in queue mode only when that is\n"
    "a terminal) and recorded in downloads/_CODE.failed until a fetch of the code succeeds.\n"
    "The log (registry DWORD Log under HKEY_CURRENT_USER\\Software\\ORLEK set to 1) says more.\n";

}

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    // What start-feedgate asks, to start the local gateway only where the fetcher looks for it.
    if (argc == 2 && std::string_view(argv[1]) == "--feed-server") {
        std::printf("%s\n", to_utf8(feed_server()).c_str());
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("Nimbor %s\n", WEATHER_VERSION);
        return 0;
    }
    if (argc > 2 || (argc == 2 && std::string_view(argv[1]) != "top")) {
        std::fprintf(stderr, "Nimbor: unknown argument '%s'; usage: Nimbor [top] (Nimbor --help says more)\n", argv[argc > 2 && std::string_view(argv[1]) == "top" ? 2 : 1]);
        return 2;
    }
    Nimbor nimbor;
    return nimbor.run(argc == 2 ? u"top" : u"");
}
