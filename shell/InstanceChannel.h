#pragma once
// How a second start of the program hands its command line to the copy that runs: the running
// copy listens on a Unix socket "<class name>.socket" in the runtime folder (mode 0600, in a
// folder only its user may enter), and the second copy connects, checks that the listener runs
// as its own user (SO_PEERCRED), sends the text and waits until it has been taken. The running
// copy checks its peers the same way, so no other user can feed it a command line.
//
// A message is: tag (4 bytes, little-endian, 0 for a command line), byte count (4 bytes), and
// the text as UTF-16 little-endian without terminator. The answer is one byte.
//
// Sections: the socket path, the sender, the listener.

#include "platform/MessageLoop.h"
#include "runtime/String.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// The block a copy-data message carries to the window procedure (its lparam points to one,
// which the procedure then owns).
struct CopyData {
    uint32_t tag { 0 };
    std::vector<uint8_t> bytes;
};

// <runtime folder>/<class name>.socket, or empty when the path does not fit a socket address.
std::string instance_socket_path(const String& class_name);

// Connects to the running copy's socket and delivers the block. True when a copy of ours was
// found (even if it did not answer in time, as a copy showing a message box may not); false
// when nothing listens or the listener belongs to another user.
// `peer` receives the running copy's process id.
bool send_to_running_instance(const String& class_name, const CopyData& data, int* peer = nullptr);

// Reads one message from a connection to the listener: true with `data` filled when a whole
// message of at most 64 KiB arrived (waiting a few seconds at most for each part).
bool read_copy_data(int connection, CopyData& data);

// The running copy's side: a thread that accepts connections and posts each block it receives
// to `window` as WM_COPYDATA (wparam 0, lparam a new CopyData).
class InstanceListener {
public:
    InstanceListener(const String& class_name, platform::WindowHandle window);
    // Stops the thread and removes the socket.
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

private:
    void serve();
    void take_one(int connection);

    std::string m_path;
    platform::WindowHandle m_window;
    int m_socket { -1 };
    int m_stop_pipe[2] { -1, -1 };
    std::thread m_thread;
};
