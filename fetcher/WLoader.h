#pragma once
// The fetcher's loader: it turns each city code that Nimbor reads into a forecast file. Until
// the download and the feed conversion are in place it only logs the codes it is given, starts
// no transfer and so never has one in flight.
//
// What Nimbor relies on: construction and destruction on the main thread, get_weather for each
// code, and STOP_MESSAGE (fetcher/StopMessage.h) posted to the main thread when the last
// transfer in flight has ended.

#include "runtime/String.h"

class WLoader {
public:
    WLoader();
    ~WLoader();
    WLoader(const WLoader&) = delete;
    WLoader& operator=(const WLoader&) = delete;

    // True when the forecast file on disk was kept (no transfer was started), false when a
    // download was started or one for the same code is already running.
    bool get_weather(const String& city_code);
};
