// The start's work beside the window's opening: it runs on a thread of its own, is over when
// finish() returns, reports what it threw there, and keeps the locale the process had when it
// was handed over while the main thread switches the process's locale (as SDL does for a
// moment when it opens the input method).

#include "shell/WhileWindowOpens.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

TEST(WhileWindowOpens, DoesTheWorkOnAThreadOfItsOwnAndIsOverWhenFinished)
{
    std::promise<void> main_thread_went_on;
    std::thread::id worker;
    int done = 0;
    WhileWindowOpens loading([&] {
        // Waits for the main thread: work done in the constructor would never get here.
        main_thread_went_on.get_future().wait();
        worker = std::this_thread::get_id();
        done = 1;
    });
    main_thread_went_on.set_value();
    loading.finish();
    EXPECT_EQ(done, 1);
    EXPECT_NE(worker, std::this_thread::get_id());
    loading.finish(); // once over, finish() has nothing more to wait for
}

TEST(WhileWindowOpens, NoWorkStartsNothing)
{
    WhileWindowOpens loading({});
    EXPECT_NO_THROW(loading.finish());
    EXPECT_NO_THROW(loading.wait());
}

TEST(WhileWindowOpens, WhatTheWorkThrewComesOutOfFinishOnce)
{
    WhileWindowOpens loading([] { throw std::runtime_error("damaged skin"); });
    // A program about to end waits without hearing of it; finish() still tells.
    loading.wait();
    try {
        loading.finish();
        ADD_FAILURE() << "the failure was lost";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "damaged skin");
    }
    EXPECT_NO_THROW(loading.finish());
}

TEST(WhileWindowOpens, TheWorkKeepsTheLocaleItWasHandedOverWith)
{
    // The process starts in "C", one byte per character; "C.UTF-8" is there on every Linux and
    // takes up to six. The worker looks only after the main thread switched.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    std::promise<void> switched;
    size_t worker_sees = 0;
    WhileWindowOpens loading([&] {
        switched.get_future().wait();
        worker_sees = MB_CUR_MAX;
    });
    if (!std::setlocale(LC_ALL, "C.UTF-8") && !std::setlocale(LC_ALL, "C.utf8")) {
        switched.set_value();
        loading.finish();
        std::setlocale(LC_ALL, before.c_str());
        GTEST_SKIP() << "no C.UTF-8 locale here";
    }
    const size_t main_sees = MB_CUR_MAX;
    switched.set_value();
    loading.finish();
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_GT(main_sees, 1u);
    EXPECT_EQ(worker_sees, 1u) << "the worker read text under the locale the main thread switched to";
}

}
