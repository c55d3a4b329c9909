#pragma once
// What the frame and loop benchmarks share: the process's CPU time, the memcpy of one frame's
// bytes (the limit of any present, the peer of the frame benchmarks), and the real main loop of
// a shown screen for some seconds, with its CPU share.

#include "platform/MessageLoop.h"
#include "render/PixelBuffer.h"
#include "shell/Application.h"
#include "shell/GameBase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <sys/resource.h>
#include <thread>

inline double process_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

inline void copy_frame_bytes(benchmark::State& state, int width, int height)
{
    auto from = PixelBuffer::create_cleared(width, height);
    auto to = PixelBuffer::create_cleared(width, height);
    size_t bytes = static_cast<size_t>(from->pitch()) * height;
    for (auto _ : state) {
        std::memcpy(to->row(0), from->row(0), bytes);
        benchmark::DoNotOptimize(to->row(0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

// The application's real main loop until `seconds` have passed (another thread closes the
// window).
inline void run_main_loop_for(tavlo::Application& application, double seconds)
{
    platform::WindowHandle window = application.window().window();
    std::thread closer([=] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        platform::post_message(window, platform::WM_CLOSE, 0, 0);
    });
    application.window().run();
    closer.join();
}
