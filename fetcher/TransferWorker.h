#pragma once
// The worker thread of one HTTP transfer: it brings up the connection over libcurl, sends the
// request and reports the answer's headers and then its body, in chunks of at most CHUNK_SIZE
// bytes, back to the main thread one by one, waiting after each report it may continue from
// until the main thread lets it go on.
//
// The two threads share a TransferChannel, which both co-own, so that a worker given up at a
// timeout can finish on its own after its request is long gone.

#include "fetcher/ByteBuffer.h"
#include "runtime/String.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CActive;

// What the main thread and a transfer's worker share.
struct TransferChannel {
    // Messages from the worker to the main thread.
    enum Message : int32_t {
        Chunk = 0,    // a chunk of the body is in the slot (the first one is empty)
        Headers = 1,  // the raw response headers are in the slot
        Failed = 2,   // the transfer failed
        Complete = 3, // the body is complete
    };

    // Fixed before the worker starts; read by the worker only.
    int32_t id { 0 };
    std::string url;
    std::string method;
    std::string agent;
    ByteBuffer body;
    // The active object the worker notifies with each report.
    CActive* target { nullptr };

    // Set by the main thread to make the worker stop (read in every curl callback).
    std::atomic<bool> terminate { false };
    // Set once, under `lock`, when the main thread gives the worker up at a timeout. From then
    // on the worker reports nothing, logs nothing and only winds itself down.
    std::atomic<bool> abandoned { false };

    std::mutex lock;
    // The wake-up event: auto-reset, not signalled at first.
    std::condition_variable wake_signal;
    bool wake { false };
    // True from the moment the main thread made the target active until the worker notified
    // it: the one stretch in which a report is expected, and allowed.
    bool awaiting_report { false };
    bool worker_finished { false };

    // The message slot: written by the worker just before it notifies, read by the main thread.
    int32_t message { Chunk };
    String status;
    ByteBuffer chunk;
    String header_text;
    // Why the transfer failed, in words, when it did: set by the worker before its Failed message.
    std::string failure;

    // Signals the wake-up event.
    void signal();
    // The main thread has made the target active: the worker may report once.
    void expect_report();
};

// The main thread's handle on the worker thread of one transfer.
class TransferWorker {
public:
    // Chunks handed to the main thread are at most this long.
    static constexpr uint32_t CHUNK_SIZE = 8192;
    // A larger body ends the transfer as a failure.
    static constexpr uint32_t MAX_BODY_SIZE = 1024 * 1024;
    // The most header text one response may bring; a longer header ends the transfer.
    static constexpr uint32_t MAX_HEADER_SIZE = 64 * 1024;
    // The limit of a whole transfer, redirects included, however steadily data arrives.
    static constexpr long OVERALL_TIMEOUT_SECONDS = 60;
    static constexpr long MAX_REDIRECTS = 5;

    explicit TransferWorker(std::shared_ptr<TransferChannel> channel);

    // Starts the thread unless one runs.
    void start();
    // Stops the transfer: the worker answers a report the main thread waits for with Failed,
    // and otherwise just ends.
    void request_termination();
    // Waits until the thread has ended (at once when none was started).
    void join();
    // Gives the worker up without waiting for its current call: from now on it reports and logs
    // nothing, and it ends by itself.
    void abandon();

    // Waits at most `seconds` until every worker abandoned at a timeout has ended; a program
    // calls it before it ends, so that no worker still runs while the process tears down.
    // Returns whether none is left.
    static bool wait_for_abandoned_workers(double seconds);

private:
    std::shared_ptr<TransferChannel> m_channel;
    std::thread m_thread;
};
