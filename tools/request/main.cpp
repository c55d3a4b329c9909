// request: asks the fetcher for the forecast of each city code given, exactly as Weather asks:
// the code as one 9-byte message into the request queue, then Nimbor started from the program
// folder without a command line (weather/RefreshPolicy.h, request_forecast).
//
//   request [--app FOLDER] [--wait SECONDS | --no-wait] CODE...
//
// Every code is checked before anything is written. Then it waits for the outcome of each
// code's try: a new forecast file, or a new failure record (fetcher/FetchFailure.h). Exit code
// 0 when every code's forecast was written, 1 when a step or a try failed (or no outcome came
// in time), 2 for a wrong command line.

#include "fetcher/FetchFailure.h"
#include "fetcher/Forecast.h"
#include "platform/Folders.h"
#include "platform/MessageQueue.h"
#include "runtime/CityCode.h"
#include "runtime/DataFolder.h"
#include "runtime/File.h"
#include "runtime/Paths.h"
#include "runtime/String.h"
#include "tools/ToolArguments.h"
#include "weather/RefreshPolicy.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const ToolCommandLine REQUEST {
    "request", "[--app FOLDER] [--wait SECONDS | --no-wait] CODE...",
    "Asks the fetcher for the forecast of each city CODE the way Weather asks for it: writes\n"
    "the code as one 9-byte message into the request queue /ORLEK.Weather.<uid>\n"
    "(ORLEK_QUEUE_NAME names another queue) and starts Nimbor from the program folder,\n"
    "which downloads the feed and writes downloads/_CODE.xml there. A code is 8 ASCII letters\n"
    "or digits (build/app/places.tsv lists them, such as GBEN1363 for London).\n"
    "\n"
    "  --app FOLDER   the program folder with Nimbor (default: the folder of request when\n"
    "                 Nimbor is there, else the installed one, else ../app beside it, as in\n"
    "                 the build tree)\n"
    "  --wait SECONDS how long to wait for the outcome of the fetches (default 30)\n"
    "  --no-wait      ends once the codes are written and Nimbor started\n"
    "  --help         shows this text\n"
    "  --version      shows the version\n"
    "\n"
    "It then waits for each code's outcome and says it: the forecast file written, or why\n"
    "the fetch failed (no connection, server error, no answer, not a forecast, unknown city),\n"
    "as Nimbor records it in downloads/_CODE.failed. Exit code 0 when every forecast was\n"
    "written, 1 when a step or a fetch failed or no outcome came in time, 2 for a wrong\n"
    "command line.\n"
};

std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The program folder: beside this tool when Nimbor is there, else where an install beside
// bin/ puts it (share/orlek-weather for a user, lib/orlek-weather for everyone), else the build
// tree's app folder beside build/tools.
std::string default_program_folder()
{
    std::string here = folder_of(platform::module_file_name());
    std::string prefix = folder_of(here);
    for (const std::string& folder : { here, prefix + "/share/orlek-weather", prefix + "/lib/orlek-weather" }) {
        if (access((folder + "/Nimbor").c_str(), X_OK) == 0)
            return folder;
    }
    return prefix + "/app";
}

// Words for a failure record, as a person reads them.
std::string failure_words(const FetchFailure& failure)
{
    switch (failure.reason) {
    case FetchFailureReason::NoConnection: return "no connection to the feed server";
    case FetchFailureReason::ServerError: return "the feed server answered with an error (HTTP " + std::to_string(failure.status) + ")";
    case FetchFailureReason::TimedOut: return "the feed server did not answer in time";
    case FetchFailureReason::NotAFeed: return "the answer was not a weather feed";
    case FetchFailureReason::NoSuchCity: return "the feed server does not know the city code (HTTP 404)";
    }
    return "unknown";
}

// The path as a person writes it: the file names keep the doubled separators of their macros.
std::string shown_path(const String& path)
{
    std::string text = to_utf8(expand_path(path));
    for (size_t at; (at = text.find("//")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

// A file's last write (0 when there is none): what tells a new file from the one before.
int64_t written_at(const String& path)
{
    FileInfo info(path);
    return info.exists() && !info.is_folder() ? info.last_write_file_time() : 0;
}

struct Pending {
    CityCode code;
    int64_t forecast_before { 0 };
    int64_t failure_before { 0 };
};

// Waits until each code's try has an outcome or `limit` has passed; returns how many did not
// end in a forecast file.
int wait_for_outcomes(std::vector<Pending> pending, std::chrono::milliseconds limit)
{
    int failed = 0;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pending.empty()) {
        for (auto it = pending.begin(); it != pending.end();) {
            const std::string code = it->code.utf8();
            int64_t forecast = written_at(forecast_file_name(it->code));
            int64_t failure = fetch_failure_mark(it->code);
            if (forecast != 0 && forecast != it->forecast_before) {
                std::printf("request: %s: written %s\n", code.c_str(), shown_path(forecast_file_name(it->code)).c_str());
            } else if (failure != 0 && failure != it->failure_before) {
                std::optional<FetchFailure> record = load_fetch_failure(it->code);
                std::fprintf(stderr, "request: %s failed: %s\n", code.c_str(), record ? failure_words(*record).c_str() : "see its record");
                ++failed;
            } else {
                ++it;
                continue;
            }
            it = pending.erase(it);
        }
        if (pending.empty())
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            for (const Pending& left : pending)
                std::fprintf(stderr, "request: %s: no outcome within %lld s (Nimbor may still be fetching; its log says more)\n",
                    left.code.utf8().c_str(), static_cast<long long>(limit.count() / 1000));
            failed += static_cast<int>(pending.size());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return failed;
}

}

int main(int argc, char** argv)
{
    if (auto answered = answer_help_or_version(REQUEST, argc, argv))
        return *answered;
    std::string folder;
    std::vector<CityCode> codes;
    int wait_seconds = 30;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--app") {
            if (i + 1 >= argc)
                return command_line_error(REQUEST, "--app needs a folder");
            folder = argv[++i];
        } else if (argument == "--no-wait") {
            wait_seconds = 0;
        } else if (argument == "--wait") {
            char* end = nullptr;
            long seconds = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
            if (i + 1 >= argc || end == argv[i + 1] || *end != '\0' || seconds < 1 || seconds > 3600)
                return command_line_error(REQUEST, "--wait needs a number of seconds from 1 to 3600");
            wait_seconds = static_cast<int>(seconds);
            ++i;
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

    // The files are looked for where that Nimbor writes them (its program folder, or the user's
    // data folder when that one is read-only).
    override_app_path_for_testing(from_utf8(nimbor));
    prepare_data_folder();
    std::string queue = platform::MessageQueue::system_name("ORLEK/Weather");
    int failed = 0;
    std::vector<Pending> pending;
    for (const CityCode& city_code : codes) {
        const std::string code = city_code.utf8();
        Pending asked { city_code, written_at(forecast_file_name(city_code)), fetch_failure_mark(city_code) };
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
            pending.push_back(asked);
            break;
        }
    }
    std::fflush(stdout);
    if (wait_seconds > 0)
        failed += wait_for_outcomes(std::move(pending), std::chrono::seconds(wait_seconds));
    return failed == 0 ? 0 : 1;
}
