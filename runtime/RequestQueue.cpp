#include "runtime/RequestQueue.h"

#include "runtime/Log.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

// The limits each end asks for when it is the one that creates the queue.
constexpr platform::MessageQueueOptions READ_END { 20, 9, true };
constexpr platform::MessageQueueOptions WRITE_END { 10, 274, false };

}

RequestQueue::RequestQueue(const String& name)
    : m_name(name)
{
}

RequestQueue::~RequestQueue() = default;

bool RequestQueue::create(const platform::MessageQueueOptions& options)
{
    // A new end replaces (and so closes) the one held before.
    m_queue = std::make_unique<platform::MessageQueue>(to_utf8(m_name), options);
    if (!m_queue->is_open()) {
        int error = m_queue->last_error();
        m_open_failure = error == EACCES ? String(u"another user's queue, or one that others may use")
                                         : from_utf8(std::strerror(error));
        m_queue.reset();
        return false;
    }
    m_open_failure.clear();
    return true;
}

bool RequestQueue::create_read_queue()
{
    get_log() << "create read_queue begin\n";
    if (!create(READ_END)) {
        get_log() << "create read_queue end false CreateMsgQueue\n";
        return false;
    }
    get_log() << "create read_queue end true\n";
    return true;
}

String RequestQueue::read_message(int timeout_ms)
{
    std::optional<CityCode> code = read_code(timeout_ms);
    return code ? code->text() : String();
}

std::optional<CityCode> RequestQueue::read_code(int timeout_ms)
{
    LogStream& log = get_log();
    log << "Try to read message\n";
    log.flush();
    if (!m_queue) {
        // Without an end every read fails at once; waiting out the time-out all the same keeps
        // the loop that calls this from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return std::nullopt;
    }
    uint8_t buffer[MESSAGE_SIZE] = {};
    size_t received = 0;
    if (!m_queue->read(buffer, sizeof buffer, timeout_ms, received))
        return std::nullopt;
    get_log() << "dwReaded = " << static_cast<int32_t>(received) << "\n";
    // A shorter message leaves the rest of the buffer 0; a ninth byte other than 0 is ignored.
    String code;
    for (size_t i = 0; i < 8; ++i)
        code.push_back(static_cast<char16_t>(buffer[i]));
    for (size_t i = 0; i < MESSAGE_SIZE; ++i)
        get_log() << "buffer[" << static_cast<int32_t>(i) << "0] = " << static_cast<int32_t>(buffer[i]) << "\n";
    std::optional<CityCode> checked = CityCode::from_text(code);
    if (!checked)
        get_log() << "read_message refused: the message holds no city code\n";
    return checked;
}

bool RequestQueue::create_write_queue()
{
    get_log() << "create write_queue begin\n";
    if (!create(WRITE_END)) {
        get_log() << "create write_queue end false CreateMsgQueue\n";
        return false;
    }
    LogStream& log = get_log();
    log << "create write_queue end true\n";
    log.flush();
    return true;
}

bool RequestQueue::write_message(const String& text)
{
    std::optional<CityCode> code = CityCode::from_text(text);
    if (!code) {
        LogStream& log = get_log();
        log << "write_message begin " << text << "\n";
        log << "write_message refused: not a city code\n";
        return false;
    }
    return write_message(*code);
}

bool RequestQueue::write_message(const CityCode& code)
{
    const String& city_code = code.text();
    LogStream& log = get_log();
    log << "write_message begin " << city_code << "\n";
    log.flush();
    // The code's 8 units and its terminating 0, low 8 bits each.
    uint8_t buffer[MESSAGE_SIZE] = {};
    for (size_t i = 0; i < city_code.size(); ++i)
        buffer[i] = static_cast<uint8_t>(city_code[i] & 0xFF);
    if (!m_queue || !m_queue->write(buffer, sizeof buffer, WRITE_TIMEOUT_MS)) {
        int error = m_queue ? m_queue->last_error() : EBADF; // no end was created
        get_log() << "write_message end false WriteMsgQueue " << static_cast<int32_t>(error) << "\n";
        return false;
    }
    get_log() << "write_message end true\n";
    return true;
}

long RequestQueue::waiting_messages() const
{
    return m_queue ? m_queue->message_count() : -1;
}
