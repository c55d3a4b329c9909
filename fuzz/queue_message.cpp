// Any bytes as one message in the request queue, which any program of the user can write into
// (and one made by someone else could hold messages up to the system's size limit): sent
// through a real POSIX queue and read as Nimbor reads it. What it gives must be a city code or
// nothing.

#include "platform/MessageQueue.h"
#include "runtime/RequestQueue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mqueue.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// A queue of this process's own, with the largest messages the system allows, so that long
// inputs arrive whole (or cut at that size, as a writer would have to).
struct FuzzQueue {
    FuzzQueue()
    {
        name = "/weather-fuzz-queue-" + std::to_string(getpid());
        setenv("ORLEK_QUEUE_NAME", name.c_str(), 1);
        mq_unlink(name.c_str());
        mq_attr attributes {};
        attributes.mq_maxmsg = 1;
        attributes.mq_msgsize = 8192;
        writer = mq_open(name.c_str(), O_CREAT | O_WRONLY | O_NONBLOCK, 0600, &attributes);
        if (writer == static_cast<mqd_t>(-1)) {
            attributes.mq_msgsize = 274;
            writer = mq_open(name.c_str(), O_CREAT | O_WRONLY | O_NONBLOCK, 0600, &attributes);
        }
        if (writer == static_cast<mqd_t>(-1))
            std::abort();
        mq_getattr(writer, &attributes);
        message_size = static_cast<size_t>(attributes.mq_msgsize);
        reader.create_read_queue();
        std::atexit([] { mq_unlink(("/weather-fuzz-queue-" + std::to_string(getpid())).c_str()); });
    }
    std::string name;
    mqd_t writer { static_cast<mqd_t>(-1) };
    size_t message_size { 0 };
    RequestQueue reader;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzQueue queue;
    size_t length = std::min(size, queue.message_size);
    if (mq_send(queue.writer, reinterpret_cast<const char*>(data), length, 0) != 0)
        std::abort();
    std::optional<CityCode> code = queue.reader.read_code(0);
    // A code is exactly the message's first eight bytes, when they make one (a shorter message
    // is read as if padded with zeros, which no code holds).
    std::optional<CityCode> expected;
    if (length >= CityCode::LENGTH)
        expected = CityCode::from_utf8(std::string_view(reinterpret_cast<const char*>(data), CityCode::LENGTH));
    if (code != expected)
        __builtin_trap();
    if (queue.reader.waiting_messages() != 0)
        __builtin_trap();
    return 0;
}
