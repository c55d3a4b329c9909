// The loader in a process that runs out of file descriptors in the middle of its work:
//   fetch_without_descriptors socket|file CODE
// It fetches CODE once as usual, so that everything the process keeps open is open (the log,
// libcurl's set-up), then fetches it again with every descriptor taken:
//   socket  from just before the transfer starts, so no connection can be made;
//   file    from when the answer has come, so the forecast file cannot be written.
// The descriptors are given back afterwards and the process ends with 0; the log tells the rest.
// Exit code 1 when a fetch did not end within its time, 2 for a wrong command line.

#include "fetcher/StopMessage.h"
#include "fetcher/WLoader.h"
#include "platform/MessageLoop.h"
#include "runtime/FrameworkApplication.h"
#include "runtime/Log.h"
#include "tests/support/DescriptorHog.h"

#include <chrono>
#include <string>
#include <thread>

namespace {

// Takes every descriptor while the answer is converted and written, when asked to.
class StarvedLoader final : public WLoader {
public:
    bool starve_the_write { false };

    void on_finished(HTTPRequest* request, const ByteBuffer& body) override
    {
        if (!starve_the_write) {
            WLoader::on_finished(request, body);
            return;
        }
        DescriptorHog hog;
        WLoader::on_finished(request, body);
    }
};

// Dispatches messages until the loader's stop message; false after ten seconds without it.
bool run_until_stop()
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        platform::Message message;
        if (!platform::peek_message(message)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        platform::translate_message(message);
        platform::dispatch_message(message);
        if (message.number == STOP_MESSAGE)
            return true;
    }
    return false;
}

}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::string mode = argv[1];
    std::optional<CityCode> code = CityCode::from_text(from_utf8(argv[2]));
    if ((mode != "socket" && mode != "file") || !code)
        return 2;
    framework::Application application(u"Weather");
    StarvedLoader loader;
    if (!loader.get_weather(*code) && !run_until_stop())
        return 1;
    get_log() << "fetch_without_descriptors: the second fetch\n";
    bool ended;
    if (mode == "socket") {
        DescriptorHog hog;
        ended = loader.get_weather(*code) || run_until_stop();
    } else {
        loader.starve_the_write = true;
        ended = loader.get_weather(*code) || run_until_stop();
    }
    get_log().flush();
    return ended ? 0 : 1;
}
