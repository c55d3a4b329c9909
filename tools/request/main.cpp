// request: asks the fetcher for the forecast of each city code given, exactly as Weather asks:
// the code as one 9-byte message into the request queue, then Nimbor started from the program
// folder without a command line (weather/RefreshPolicy.h, request_forecast).
//
//   request [--app FOLDER] CODE...
//
// Every code is checked before anything is written. Exit code 0 when every code was written
// and Nimbor started, 1 when a step failed, 2 for a wrong command line.

#include "platform/Folders.h"
#include "platform/MessageQueue.h"
#include "runtime/CityCode.h"
#include "runtime/String.h"
#include "tools/ToolArguments.h"
#include "weather/RefreshPolicy.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const ToolCommandLine REQUEST {
    "request", "[--app FOLDER] CODE...",
    "Asks the fetcher for the forecast of each city CODE the way Weather asks for it: writes\n"
    "the code as one 9-byte message into the request queue /ORLEK.Weather.<uid>\n"
    "(ORLEK_QUEUE_NAME names another queue) and starts Nimbor from the program folder,\n"
    "which downloads the feed and writes downloads/_CODE.xml there. A code is 8 ASCII letters\n"
    "or digits (build/app/places.tsv lists them, such as GBEN1363 for London).\n"
    "\n"
    "  --app FOLDER   the program folder with Nimbor (default: the folder of request when\n"
    "                 Nimbor is there, else ../app beside it, as in the build tree)\n"
    "  --help         shows this text\n"
    "  --version      shows the version\n"
    "\n"
    "Nimbor runs on after request ends; a fetch that fails is told on the terminal. Exit code\n"
    "0 when every code was written and Nimbor started, 1 when a step failed, 2 for a wrong\n"
    "command line.\n"
};

std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The program folder: beside this tool when Nimbor is there (an installed folder), else the
// build tree's app folder beside build/tools.
std::string default_program_folder()
{
    std::string here = folder_of(platform::module_file_name());
    if (access((here + "/Nimbor").c_str(), X_OK) == 0)
        return here;
    return folder_of(here) + "/app";
}

}

int main(int argc, char** argv)
{
    if (auto answered = answer_help_or_version(REQUEST, argc, argv))
        return *answered;
    std::string folder;
    std::vector<CityCode> codes;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--app") {
            if (i + 1 >= argc)
                return command_line_error(REQUEST, "--app needs a folder");
            folder = argv[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            return command_line_error(REQUEST, "unknown option " + argument);
        } else if (std::optional<CityCode> code = CityCode::from_utf8(argument)) {
            codes.push_back(*code);
        } else {
            return command_line_error(REQUEST, "'" + argument + "' is not a city code (8 ASCII letters or digits, such as GBEN1363); nothing was written");
        }
    }
    if (codes.empty())
        return command_line_error(REQUEST, "no city code given");
    if (folder.empty())
        folder = default_program_folder();
    std::string nimbor = folder + "/Nimbor";
    if (access(nimbor.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "request: there is no program %s (--app names the program folder); nothing was written\n", nimbor.c_str());
        return 1;
    }

    std::string queue = platform::MessageQueue::system_name("ORLEK/Weather");
    int failed = 0;
    for (const CityCode& city_code : codes) {
        const std::string code = city_code.utf8();
        switch (request_forecast(city_code, from_utf8(nimbor))) {
        case ForecastRequest::NoQueue:
            std::fprintf(stderr, "request: %s: the queue %s cannot be opened for writing\n", code.c_str(), queue.c_str());
            ++failed;
            break;
        case ForecastRequest::NotWritten:
            std::fprintf(stderr, "request: %s: the queue %s is full (no fetcher reads it)\n", code.c_str(), queue.c_str());
            ++failed;
            break;
        case ForecastRequest::FetcherNotStarted:
            std::fprintf(stderr, "request: %s is in the queue %s, but %s did not start\n", code.c_str(), queue.c_str(), nimbor.c_str());
            ++failed;
            break;
        case ForecastRequest::FetcherStarted:
            std::printf("request: %s is in the queue %s and %s started; it writes downloads/_%s.xml\n", code.c_str(), queue.c_str(),
                nimbor.c_str(), code.c_str());
            break;
        }
    }
    return failed == 0 ? 0 : 1;
}
