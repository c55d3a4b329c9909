#pragma once
// What the tests of the programs that ask Nimbor for forecasts (request, weather-status) look
// at: the codes waiting in the request queue, and the notes of a stand-in Nimbor script that
// writes one line each time it starts.

#include "tests/support/TestFolders.h"

#include <algorithm>
#include <fcntl.h>
#include <mqueue.h>
#include <string>
#include <unistd.h>
#include <vector>

// The messages waiting in the queue `name`, each as the bytes it holds, taken out of it.
inline std::vector<std::string> queued_messages(const std::string& name)
{
    std::vector<std::string> found;
    mqd_t queue = mq_open(name.c_str(), O_RDONLY | O_NONBLOCK);
    if (queue == static_cast<mqd_t>(-1))
        return found;
    mq_attr attributes {};
    mq_getattr(queue, &attributes);
    std::string buffer(static_cast<size_t>(attributes.mq_msgsize), '\0');
    for (ssize_t size; (size = mq_receive(queue, buffer.data(), buffer.size(), nullptr)) >= 0;)
        found.push_back(buffer.substr(0, static_cast<size_t>(size)));
    mq_close(queue);
    return found;
}

// The file at `path` once it holds `count` lines (the stand-in runs in the background), or as it
// is after five seconds.
inline std::string lines_once_written(const std::string& path, size_t count)
{
    for (int i = 0; i < 500; ++i) {
        std::string text = TestFolders::read_file(path);
        if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= count)
            return text;
        usleep(10000);
    }
    return TestFolders::read_file(path);
}
