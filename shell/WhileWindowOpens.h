#pragma once
// Work of a program's start that needs no window (the font engine's start, reading a skin and
// its pictures), done on a thread of its own while the window opens. Opening it is mostly
// waiting: for the X server's answers, and for Xlib reading the keyboard's composition table;
// a start that does both one after the other waits for the sum.
//
// The thread works under a copy of the locale the process had when the work was handed over:
// SDL switches the process's locale for a moment while it opens the input method, and what the
// work reads or writes as text (numbers in the font configuration, figures in the log) must
// come out as it would have on the main thread.

#include <exception>
#include <functional>
#include <locale.h>
#include <thread>

class WhileWindowOpens {
public:
    // Starts `work` at once on its own thread; empty work starts nothing.
    explicit WhileWindowOpens(std::function<void()> work);
    // Waits for the work; what it threw is then lost (finish() is the way to hear of it).
    ~WhileWindowOpens();
    WhileWindowOpens(const WhileWindowOpens&) = delete;
    WhileWindowOpens& operator=(const WhileWindowOpens&) = delete;

    // Waits until the work is over and rethrows what it threw; later calls return at once.
    void finish();
    // Waits until the work is over, keeping what it threw for finish(). For a program that is
    // about to end: the work must not go on while exit() takes the process apart.
    void wait();

private:
    std::thread m_thread;
    locale_t m_locale { nullptr };
    std::exception_ptr m_failure;
};
