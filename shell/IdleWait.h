#pragma once
// How the main loop spends a turn that drew nothing. The plain loop sleeps 10 ms after every
// such turn (about 100 wake-ups a second); the waiting loop sleeps until the next input, posted
// message or due timer, or until the tick the screen asks for (at most a second), so a still
// window costs next to nothing. Both stay available: WEATHER_IDLE_LOOP=sleep picks the plain one
// (the benchmark compares the two).

enum class IdleLoop { Wait, Sleep };

// The longest an idle wait lasts, and the plain loop's sleep.
inline constexpr int IDLE_WAIT_LIMIT_MS = 1000;
inline constexpr int IDLE_SLEEP_MS = 10;

// WEATHER_IDLE_LOOP: "sleep" is the plain loop, anything else (or nothing) the waiting one.
IdleLoop idle_loop_from_environment();

// The time-out of a wait for a tree whose ticks may pause `tick_period` seconds: whole
// milliseconds rounded up, 1 ... IDLE_WAIT_LIMIT_MS.
int idle_wait_ms(double tick_period);

// One idle turn's pause: 10 ms of sleep, or a wait (platform::wait_message) for what comes first.
// True when a wait ended early, on a message or a due timer; false after a sleep or a time-out.
bool idle_pause(IdleLoop loop, double tick_period);
