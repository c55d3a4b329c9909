#include "shell/InstanceChannel.h"

#include "platform/Folders.h"
#include "runtime/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A command line longer than this is not a command line.
constexpr uint32_t MAX_BLOCK = 64 * 1024;
// How long either side waits for the other before giving up.
constexpr int PEER_TIMEOUT_MS = 5000;

// The path has to fit sun_path with its terminating zero: of Linux's 108 bytes, 107 are left for
// characters. An empty path, which a missing runtime folder leads to, is refused as well.
bool make_address(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The kernel supplies these credentials, so they don't depend on anything the peer sends. `pid` is
// written only on success.
bool peer_is_our_user(int socket, int* pid = nullptr)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.uid != getuid())
        return false;
    if (pid)
        *pid = static_cast<int>(credentials.pid);
    return true;
}

// True when a program answers on the socket at `address` (so it must not be taken over).
bool someone_listens(const sockaddr_un& address)
{
    int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket == -1)
        return false;
    // The probe sends nothing; a listener that accepts it reads an end of stream and drops it.
    bool answered = connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(socket);
    return answered;
}

bool wait_for(int socket, short events, int timeout_ms)
{
    pollfd entry { socket, events, 0 };
    int result;
    do {
        result = poll(&entry, 1, timeout_ms);
    } while (result < 0 && errno == EINTR);
    // Zero from poll is the time-out, and an error flag without the wanted event counts as failure
    // too.
    return result > 0 && (entry.revents & events);
}

bool write_all(int socket, const void* bytes, size_t count)
{
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        // Without MSG_NOSIGNAL a peer that has already closed would end this program with SIGPIPE.
        // send may also take only part of the block, hence the loop.
        ssize_t written = send(socket, at, count, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// Succeeds only with exactly `count` bytes; a peer that closes earlier makes recv return 0 and the
// read fail. The time-out starts anew for each piece.
bool read_all(int socket, void* bytes, size_t count)
{
    char* at = static_cast<char*>(bytes);
    while (count > 0) {
        if (!wait_for(socket, POLLIN, PEER_TIMEOUT_MS))
            return false;
        ssize_t got = recv(socket, at, count, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

// Lowest byte first, as get_u32 reads it: 0x1234 goes out as 34 12 00 00.
void put_u32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t get_u32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

}

// ---- the socket path --------------------------------------------------------------------------

std::string instance_socket_path(const String& class_name)
{
    std::string folder = platform::runtime_folder();
    if (folder.empty())
        return {};
    std::string path = folder + "/" + to_utf8(class_name) + ".socket";
    sockaddr_un address;
    // Built only to test the length, so callers get an empty string instead of a path that can't
    // be bound.
    return make_address(path, address) ? path : std::string();
}

// ---- the sender -------------------------------------------------------------------------------

bool send_to_running_instance(const String& class_name, const CopyData& data, int* peer)
{
    sockaddr_un address;
    if (!make_address(instance_socket_path(class_name), address))
        return false;
    int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket == -1)
        return false;
    // Fails both when there is no socket file and when a leftover file has no listener; either way
    // the caller carries on as the first copy.
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(socket);
        return false;
    }
    if (!peer_is_our_user(socket, peer)) {
        get_log() << "Application::show_running_instance_open_bracket the socket belongs to another user\n";
        close(socket);
        return false;
    }
    std::vector<uint8_t> message;
    put_u32(message, data.tag);
    put_u32(message, static_cast<uint32_t>(data.bytes.size()));
    message.insert(message.end(), data.bytes.begin(), data.bytes.end());
    // The running copy was found whether or not it answers: a copy that shows a message box
    // takes the text only when the box is closed.
    if (write_all(socket, message.data(), message.size())) {
        char answer = 0;
        // The result is ignored on purpose: after a time-out the command line still counts as
        // handed over.
        read_all(socket, &answer, 1);
    }
    close(socket);
    return true;
}

// ---- the listener -----------------------------------------------------------------------------

InstanceListener::InstanceListener(const String& class_name, platform::WindowHandle window)
    : m_path(instance_socket_path(class_name))
    , m_window(window)
{
    sockaddr_un address;
    if (!make_address(m_path, address))
        return;
    m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket == -1)
        return;
    // A copy that runs keeps its socket. Otherwise a file left there is from a copy that ended
    // without removing it.
    if (someone_listens(address)) {
        close(m_socket);
        // Tells the destructor that there is no thread to stop and that the socket file is another
        // copy's, not to be removed.
        m_socket = -1;
        return;
    }
    // bind refuses a path that exists, even when nobody listens there.
    unlink(m_path.c_str());
    // Only our user may connect: the socket is made with mode 0600 from the start.
    mode_t old_mask = umask(0177);
    bool bound = bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // The mask applies to the whole process, so it is put back right after bind.
    umask(old_mask);
    if (!bound || chmod(m_path.c_str(), 0600) != 0 || listen(m_socket, 8) != 0 || pipe2(m_stop_pipe, O_CLOEXEC) != 0) {
        get_log() << "InstanceListener: cannot listen on " << m_path.c_str() << "\n";
        if (bound)
            unlink(m_path.c_str());
        close(m_socket);
        m_socket = -1;
        return;
    }
    // Started last, because serve() uses both the socket and the pipe.
    m_thread = std::thread([this] { serve(); });
}

InstanceListener::~InstanceListener()
{
    if (m_socket == -1)
        return;
    char stop = 1;
    // serve() polls without a time-out, so this byte is what lets join return. The descriptors are
    // closed only after that, when the thread no longer uses them.
    ssize_t ignored = write(m_stop_pipe[1], &stop, 1);
    (void)ignored;
    m_thread.join();
    close(m_stop_pipe[0]);
    close(m_stop_pipe[1]);
    close(m_socket);
    unlink(m_path.c_str());
}

void InstanceListener::serve()
{
    for (;;) {
        pollfd entries[2] = { { m_socket, POLLIN, 0 }, { m_stop_pipe[0], POLLIN, 0 } };
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the socket, so a stop wins over connections still waiting.
        if (entries[1].revents)
            return;
        if (!(entries[0].revents & POLLIN))
            continue;
        int connection = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection == -1)
            continue;
        take_one(connection);
        close(connection);
    }
}

bool read_copy_data(int connection, CopyData& data)
{
    uint8_t header[8];
    if (!read_all(connection, header, sizeof header))
        return false;
    uint32_t count = get_u32(header + 4);
    if (count > MAX_BLOCK)
        return false;
    data.tag = get_u32(header);
    data.bytes.resize(count);
    return count == 0 || read_all(connection, data.bytes.data(), count);
}

void InstanceListener::take_one(int connection)
{
    if (!peer_is_our_user(connection))
        return;
    auto data = std::make_unique<CopyData>();
    if (!read_copy_data(connection, *data))
        return;
    if (platform::post_message(m_window, platform::WM_COPYDATA, 0, reinterpret_cast<intptr_t>(data.get())))
        data.release();
    char answer = 1;
    write_all(connection, &answer, 1);
}
